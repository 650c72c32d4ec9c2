// The login dialog with a fake login request: field checks, refusal texts,
// the remembered account, the focus and the check boxes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <vector>

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "server/ServerLink.h"
#include "shell/AppSettings.h"
#include "shell/AppWindowHooks.h"
#include "shell/BrantleClientApp.h"
#include "shell/LoginDlg.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

using shelltest::TempFolder;

class LoginDlgTest : public ::testing::Test {
 protected:
  // Every case starts on language table "00", which gives the Chinese captions; the last two tests
  // switch to "01" for English.
  void SetUp() override { shelltest::LoadProgramLanguage("00"); }

  // A dialog whose login answers from `results_` and records what was sent.
  std::unique_ptr<CLoginDlg> MakeDialog(LoginCheckSettings checks = {}) {
    // The folder is where the dialog reads LastLogin.txt when it is built and writes it after a
    // successful login.
    auto dialog = std::make_unique<CLoginDlg>(1, link_, folder_.Folder(), nullptr, checks);
    // The real login is replaced, so each test decides the answers and sees the account and
    // password exactly as the dialog passed them, after trimming.
    dialog->SetLoginFunction([this](std::u16string_view account, std::u16string_view password) {
      sent_.push_back({std::u16string(account), std::u16string(password)});
      // With no answer queued, the login answers -4, which the first test shows is a refusal that
      // keeps the dialog open.
      int result = results_.empty() ? -4 : results_.front();
      // Answers are used from the front, so {-4, -4, -4, 7} means three refusals and then the
      // answer 7.
      if (!results_.empty()) results_.erase(results_.begin());
      return result;
    });
    return dialog;
  }
  // Only fills both fields; the caller then clicks OK or calls accept().
  static void Type(CLoginDlg& dialog, const QString& account, const QString& password) {
    dialog.AccountEdit()->setText(account);
    dialog.PasswordEdit()->setText(password);
  }

  TempFolder folder_;
  CServerLink link_;
  // The answers still to be given, used from the front by the login function.
  std::vector<int> results_;
  // One pair per call that reached the login, after the field checks passed.
  std::vector<std::pair<std::u16string, std::u16string>> sent_;
  // Message boxes are recorded here instead of shown, so the tests never block on a box.
  platform::RecordingMessageBoxService boxes_;
  // Declared after boxes_, so the service is installed after the recorder exists and removed
  // before it is destroyed.
  platform::ScopedMessageBoxService scope_{&boxes_};
};

// Each refusal code gives exactly one OK box with its own text, the dialog stays visible, and
// LoginRefusalText agrees with the text shown; 0, -6, -101 and -3 all share text 110014.
TEST_F(LoginDlgTest, RefusalsShowTheirTextsAndKeepTheDialogOpen) {
  const struct {
    int result;
    int text;
  } cases[] = {{-2, 110010}, {-4, 110011}, {-5, 110012}, {-720, 110013},
               {-6, 110014}, {0, 110014},  {-101, 110014}, {-3, 110014}};
  auto dialog = MakeDialog();
  dialog->show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    results_ = {c.result};
    boxes_.Clear();
    Type(*dialog, "admin", "pw");
    dialog->OkButton()->click();
    ASSERT_EQ(1u, boxes_.Count());
    EXPECT_EQ(AppLanguage().Text(c.text), boxes_.LastText());
    EXPECT_EQ(platform::kMbOk, boxes_.Messages()[0].flags);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(LoginRefusalText(c.result), c.text);
  }
  // Every case passed the field checks and reached the login once.
  EXPECT_EQ(std::size(cases), sent_.size());
  // A refusal never writes the remembered account.
  EXPECT_FALSE(std::filesystem::exists(dialog->LastLoginFile()));
  EXPECT_NE(u"???", AppLanguage().Text(110013));
}

// The first dialog lives in its own block, so it is destroyed before the file is read and a second
// dialog is built.
TEST_F(LoginDlgTest, AccountIsRememberedAfterASuccessfulLogin) {
  {
    auto dialog = MakeDialog();
    // With no LastLogin.txt the account starts empty and the focus goes to the account field.
    EXPECT_TRUE(dialog->AccountEdit()->text().isEmpty());
    EXPECT_EQ(dialog->AccountEdit(), dialog->InitialFocusEdit());
    dialog->show();
    EXPECT_EQ(dialog->AccountEdit(), dialog->focusWidget());
    // Three failures, then the fourth attempt succeeds and closes the dialog.
    results_ = {-4, -4, -4, 7};
    for (int attempt = 0; attempt < 4; ++attempt) {
      // The blanks around the account are trimmed before sending and saving, as the check on the
      // fourth send shows.
      Type(*dialog, QStringLiteral("  王五 "), "pw" + QString::number(attempt));
      // accept() runs the same checks and login as the OK click in the first test.
      dialog->accept();
    }
    EXPECT_EQ(QDialog::Accepted, dialog->result());
    EXPECT_FALSE(dialog->isVisible());
    // Only the three refusals showed a box; the successful login closed the dialog without one.
    EXPECT_EQ(3u, boxes_.Count());
  }
  ASSERT_EQ(4u, sent_.size());
  EXPECT_EQ(u"王五", sent_[3].first);
  // UTF-16LE with a byte-order mark, the account and nothing else.
  std::ifstream in(folder_.Path() / "LastLogin.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The two-character account takes 2 bytes per character after the 2-byte mark, 6 bytes in all,
  // with no line end.
  EXPECT_EQ(std::string("\xFF\xFE\x8B\x73\x94\x4E", 6), bytes);

  auto next = MakeDialog();
  EXPECT_EQ(QStringLiteral("王五"), next->AccountEdit()->text());
  next->show();
  // A remembered account moves the first focus to the password field.
  EXPECT_EQ(next->PasswordEdit(), next->InitialFocusEdit());
  EXPECT_EQ(next->PasswordEdit(), next->focusWidget());
}

TEST_F(LoginDlgTest, LastLoginFileOfSixtyBytesOrMoreIsIgnored) {
  // 29 characters: a 2-byte mark plus 58 bytes is 60, which the reader rejects; 28 characters make
  // 58 bytes, which it accepts.
  std::u16string account(29, u'a');  // 2 + 58 = 60 bytes
  ASSERT_TRUE(WriteLastLoginAccount(folder_.Path() / "LastLogin.txt", account));
  EXPECT_EQ(u"", ReadLastLoginAccount(folder_.Path() / "LastLogin.txt"));
  account.pop_back();  // 58 bytes
  ASSERT_TRUE(WriteLastLoginAccount(folder_.Path() / "LastLogin.txt", account));
  EXPECT_EQ(account, ReadLastLoginAccount(folder_.Path() / "LastLogin.txt"));
  // A missing file reads as an empty account rather than an error.
  EXPECT_EQ(u"", ReadLastLoginAccount(folder_.Path() / "missing.txt"));
}

TEST_F(LoginDlgTest, FieldLengthsAreCheckedBeforeAnythingIsSent) {
  auto dialog = MakeDialog();
  dialog->show();
  // 16 Chinese characters are 32 GBK bytes: too long.
  Type(*dialog, QString(16, QChar(0x738B)), "pw");
  dialog->accept();
  ASSERT_EQ(1u, boxes_.Count());
  // The too-long message starts with the same character as text 20013, names the account field
  // (text 110005) and states the limit of 30.
  EXPECT_EQ(AppLanguage().Text(20013).substr(0, 1), boxes_.LastText().substr(0, 1));
  EXPECT_NE(std::u16string::npos, boxes_.LastText().find(AppLanguage().Text(110005)));
  EXPECT_NE(std::u16string::npos, boxes_.LastText().find(u"30"));
  // A blank account is too short.
  Type(*dialog, "   ", "pw");
  dialog->accept();
  ASSERT_EQ(2u, boxes_.Count());
  EXPECT_NE(std::u16string::npos, boxes_.LastText().find(AppLanguage().Text(110005)));
  // A password of 16 Chinese characters is too long as well.
  Type(*dialog, "admin", QString(16, QChar(0x738B)));
  dialog->accept();
  ASSERT_EQ(3u, boxes_.Count());
  EXPECT_NE(std::u16string::npos, boxes_.LastText().find(AppLanguage().Text(110006)));
  EXPECT_TRUE(sent_.empty());
  // The typed values stay in the dialog.
  EXPECT_EQ(QString(16, QChar(0x738B)), dialog->PasswordEdit()->text());

  // An empty password is sent empty; blanks around the fields are cut.
  results_ = {-4, -4};
  Type(*dialog, "admin", "");
  dialog->accept();
  Type(*dialog, " admin\t", "  secret ");
  dialog->accept();
  ASSERT_EQ(2u, sent_.size());
  EXPECT_EQ(u"admin", sent_[0].first);
  EXPECT_EQ(u"", sent_[0].second);
  EXPECT_EQ(u"admin", sent_[1].first);
  EXPECT_EQ(u"secret", sent_[1].second);
}

TEST_F(LoginDlgTest, CheckBoxesFollowTheirSettings) {
  auto plain = MakeDialog();
  EXPECT_FALSE(plain->RefreshBaseDataBox()->isChecked());
  EXPECT_TRUE(plain->RefreshBaseDataBox()->isEnabled());
  EXPECT_FALSE(plain->RefreshTemplatesBox()->isChecked());
  EXPECT_TRUE(plain->RefreshTemplatesBox()->isEnabled());
  // The first 1 ticks the base-data box and true locks it; the second 1 ticks the templates box
  // and false leaves it enabled.
  auto set = MakeDialog({1, true, 1, false});
  EXPECT_TRUE(set->RefreshBaseDataBox()->isChecked());
  EXPECT_FALSE(set->RefreshBaseDataBox()->isEnabled());
  EXPECT_TRUE(set->RefreshTemplatesBox()->isChecked());
  EXPECT_TRUE(set->RefreshTemplatesBox()->isEnabled());
  EXPECT_EQ(1, set->StartFlag());
}

// The program's login: the base-data box and the print-templates box both
// start ticked by the one setting and are locked by the other.
TEST_F(LoginDlgTest, TheProgramsLoginGivesBothBoxesTheirSettings) {
  struct Case {
    int32_t checked, locked;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << "checked " << c.checked << ", locked " << c.locked);
    // A new app for each case, so no setting carries over from the previous case.
    CBrantleClientApp app;
    app.SetProgramFolder(folder_.Folder());
    app.Settings().loginRefreshChecked = c.checked;
    app.Settings().loginRefreshLocked = c.locked;
    InstallWindowHooks(app);
    // What the dialog showed: ticked and enabled, base data then templates.
    std::vector<bool> shown;
    // runLogin blocks in the dialog's modal loop, so a timer firing every 20 ms reads the boxes
    // and then closes the dialog.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* login = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
      // Ticks that fire before the dialog is the active modal window do nothing.
      if (login == nullptr) return;
      shown = {login->RefreshBaseDataBox()->isChecked(), login->RefreshBaseDataBox()->isEnabled(),
               login->RefreshTemplatesBox()->isChecked(), login->RefreshTemplatesBox()->isEnabled()};
      if (c.checked == 1 && c.locked == 1) {
        QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
        login->grab().save(QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/login_refresh_boxes_locked.png"));
      }
      // Rejecting ends the modal loop, and runLogin then returns 0.
      login->reject();
    });
    closer.start(20);
    EXPECT_EQ(0, app.hooks.runLogin(app, 1));
    // Both boxes follow the same pair of settings: checked ticks them and locked disables them.
    const std::vector<bool> expected = {c.checked == 1, c.locked == 0, c.checked == 1, c.locked == 0};
    EXPECT_EQ(expected, shown);
  }
}

TEST_F(LoginDlgTest, CaptionAndLabelsComeFromTheLanguageTable) {
  // Loaded after SetUp, so this dialog is built with table "01".
  shelltest::LoadProgramLanguage("01");
  auto dialog = MakeDialog();
  EXPECT_EQ(QString::fromStdU16String(AppLanguage().Text(110000)), dialog->windowTitle());
  EXPECT_EQ(QStringLiteral("Log in"), dialog->OkButton()->text());
  EXPECT_EQ(QStringLiteral("Cancel"), dialog->CancelButton()->text());
}

// The check boxes keep their fixed captions in Chinese and show English
// texts from the language table in English.
TEST_F(LoginDlgTest, CheckBoxCaptionsFollowTheLanguage) {
  // Built under SetUp's table "00", so the check boxes show their fixed Chinese captions.
  auto chinese = MakeDialog();
  EXPECT_EQ(QStringLiteral("同时更新基本数据"), chinese->RefreshBaseDataBox()->text());
  EXPECT_EQ(QStringLiteral("同时更新打印模板"), chinese->RefreshTemplatesBox()->text());
  shelltest::LoadProgramLanguage("01");
  auto english = MakeDialog();
  EXPECT_EQ(QStringLiteral("Also update the base data"), english->RefreshBaseDataBox()->text());
  EXPECT_EQ(QStringLiteral("Also update the print templates"), english->RefreshTemplatesBox()->text());
}

}  // namespace
