/*
 * Lists the directory's entries in a grid, with a running number in column 0 and the record's
 * texts in columns 1 to 13, and keeps the record form in the left panel. The form posts
 * WM_PAGE_NOTIFY with the saved or removed record, and the page then patches only the row with
 * that id. Deleting a selection goes through CDirectoryEditor and then refills the grid from the
 * store. An import through ImportDirectorySheet appends one row for each entry it writes.
 */
#include "shipping/DirectoryPage.h"

#include <QFileDialog>

#include <memory>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "office/ExcelSession.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "shell/BrantleClientApp.h"
#include "shipping/DirectoryForm.h"
#include "shipping/DirectoryRecordDlg.h"
#include "ui/FileFilter.h"
#include "ui/ViewCommands.h"
#include "ui/ViewHost.h"

namespace {

std::u16string T(int id, std::u16string_view fallback) { return AppLanguage().Text(id, fallback); }

// The import workbook's first sheet through the office suite.
class ExcelDirectorySheet : public DirectorySheet {
 public:
  explicit ExcelDirectorySheet(CExcelSession& book) : book_(book) {}
  std::u16string Cell(int row, int column) override { return book_.CellTextTo(row, column, 1024); }

 private:
  // Held by reference, so the session must stay open while the sheet is read; ImportFromExcel
  // closes it only after the import has returned.
  CExcelSession& book_;
};

}  // namespace

CDirectoryPage::CDirectoryPage() : CViewPage(nullptr) {}

CDirectoryPage::~CDirectoryPage() = default;

// Cached once found. While the host or its application is missing this returns null and tries
// again on the next call.
CDirectoryIndex* CDirectoryPage::Directory() {
  if (index_ == nullptr && host != nullptr && host->Application() != nullptr)
    index_ = &host->Application()->DirectoryIndex();
  return index_;
}

void CDirectoryPage::OnPageCreated() {
  title = AppLanguage().Text(22600);
  panelWidth = 350;
  form_ = new CDirectoryRecordDlg(this);
  form_->setGeometry(5, 3, 340, 560);
  form_->Attach(Directory(), this);
  if (host != nullptr && host->Application() != nullptr) {
    CBrantleClientApp* app = host->Application();
    form_->programFolder = app->ProgramFolder();
    // Built at each export, so the desktop is looked up when the button is pressed. The lambda
    // keeps the application pointer, so the application must outlive the form.
    form_->templatePath = [app] {
      return DirectoryTemplatePath(app->GetDesktopPath(), app->ProgramFolder());
    };
  }
  form_->hide();
  entryPanel = form_;
  // Captions come from language texts 22660 + c, with DirectoryGridCaption as the fallback, so
  // column 0 is the "序号" column.
  for (int c = 0; c < kDirectoryGridColumns; ++c)
    grid->InsertColumn(c, DirectoryGridWidth(c), T(22660 + c, DirectoryGridCaption(c)),
                       kGridAlignLeft);
  grid->EnableRowData(true);
  grid->SetHighlightMode(2);
  FillList();
  excelImportEnabled = true;
  deleteEnabled = true;
  saveEnabled = true;
  CViewPage::OnPageCreated();
  ShowListMode(0);
  form_->ClearForm();
}

// Column 0 is left alone because it holds the running number given when the row was inserted.
void CDirectoryPage::WriteRow(int row, const DirectoryRecord& record) {
  const auto cells = DirectoryGridCells(record);
  for (int c = 1; c < kDirectoryGridColumns; ++c) grid->SetCellText(row, c, cells[c]);
}

// Rows are numbered by table position plus one. A position whose record is null gets no row, and
// its number is skipped in the grid.
void CDirectoryPage::FillList() {
  grid->DeleteAllRows();
  CDirectoryIndex* index = Directory();
  if (index != nullptr) {
    CDirectoryTable& table = index->Table();
    const int count = table.GetCount();
    for (int i = 0; i < count; ++i) {
      const DirectoryRecord* record = table.Record(i);
      if (record == nullptr) continue;
      const int row = grid->InsertRow(grid->RowCount(), WideFromGbk(std::to_string(i + 1)));
      grid->SetRowId(row, record->id);
      WriteRow(row, *record);
    }
  }
  UpdateCountLabel();
}

// WPARAM 1 means the record was saved: its row is rewritten, or a row numbered after the last is
// appended. WPARAM 0 means it was removed. The message is answered with 0 even when it carried no
// record.
bool CDirectoryPage::event(QEvent* e) {
  if (auto* m = platform::AsPrivateMessage(e); m != nullptr && m->Message() == WM_PAGE_NOTIFY) {
    if (std::unique_ptr<DirectoryRecord> record = m->TakePayload<DirectoryRecord>()) {
      const int32_t id = record->id;
      const int flag = static_cast<int>(m->WParam());
      int row = grid->FindRowById(id);
      if (flag == 1) {
        if (row < 0) {
          row = grid->InsertRow(grid->RowCount(), WideFromGbk(std::to_string(grid->RowCount() + 1)));
          grid->SetRowId(row, id);
        }
        WriteRow(row, *record);
        grid->scrollTo(grid->model()->index(row, 0));
      } else if (flag == 0 && row >= 0) {
        grid->DeleteRow(row);
        // Renumbers from the removed position on. Removing index 2 of five rows leaves indices 2
        // and 3 showing 3 and 4.
        for (int r = row; r < grid->RowCount(); ++r)
          grid->SetCellText(r, 0, WideFromGbk(std::to_string(r + 1)));
      }
      UpdateCountLabel();
    }
    m->SetResult(0);
    return true;
  }
  return CViewPage::event(e);
}

qintptr CDirectoryPage::OnRecordSaved(quintptr, qintptr) { return 0; }

void CDirectoryPage::OnSave() {
  if (form_ != nullptr) form_->Save();
}
void CDirectoryPage::OnCopyAll() {
  if (form_ != nullptr) form_->CopyAll();
  pasteReady = true;
}
void CDirectoryPage::OnPasteAll() {
  if (form_ != nullptr) form_->PasteAll();
}
void CDirectoryPage::OnNewRecord() {
  if (form_ != nullptr) form_->ClearForm();
}

// Switches to the form first. LoadRecord leaves the form unchanged when the store no longer has
// the row's id.
void CDirectoryPage::OnRowDoubleClick(int row) {
  ShowListMode(0);
  if (form_ != nullptr) form_->LoadRecord(grid->GetRowId(row));
}

void CDirectoryPage::OnDelete() { DeleteSelected(); }

// When the form is shown (listOnly 0), the form's own entry is deleted, after the form's own
// question. Otherwise the selected rows are deleted.
void CDirectoryPage::DeleteSelected() {
  if (listOnly == 0) {
    if (form_ != nullptr) form_->DeleteCurrent();
    return;
  }
  std::vector<int32_t> ids;
  if (GetSelectedIds(ids) <= 0) {
    platform::ShowMessageBox(T(22606, u"没有选择需要删除的记录。"), T(20003, u"提示"),
                             platform::kMbOk | platform::kMbIconWarning);
    return;
  }
  std::u16string question = T(22607,
                              u"选中的 %1 条记录删除后不能恢复！\r\n━━━━━━━━━━━━━━━━━\r\n"
                              u"想好了要删除记录吗？请确认！");
  // Three selected rows give "选中的 3 条记录删除后不能恢复！...".
  ReplaceAllW(question, u"%1", WideFromGbk(std::to_string(ids.size())));
  if (platform::ShowMessageBox(question, T(22608, u"删除记录确认提示"),
                               platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes)
    return;
  // A removal the store did not take is told and ends the deletion; the
  // list then shows what the store holds.
  if (CDirectoryIndex* index = Directory()) {
    // One editor serves the whole selection, and the first refused removal stops the loop. The
    // grid is refilled in every case, so it matches the store as it now stands.
    CDirectoryEditor editor(*index);
    for (int32_t id : ids)
      if (!editor.Remove(id)) break;
  }
  FillList();
  if (form_ != nullptr) form_->ClearForm();
}

void CDirectoryPage::OnImportExcel() {
  std::u16string path;
  // The application's Excel filter (it names the newer workbooks once the
  // office suite was found).
  CBrantleClientApp* app = host != nullptr ? host->Application() : nullptr;
  const QString filter =
      QtFileFilter(app != nullptr ? app->excelFileFilter : u"Excel file (*.xls)|*.xls|");
  // When the chooseImportFile hook is set, it replaces the file dialog. An empty path, as from a
  // cancelled dialog, imports nothing.
  if (chooseImportFile) {
    path = chooseImportFile(filter);
  } else {
    path = QFileDialog::getOpenFileName(this, QString(), QString(), filter).toStdU16String();
  }
  if (!path.empty()) ImportFromExcel(path);
}

// Returns the number of entries written. It returns 0 when there is no store, the workbook does
// not open or the headings are missing. Rows are appended as each entry is written, so an import
// that stops still shows what it wrote.
int CDirectoryPage::ImportFromExcel(std::u16string_view path) {
  CDirectoryIndex* index = Directory();
  if (index == nullptr) return 0;
  CExcelSession book;
  if (book.OpenForReading(path) == 0) {
    platform::ShowMessageBox(book.LastError(), T(20003, u"提示"),
                             platform::kMbOk | platform::kMbIconError);
    return 0;
  }
  ExcelDirectorySheet sheet(book);
  const DirectoryImportResult result =
      ImportDirectorySheet(*index, sheet, [this](const DirectoryRecord& record) {
        const int row =
            grid->InsertRow(grid->RowCount(), WideFromGbk(std::to_string(grid->RowCount() + 1)));
        grid->SetRowId(row, record.id);
        WriteRow(row, record);
      });
  book.Close();
  UpdateCountLabel();
  if (!result.headingsFound) {
    platform::ShowMessageBox(DirectoryMissingHeadingsText(), T(20003, u"提示"),
                             platform::kMbOk | platform::kMbIconWarning);
    return 0;
  }
  platform::ShowMessageBox(DirectoryImportSummary(result), T(20002, u"系统提示"),
                           platform::kMbOk | platform::kMbIconInformation);
  return result.written;
}
