/*
 * Exports a grid model's rows to a file the operator picks: ExportGridAs asks the save dialog for
 * a path and filter, appends the extension of the chosen form, then hands off to WriteGridTextFile
 * or WriteGridWorkbook, each of which reports its outcome in a message box. The save dialog is
 * process-wide state, replaceable through SetGridSaveDialog under a mutex; an empty installed
 * function means the Qt file dialog is used. The text form is built fully in memory by
 * GridTextFileBytes before any file is opened, so the bytes can also be checked without writing.
 */
#include "ui/ListGridExport.h"

#include <QFileDialog>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <vector>

#include "office/ExcelSession.h"
#include "platform/MessageBox.h"
#include "ui/FileFilter.h"
#include "ui/ListGridModel.h"

namespace {

// Guards the installed dialog for both SetGridSaveDialog and the copy taken in ExportGridAs; a
// function-local static is constructed on first use.
std::mutex& DialogMutex() {
  static std::mutex mutex;
  return mutex;
}

// Empty until a dialog is installed; ExportGridAs treats an empty function as the Qt file dialog.
GridSaveDialog& InstalledDialog() {
  static GridSaveDialog dialog;
  return dialog;
}

QString FromU16(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

// The filter index is the position of the selected filter among the ";;"-separated filters;
// indexOf gives -1 when the selected text is not among them, which the clamp turns into 0, the
// workbook form.
std::optional<GridSaveChoice> QtSaveDialog(QWidget* parent, const QString& qtFilter) {
  QString selected;
  // The extension is added after the choice, so the dialog's own overwrite
  // question would name the wrong file; the workbook form asks its own.
  QString path = QFileDialog::getSaveFileName(parent, QString(), QString(), qtFilter, &selected,
                                              QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return std::nullopt;
  GridSaveChoice choice;
  choice.path = ToU16(path);
  const QStringList filters = qtFilter.split(QStringLiteral(";;"));
  // Example: with filters "Excel file (*.xls);;Text file (*.txt)" and the second selected, indexOf
  // gives 1 and the text form is written.
  choice.filterIndex = std::max<int>(0, static_cast<int>(filters.indexOf(selected)));
  return choice;
}

// UTF-16LE code units of a text; with `blankControls` tabs, CR and LF become
// blanks.
void AppendUtf16(std::string& out, QStringView text, bool blankControls) {
  // The output grows once by two bytes per code unit and is filled in place, low byte first:
  // U+4E2D becomes 0x2D then 0x4E.
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(text.size()) * 2);
  char* p = out.data() + at;
  for (QChar c : text) {
    char16_t u = c.unicode();
    if (blankControls && (u == u'\t' || u == u'\r' || u == u'\n')) u = u' ';
    *p++ = static_cast<char>(u & 0xFF);
    *p++ = static_cast<char>(u >> 8);
  }
}

// A zero high byte after each char is UTF-16LE only for ASCII input, which is all the callers pass
// (CR, LF, tab).
void AppendAscii(std::string& out, std::string_view ascii) {
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
}

// Only A to Z in the path's tail are lower-cased, so the extension must be given in lower case:
// ".TXT" matches ".txt", and a path shorter than the extension never matches.
bool EndsWithNoCase(std::u16string_view path, std::u16string_view extension) {
  if (path.size() < extension.size()) return false;
  std::u16string_view tail = path.substr(path.size() - extension.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char16_t c = tail[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace

// The swap and the return of the old function happen under one lock, which is what lets
// ScopedGridSaveDialog restore exactly the dialog it replaced.
GridSaveDialog SetGridSaveDialog(GridSaveDialog dialog) {
  std::lock_guard<std::mutex> lock(DialogMutex());
  GridSaveDialog previous = std::move(InstalledDialog());
  InstalledDialog() = std::move(dialog);
  return previous;
}

// Example: "report.XLS" for the workbook stays as it is; "report.txt" for the workbook becomes
// "report.txt.xls".
std::u16string GridExportPath(std::u16string_view chosen, bool textForm) {
  std::u16string_view extension = textForm ? u".txt" : u".xls";
  std::u16string path(chosen);
  if (!EndsWithNoCase(path, extension)) path += extension;
  return path;
}

std::string GridTextFileBytes(const CListGridModel& model, std::u16string_view title,
                              std::u16string_view subtitle) {
  const int columns = model.ColumnCount();
  const int rows = model.RowCount();
  std::string out;
  // Only a capacity hint: about 24 bytes per cell, with room for the four header lines and the
  // trailing tab of each line.
  out.reserve(static_cast<size_t>(rows + 4) * static_cast<size_t>(columns + 1) * 24);
  // The UTF-16LE byte-order mark, written before any text.
  out += "\xFF\xFE";
  AppendUtf16(out, FromU16(title), false);
  AppendAscii(out, "\r\n");
  AppendUtf16(out, FromU16(subtitle), false);
  AppendAscii(out, "\r\n\r\n");
  for (int c = 0; c < columns; ++c) {
    AppendUtf16(out, model.Column(c).caption, false);
    AppendAscii(out, "\t");
  }
  AppendAscii(out, "\r\n");
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      AppendUtf16(out, model.CellText(r, c), true);
      AppendAscii(out, "\t");
    }
    AppendAscii(out, "\r\n");
  }
  return out;
}

bool WriteGridTextFile(const CListGridModel& model, std::u16string_view path,
                       std::u16string_view title, std::u16string_view subtitle) {
  // Checked before the bytes are built, so an empty list creates no file and shows no message.
  if (model.ColumnCount() == 0 || model.RowCount() == 0) return false;
  const std::string bytes = GridTextFileBytes(model, title, subtitle);
  // The file appears under its name only once it is complete.
  QSaveFile file(FromU16(path));
  // The && chain stops at the first failing step; commit is reached only after every byte was
  // written.
  bool written = file.open(QIODevice::WriteOnly) &&
                 file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                     static_cast<qint64>(bytes.size()) &&
                 file.commit();
  if (!written) {
    // Discards the temporary file, so a file already at the path is left as it was.
    file.cancelWriting();
    platform::ShowMessageBox(kGridExportCreateFailed);
    return false;
  }
  platform::ShowMessageBox(kGridExportSaved);
  return true;
}

bool WriteGridWorkbook(const CListGridModel& model, std::u16string_view path,
                       std::u16string_view title, std::u16string_view subtitle) {
  const int columns = model.ColumnCount();
  const int rows = model.RowCount();
  if (columns == 0 || rows == 0) return false;
  CExcelSession excel;
  if (!excel.CreateWorkbook(u"LIST", path, {}, false)) {
    platform::ShowMessageBox(excel.LastError());
    return false;
  }
  excel.SetCellText(1, 2, title);
  excel.MergeCells(1, 2, 1, 9);
  std::u16string sub = u"(";
  sub += subtitle;
  sub += u")";
  excel.SetCellText(2, 2, sub);
  excel.MergeCells(2, 2, 2, 9);

  // Whether each column is text is decided once, not again for every cell in the loop below.
  std::vector<bool> textColumn(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    textColumn[static_cast<size_t>(c)] = !model.IsNumberColumn(c);
    excel.SetCellText(4, c + 1, ToU16(model.Column(c).caption));
    excel.SetColumnWidth(c + 1, model.Column(c).width);
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Model row r goes to sheet row r + 5 and model column c to sheet column c + 1, so the first
      // row lands directly under the captions in row 4.
      std::u16string text = model.CellTextW(r, c);
      if (textColumn[static_cast<size_t>(c)]) {
        // Kept as text, exactly the characters the grid shows.
        excel.SetCellText(r + 5, c + 1, text);
      } else {
        // A number column's text is read as a number, never as a formula.
        excel.SetCellInput(r + 5, c + 1, text);
      }
    }
  }
  if (!excel.SaveAndClose()) {
    platform::ShowMessageBox(excel.LastError());
    return false;
  }
  platform::ShowMessageBox(kGridExportSaved);
  return true;
}

bool ExportGridAs(const CListGridModel& model, std::u16string_view title,
                  std::u16string_view subtitle, QWidget* dialogParent) {
  // Only rows are checked before the dialog opens; a list with rows but no columns still shows the
  // dialog and is then refused by the writer.
  if (model.RowCount() == 0) return false;
  GridSaveDialog dialog;
  {
    std::lock_guard<std::mutex> lock(DialogMutex());
    // The dialog is copied under the lock and called after the lock is released, so a dialog may
    // itself call SetGridSaveDialog without blocking on the mutex.
    dialog = InstalledDialog();
  }
  if (!dialog) dialog = QtSaveDialog;
  std::optional<GridSaveChoice> choice = dialog(dialogParent, QtFileFilter(kGridExportFilter));
  // An empty path is treated like a cancelled dialog.
  if (!choice || choice->path.empty()) return false;
  // Every filter index other than 1 selects the workbook form.
  const bool textForm = choice->filterIndex == 1;
  const std::u16string path = GridExportPath(choice->path, textForm);
  return textForm ? WriteGridTextFile(model, path, title, subtitle)
                  : WriteGridWorkbook(model, path, title, subtitle);
}
