/*
 * Edits one directory entry in thirteen boxes, one per layout row. Address and memo use multi-line
 * boxes; the rest are single lines. editedId_ is -1 for a new entry, or the id of the loaded one.
 * Save and DeleteCurrent pass the work to CDirectoryEditor, post WM_PAGE_NOTIFY to the attached
 * page (1 with the saved record, 0 with the removed id) and return the form to a new entry. Until
 * Attach supplies an index, loading, saving, deleting and looking up do nothing.
 */
#include "shipping/DirectoryRecordDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include "common/FieldCheck.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtWaitForWork.h"
#include "platform/QtText.h"
#include "platform/QtMessages.h"
#include "ui/ColorButton.h"
#include "ui/LinkLabel.h"
#include "ui/ViewPage.h"

namespace {

QString Q(std::u16string_view text) { return platform::ToQString(text); }

std::u16string T(int id, std::u16string_view fallback) { return AppLanguage().Text(id, fallback); }

// These two fields are QPlainTextEdit boxes and every other field is a QLineEdit. BoxText,
// SetBoxText and the key handling all depend on that split.
bool IsMultiLine(int field) { return field == kDirAddress || field == kDirMemo; }

// The form's label texts: language texts 22640 + field.
std::u16string FieldLabel(int field) { return T(22640 + field, DirectoryCaption(field)); }

}  // namespace

CDirectoryRecordDlg::CDirectoryRecordDlg(QWidget* parent) : QWidget(parent) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setVerticalSpacing(4);
  title_ = new CLinkLabel(this);
  title_->SetBackColor(Qt::white);
  title_->SetFontSize(14);
  layout->addWidget(title_, 0, 0, 1, 2);
  // Field f goes in layout row f + 1, below the title in row 0. The buttons take row 14, and row
  // 15 absorbs the spare height.
  for (int f = 0; f < kDirFieldCount; ++f) {
    auto* label = new QLabel(Q(FieldLabel(f)), this);
    QWidget* box = nullptr;
    if (IsMultiLine(f)) {
      auto* edit = new QPlainTextEdit(this);
      edit->setTabChangesFocus(true);
      edit->setFixedHeight(f == kDirAddress ? 56 : 48);
      box = edit;
    } else {
      box = new QLineEdit(this);
    }
    box->setObjectName(QStringLiteral("dirField%1").arg(f));
    // The form filters each box's events itself, so eventFilter sees their key presses before the
    // box does.
    box->installEventFilter(this);
    boxes_[f] = box;
    layout->addWidget(label, f + 1, 0);
    layout->addWidget(box, f + 1, 1);
  }
  auto* buttons = new QHBoxLayout();
  iconButton_ = new CColorButton(this);
  iconButton_->SetIcons(QApplication::style()->standardIcon(QStyle::SP_DesktopIcon), QIcon(), 32, 32);
  iconButton_->SetShowText(false);
  iconButton_->setFixedSize(36, 36);
  exportButton_ = new QPushButton(Q(T(22612, u"导出Excel表头")), this);
  testButton_ = new QPushButton(QStringLiteral("Test"), this);
  buttons->addWidget(iconButton_);
  buttons->addWidget(exportButton_);
  buttons->addWidget(testButton_);
  buttons->addStretch();
  layout->addLayout(buttons, kDirFieldCount + 1, 0, 1, 2);
  layout->setRowStretch(kDirFieldCount + 2, 1);
  connect(iconButton_, &QAbstractButton::clicked, this, [this] {
    if (page_ != nullptr) platform::PostPrivateMessage(page_, kWmPageRelayout);
  });
  connect(exportButton_, &QPushButton::clicked, this, [this] { ExportTemplate(); });
  connect(testButton_, &QPushButton::clicked, this, [this] { ShowIdentity(); });
  ClearForm();
}

void CDirectoryRecordDlg::Attach(CDirectoryIndex* index, QObject* page) {
  index_ = index;
  page_ = page;
}

QWidget* CDirectoryRecordDlg::Box(int field) const { return boxes_[field]; }

std::u16string CDirectoryRecordDlg::BoxText(int field) const {
  if (auto* edit = qobject_cast<QLineEdit*>(boxes_[field])) return edit->text().toStdU16String();
  // A box that is not a QLineEdit must be one of the two multi-line fields, so this cast relies on
  // IsMultiLine's split.
  return static_cast<QPlainTextEdit*>(boxes_[field])->toPlainText().toStdU16String();
}

void CDirectoryRecordDlg::SetBoxText(int field, std::u16string_view text) {
  if (auto* edit = qobject_cast<QLineEdit*>(boxes_[field]))
    edit->setText(Q(text));
  else
    static_cast<QPlainTextEdit*>(boxes_[field])->setPlainText(Q(text));
}

DirectoryTexts CDirectoryRecordDlg::ReadTexts() const {
  DirectoryTexts texts;
  for (int f = 0; f < kDirFieldCount; ++f) texts[f] = BoxText(f);
  return texts;
}

void CDirectoryRecordDlg::ShowTexts(const DirectoryTexts& texts) {
  for (int f = 0; f < kDirFieldCount; ++f) SetBoxText(f, texts[f]);
}

void CDirectoryRecordDlg::LoadRecord(int32_t id) {
  if (index_ == nullptr) return;
  // The record points into the store's mapping. Its texts are copied out at once, and only the id
  // is kept.
  const auto* record = static_cast<const DirectoryRecord*>(index_->Table().FindById(id));
  if (record == nullptr) return;
  ShowTexts(DirectoryTextsOf(*record));
  editedId_ = id;
  // Entry 42 gives the title "修改信息记录:42", shown in red; a new entry's title is green.
  std::u16string title = T(22601, u"修改信息记录:%1");
  ReplaceAllW(title, u"%1", WideFromGbk(std::to_string(id)));
  title_->setText(Q(title));
  title_->SetTextColor(QColor(255, 0, 0));
  boxes_[kDirCode]->setFocus();
}

void CDirectoryRecordDlg::ClearForm() {
  editedId_ = -1;
  ShowTexts(DirectoryTexts{});
  title_->setText(Q(T(22602, u"添加新收/发件人信息记录")));
  title_->SetTextColor(QColor(0, 128, 0));
  boxes_[kDirCode]->setFocus();
}

// The texts go to the editor by reference, so whatever the checks left in them is shown again when
// the save is refused; the editor has already said why. On success the stored record is posted
// with WPARAM 1, which the page turns into a rewritten or appended row, and the form is cleared.
bool CDirectoryRecordDlg::Save() {
  if (index_ == nullptr) return false;
  DirectoryTexts texts = ReadTexts();
  CDirectoryEditor editor(*index_);
  DirectoryRecord saved{};
  if (!editor.Save(editedId_, texts, saved)) {
    ShowTexts(texts);
    return false;
  }
  if (page_ != nullptr) platform::PostPrivateMessage(page_, WM_PAGE_NOTIFY, 1, saved);
  ClearForm();
  return true;
}

void CDirectoryRecordDlg::DeleteCurrent() {
  if (editedId_ < 0 || index_ == nullptr) return;
  if (platform::ShowMessageBox(T(20011, u"确定要删除这条记录吗？"), T(20002, u"系统提示"),
                               platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes)
    return;
  // A removal the store did not take (told) leaves the form on the entry
  // while the store still holds it.
  if (!CDirectoryEditor(*index_).Remove(editedId_) && index_->Table().FindById(editedId_) != nullptr)
    return;
  // A refused removal also reaches this point when the reopened store no longer has the entry, so
  // the page still drops the row. The page matches rows by id alone.
  DirectoryRecord gone{};
  gone.id = editedId_;
  if (page_ != nullptr) platform::PostPrivateMessage(page_, WM_PAGE_NOTIFY, 0, gone);
  ClearForm();
}

// Every field but the code.
void CDirectoryRecordDlg::CopyAll() {
  copySet_ = ReadTexts();
  copySet_[kDirCode].clear();
}

// The code box is never touched. Before any CopyAll the set holds empty texts, so pasting then
// empties the other twelve boxes.
void CDirectoryRecordDlg::PasteAll() {
  for (int f = 0; f < kDirFieldCount; ++f)
    if (f != kDirCode) SetBoxText(f, copySet_[f]);
}

void CDirectoryRecordDlg::ExportTemplate() {
  // Without the templatePath hook, the path is built from the program folder with an empty
  // desktop.
  const std::u16string path = templatePath ? templatePath() : DirectoryTemplatePath(u"", programFolder);
  std::u16string error;
  // The export runs under WaitForWork. On failure it leaves the office suite's text in error,
  // which is shown as is.
  if (!platform::WaitForWork([&] { return ExportDirectoryTemplate(path, error); })) {
    platform::ShowMessageBox(error, T(20003, u"提示"), platform::kMbOk | platform::kMbIconError);
    return;
  }
  platform::ShowMessageBox(T(22611, u"文件保存在:\r\n") + path, T(20002, u"系统提示"),
                           platform::kMbOk | platform::kMbIconInformation);
}

void CDirectoryRecordDlg::ShowIdentity() {
  platform::ShowMessageBox(WorkstationIdentityText(programFolder), u"Test",
                           platform::kMbOk | platform::kMbIconInformation);
}

void CDirectoryRecordDlg::LookUp(int field) {
  if (index_ == nullptr) return;
  std::u16string text = BoxText(field);
  std::string narrow;
  const bool byName = field == kDirName;
  // CheckFieldLength gets 1 and 30 for the name, 0 and 62 for the phone, and the field's caption.
  // A refusal ends the lookup; otherwise narrow holds the text the store is searched with.
  if (!CheckFieldLength(text, narrow, byName ? 1 : 0, byName ? 30 : 62,
                        byName ? T(22620, u"姓名") : T(22622, u"电话号码"), false))
    return;
  // An empty phone looks nothing up: it would find an entry without one.
  if (narrow.empty()) return;
  const DirectoryRecord* found = byName ? index_->FindByName(narrow) : index_->FindByPhone(narrow);
  // A match loads its entry, which replaces every box and makes the form edit that id.
  if (found != nullptr) LoadRecord(found->id);
}

// Only key presses in the thirteen boxes are handled here; all other events go to QWidget's
// filter.
bool CDirectoryRecordDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  int field = -1;
  for (int f = 0; f < kDirFieldCount; ++f)
    if (boxes_[f] == watched) field = f;
  if (field < 0) return QWidget::eventFilter(watched, event);
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // The presses a held key repeats do nothing.
  if (((ctrl && (key->key() == Qt::Key_S || key->key() == Qt::Key_F4)) || (enter && !IsMultiLine(field))) &&
      platform::IsHeldRepeat(*key))
    return true;
  // Ctrl+S and Ctrl+F4 save from whichever box has focus, including the multi-line boxes.
  if (ctrl && (key->key() == Qt::Key_S || key->key() == Qt::Key_F4)) {
    Save();
    return true;
  }
  switch (key->key()) {
    // Escape is consumed here and goes no further.
    case Qt::Key_Escape: return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Returning false lets the multi-line boxes use Enter, Up and Down for their own editing.
      if (IsMultiLine(field)) return false;
      // The name and the phone look their entry up; the code box moves on.
      if (field == kDirName || field == kDirPhone) LookUp(field);
      focusNextChild();
      return true;
    case Qt::Key_Down:
      if (IsMultiLine(field)) return false;
      focusNextChild();
      return true;
    case Qt::Key_Up:
      if (IsMultiLine(field)) return false;
      focusPreviousChild();
      return true;
    default: return QWidget::eventFilter(watched, event);
  }
}
