/*
 * Builds and runs the modal about box: a computer icon spanning three rows on the left, the
 * program name, the version and a link label stacked in the middle column, and an OK button on the
 * right. Every text but the link comes from the application language table by number, and every
 * widget is parented to the dialog, which frees it.
 */
#include "shell/AboutDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "common/LanguageTable.h"
#include "server/ServerLink.h"
#include "ui/LinkLabel.h"

namespace {

// Turns the UTF-16 text of the given language entry into a QString.
QString T(int id) { return QString::fromStdU16String(AppLanguage().Text(id)); }

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(T(495000));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  auto* name = new QLabel(T(495001), this);
  name->setObjectName("programName");
  const int version = CServerLink::kProgramVersion;
  // The version is split as hundreds and a two-digit remainder, e.g. 312 shows as "3.12" and 305
  // as "3.05".
  auto* versionLine = new QLabel(
      T(495002).arg(QStringLiteral("%1.%2").arg(version / 100).arg(version % 100, 2, 10, QLatin1Char('0'))),
      this);
  versionLine->setObjectName("versionLine");
  auto* link = new CLinkLabel(QStringLiteral("Brantle"), this);
  link->setObjectName("link");
  link->SetTextColor(QColor(0, 0, 255)).SetUnderline(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setText(T(495003));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
  layout->addWidget(name, 0, 1);
  layout->addWidget(versionLine, 1, 1);
  layout->addWidget(link, 2, 1);
  layout->addWidget(buttons, 0, 2, 3, 1, Qt::AlignTop);
  // Only the middle column stretches, so extra width goes to the texts and not to the icon or
  // button.
  layout->setColumnStretch(1, 1);
  setMinimumWidth(320);
}

void RunAboutDialog(QWidget* parent) {
  // Built on the stack and shown modally; exec returns once OK or close ends it, and the dialog is
  // destroyed on leaving.
  CAboutDlg dialog(parent);
  dialog.exec();
}
