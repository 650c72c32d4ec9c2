/*
 * Builds the dialog in which an operator edits and sends one courier message. The OpenID, name and
 * account arrive filled in, the URL, status and description are typed, and a definition, when one
 * is passed, is shown as an HTML preview built by CourierMessagePreviewHtml. OnOK refuses a short
 * description and otherwise copies the URL, status and description into the dialog's members
 * before accepting. eventFilter is installed on every box and both buttons, so Enter, Ctrl+Enter
 * and the arrow keys behave the same wherever the focus is.
 */
#include "shipping/CourierMessageDlg.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtText.h"
#include "shell/CourierMessages.h"

namespace {

// Converts GBK text to Qt text and escapes HTML specials, so a model or value holding < or & shows
// as text, not markup.
QString Html(const std::string& gbk) { return QString::fromStdU16String(WideFromGbk(gbk)).toHtmlEscaped(); }

}  // namespace

std::u16string CourierMessagePreviewHtml(const CWeChatMessageDef& d) {
  // The model sits in a pre block so its line breaks and spacing show as written; each parameter
  // then becomes a two-column row of name and value.
  QString html = QStringLiteral("<pre>") + Html(d.model) + QStringLiteral("</pre><table>");
  for (const CourierMessageParam& p : d.params) {
    html += QStringLiteral("<tr><td>") + Html(p.name) + QStringLiteral("</td><td>");
    // A parameter with a colour has its value wrapped in a span of that colour; one without gets
    // the bare value.
    if (!p.colour.empty())
      html += QStringLiteral("<span style=\"color:%1\">").arg(QString::fromStdString(p.colour));
    html += Html(p.value);
    if (!p.colour.empty()) html += QStringLiteral("</span>");
    html += QStringLiteral("</td></tr>");
  }
  html += QStringLiteral("</table>");
  return html.toStdU16String();
}

CWeChatSendDlg::CWeChatSendDlg(int number, std::u16string openId, std::u16string account,
                               std::u16string name, QWidget* parent,
                               const CWeChatMessageDef* definition)
    : QDialog(parent), number_(number) {
  const CLanguageTable& language = AppLanguage();
  setWindowTitle(platform::ToQString(language.Text(22703, u"微信编辑发送")));
  auto* form = new QFormLayout;
  // Each single-line box gets a character limit: 30 for OpenID, account and status, 254 for name
  // and URL.
  auto edit = [](int limit) {
    auto* box = new QLineEdit;
    box->setMaxLength(limit);
    return box;
  };
  openIdBox = edit(30);
  nameBox = edit(254);
  accountBox = edit(30);
  urlBox = edit(254);
  statusBox = edit(30);
  descriptionBox = new QPlainTextEdit;
  // Tab leaves the description instead of inserting a tab character, keeping the tab order through
  // the line edits.
  descriptionBox->setTabChangesFocus(true);
  descriptionBox->setMinimumHeight(90);
  openIdBox->setText(platform::ToQString(openId));
  nameBox->setText(platform::ToQString(name));
  accountBox->setText(platform::ToQString(account));
  form->addRow(QStringLiteral("OpenID:"), openIdBox);
  form->addRow(platform::ToQString(language.Text(22710)), nameBox);
  form->addRow(platform::ToQString(language.Text(22711)), accountBox);
  form->addRow(platform::ToQString(language.Text(22712)), urlBox);
  form->addRow(platform::ToQString(language.Text(22713)), statusBox);
  form->addRow(platform::ToQString(language.Text(22714)), descriptionBox);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  // The preview exists only when a definition is passed; setOpenLinks(false) keeps a click on a
  // link from replacing the preview's contents.
  if (definition != nullptr) {
    preview = new QTextBrowser;
    preview->setOpenLinks(false);
    preview->setHtml(QString::fromStdU16String(CourierMessagePreviewHtml(*definition)));
    preview->setMaximumHeight(130);
    layout->addWidget(preview);
  }
  okButton = new QPushButton(platform::ToQString(language.Text(22704, u"确认发送 &S")));
  cancelButton = new QPushButton(platform::ToQString(language.Text(22715)));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  layout->addLayout(buttons);
  connect(okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Every box and both buttons send their key presses through eventFilter.
  for (QWidget* w : std::initializer_list<QWidget*>{openIdBox, nameBox, accountBox, urlBox, statusBox,
                                                   descriptionBox, okButton, cancelButton})
    w->installEventFilter(this);
  resize(460, 420);
  // Focus starts at the URL box, the first field that does not arrive filled in.
  urlBox->setFocus();
}

void CWeChatSendDlg::OnOK() {
  const std::u16string text = descriptionBox->toPlainText().toStdU16String();
  // Counts UTF-16 units, so a nine-character description is refused with a warning, focus goes
  // back to it and the dialog stays open.
  if (text.size() < 10) {
    platform::ShowMessageBox(AppLanguage().Text(22705, u"描述太短!"), {},
                             platform::kMbOk | platform::kMbIconWarning);
    descriptionBox->setFocus();
    return;
  }
  // The members are set only once the description passes, so a caller reads url, status and
  // description only after the dialog is accepted.
  url = urlBox->text().toStdU16String();
  status = statusBox->text().toStdU16String();
  description = text;
  accept();
}

bool CWeChatSendDlg::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses are handled here; every other event goes on to QDialog.
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // A held key's repeats do nothing (Enter in the description is typing).
  const bool sends = watched != descriptionBox || (key->modifiers() & Qt::ControlModifier);
  if (enter && sends && platform::IsHeldRepeat(*key)) return true;
  // Ctrl+Enter sends from any watched widget, the description included.
  if (enter && (key->modifiers() & Qt::ControlModifier)) {
    OnOK();
    return true;
  }
  if (enter) {
    if (watched == okButton) {
      OnOK();
      return true;
    }
    // Enter on Cancel is left to the default handling, so the button itself reacts to it.
    if (watched == cancelButton) return QDialog::eventFilter(watched, event);
    if (watched == descriptionBox) return false;  // a new line in the description
    // Enter in any other box moves to the next field, like Tab, instead of closing the dialog.
    focusNextChild();
    return true;
  }
  // Up and Down move the focus backward and forward outside the description; inside it they keep
  // moving the text cursor.
  if (key->key() == Qt::Key_Up && watched != descriptionBox) {
    focusPreviousChild();
    return true;
  }
  if (key->key() == Qt::Key_Down && watched != descriptionBox) {
    focusNextChild();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
