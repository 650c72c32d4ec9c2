// The screen-lock and password-change dialogs and the checks of a new
// password.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/LanguageTable.h"
#include "common/PasswordScramble.h"
#include "platform/MessageBox.h"
#include "server/ServerLink.h"
#include "shell/AboutDlg.h"
#include "shell/PasswordChange.h"
#include "shell/PasswordChangeDlg.h"
#include "shell/ScreenLockDlg.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Each test starts with language "00" loaded. Every message box goes to boxes_, which records its
// text, caption and flags and returns any answer queued with QueueAnswer.
class DialogsTest : public ::testing::Test {
 protected:
  // Reloading here also undoes any other language a previous test left loaded, such as the About
  // test ending on "01".
  void SetUp() override { shelltest::LoadProgramLanguage("00"); }
  // Expected strings come from the same table the dialogs read, so the tests follow the language
  // file rather than fixed wording.
  std::u16string T(int id) const { return AppLanguage().Text(id); }

  platform::RecordingMessageBoxService boxes_;
  // Declared after boxes_, so it is built after it and destroyed before it; swapping the two
  // members would leave the service pointing at a destroyed recorder.
  platform::ScopedMessageBoxService scope_{&boxes_};
};

// ---- screen lock ----

TEST_F(DialogsTest, LockOpensOnlyWithTheExactPassword) {
  CServerLink link;
  link.userNameW = u"张三";
  link.account = u"zhang";
  link.password = u"Secret1";
  CScreenLockDlg dialog(link);
  EXPECT_EQ(T(490020), dialog.BannerText());
  EXPECT_EQ(QString::fromStdU16String(T(490000)), dialog.windowTitle());
  // Text is put in before show() so that the check further down proves showing the dialog empties
  // the password field.
  dialog.PasswordEdit()->setText("left over");
  dialog.show();
  EXPECT_EQ(QStringLiteral("张三/zhang"), dialog.UserLine());
  EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());

  // The wrong inputs differ from "Secret1" only by letter case, by a trailing blank, or by being
  // empty, so the comparison has to be exact, with no case folding or trimming.
  for (const char* wrong : {"secret1", "Secret1 ", ""}) {
    boxes_.Clear();
    dialog.PasswordEdit()->setText(wrong);
    dialog.UnlockButton()->click();
    // Each refusal raises exactly one box, then empties the field and puts the focus back in it
    // while the dialog stays open.
    ASSERT_EQ(1u, boxes_.Count()) << wrong;
    EXPECT_EQ(T(490021), boxes_.LastText());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
    EXPECT_EQ(dialog.PasswordEdit(), dialog.focusWidget());
  }
  dialog.PasswordEdit()->setText("Secret1");
  dialog.UnlockButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  // Only the exact password closes the dialog, with kLockUnlocked as its result.
  EXPECT_EQ(kLockUnlocked, dialog.result());
}

TEST_F(DialogsTest, ClosingFromTheLockAsksFirst) {
  CServerLink link;
  link.password = u"pw";
  CScreenLockDlg dialog(link);
  dialog.show();
  // The queued answer is taken by the next box shown, so it must be queued before the key that
  // asks.
  boxes_.QueueAnswer(platform::kIdNo);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  ASSERT_EQ(1u, boxes_.Count());
  auto asked = boxes_.Messages()[0];
  EXPECT_EQ(T(490022), asked.text);
  EXPECT_EQ(T(20002), asked.caption);
  EXPECT_EQ(platform::kMbYesNo | platform::kMbIconQuestion, asked.flags);
  EXPECT_TRUE(dialog.isVisible());  // No: still locked

  boxes_.QueueAnswer(platform::kIdNo);
  dialog.close();  // the close box asks too
  EXPECT_EQ(2u, boxes_.Count());
  EXPECT_TRUE(dialog.isVisible());

  boxes_.QueueAnswer(platform::kIdYes);
  // Only Yes ends the dialog, here with kLockCloseProgram; each No above left it visible.
  dialog.CloseButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(kLockCloseProgram, dialog.result());
}

TEST_F(DialogsTest, LockBannerBandRunsFromDarkToLightGrey) {
  // The band starts at 84 and rises by 4 per row, so row 1 is 88 and row 41 is 84 + 4·41 = 248.
  // From row 42 on it stays capped at 252.
  EXPECT_EQ(84, CScreenLockDlg::BandLevel(0));
  EXPECT_EQ(88, CScreenLockDlg::BandLevel(1));
  EXPECT_EQ(248, CScreenLockDlg::BandLevel(41));
  EXPECT_EQ(252, CScreenLockDlg::BandLevel(42));
  EXPECT_EQ(252, CScreenLockDlg::BandLevel(49));
  CServerLink link;
  CScreenLockDlg dialog(link);
  dialog.resize(400, 180);
  dialog.show();
  // Pixels at x=5 and x=390 check that each band row spans the dialog's width.
  QImage image = dialog.grab().toImage();
  for (int row : {0, 5, 15, 45}) {
    int level = CScreenLockDlg::BandLevel(row);
    EXPECT_EQ(QColor(level, level, level), image.pixelColor(5, row)) << row;
    EXPECT_EQ(QColor(level, level, level), image.pixelColor(390, row)) << row;
  }
  // Below the band the dialog's own background.
  EXPECT_NE(QColor(252, 252, 252), image.pixelColor(5, 60));
}

// ---- new password checks ----

TEST_F(DialogsTest, NewPasswordRules) {
  // Each message ends in CRLF. When several apply they join in the order mismatch, length, weak,
  // as "ab"/"ac" gives mismatch + length.
  const std::u16string mismatch = T(480020) + u"\r\n";
  const std::u16string length = T(480021) + u"\r\n";
  const std::u16string weak = T(480022) + u"\r\n";
  const std::u16string noGbk = T(480025) + u"\r\n";
  // Together with "abc" failing and "abcd" passing, these cases fix the limits: at least four
  // non-blank characters and at most 30 GBK bytes (15 Chinese characters pass, 16 fail).
  const std::u16string chinese15(15, u'密'), chinese16(16, u'密');
  const struct {
    std::u16string first, second;
    bool strong;
    std::u16string message;
  } cases[] = {
      {u"abc", u"abc", false, length},
      {u"abcd", u"abcd", false, u""},
      {u" ab ", u" ab ", false, length},  // blanks do not count
      {u"abcd", u"abce", false, mismatch},
      {u"ab", u"ac", false, mismatch + length},
      {chinese15, chinese15, false, u""},          // 30 bytes
      {chinese16, chinese16, false, length},       // 32 bytes
      {u"密码", u"密码", false, length},           // two characters
      {u"abc\U0001F600d", u"abc\U0001F600d", false, noGbk},
      {u"abc123", u"abc123", true, weak},
      {u"abc12!", u"abc12!", true, u""},
      {u"ab1!", u"ab1!", true, weak},              // five bytes or fewer
      {u"ab1!x", u"ab1!y", true, mismatch + weak},
      {u"密码密码密码密码密码密码密码密码a1", u"密码密码密码密码密码密码密码密码a1", true, length},
      {u"密码密码密码密码密码密码密码a1", u"密码密码密码密码密码密码密码a1", true, u""},
      {u"密码ab12", u"密码ab12", true, u""},       // GBK bytes count as "other"
  };
  for (const auto& c : cases) {
    // A failure prints the first password and the strong flag, which identify the case.
    EXPECT_EQ(c.message, CheckNewPassword(c.first, c.second, c.strong, AppLanguage()))
        << QString::fromStdU16String(c.first).toStdString() << " strong " << c.strong;
  }
}

TEST_F(DialogsTest, PasswordChangeDialogRefusesAndEmptiesBothFields) {
  CPasswordChangeDlg dialog(false);
  EXPECT_EQ(QString::fromStdU16String(T(480000)), dialog.windowTitle());
  dialog.show();
  dialog.NewPasswordEdit()->setText("abc");
  dialog.RepeatedPasswordEdit()->setText("abd");
  dialog.OkButton()->click();
  ASSERT_EQ(1u, boxes_.Count());
  // "abc" and "abd" break both the mismatch rule and the length rule, so the single box carries
  // two CRLF-ended lines.
  EXPECT_EQ(T(480020) + u"\r\n" + T(480021) + u"\r\n", boxes_.LastText());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.NewPasswordEdit()->text().isEmpty());
  EXPECT_TRUE(dialog.RepeatedPasswordEdit()->text().isEmpty());
  EXPECT_EQ(dialog.NewPasswordEdit(), dialog.focusWidget());

  dialog.NewPasswordEdit()->setText("abcd");
  dialog.RepeatedPasswordEdit()->setText("abcd");
  dialog.OkButton()->click();
  // Once accepted, NewPassword() returns the text that passed the checks.
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  EXPECT_EQ(u"abcd", dialog.NewPassword());
}

// Return and Enter move the focus forward and Up moves it back, without any check or box. Enter in
// the second field only moves the focus to OK; it does not accept the dialog.
TEST_F(DialogsTest, EnterAndArrowsMoveBetweenFields) {
  CPasswordChangeDlg dialog(true);
  dialog.show();
  dialog.activateWindow();
  dialog.NewPasswordEdit()->setFocus();
  QTest::keyClick(dialog.NewPasswordEdit(), Qt::Key_Return);
  EXPECT_EQ(dialog.RepeatedPasswordEdit(), dialog.focusWidget());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(0u, boxes_.Count());
  QTest::keyClick(dialog.RepeatedPasswordEdit(), Qt::Key_Up);
  EXPECT_EQ(dialog.NewPasswordEdit(), dialog.focusWidget());
  QTest::keyClick(dialog.NewPasswordEdit(), Qt::Key_Down);
  EXPECT_EQ(dialog.RepeatedPasswordEdit(), dialog.focusWidget());
  QTest::keyClick(dialog.RepeatedPasswordEdit(), Qt::Key_Enter);
  EXPECT_EQ(dialog.OkButton(), dialog.focusWidget());
  EXPECT_EQ(0u, boxes_.Count());
}

TEST_F(DialogsTest, PasswordChangeStatementQuotesOnlyTheLiterals) {
  // Each single quote in a literal is doubled, so o'neil becomes 'o''neil' and a''b c becomes
  // 'a''''b c'. The third argument is spliced unquoted after 0x.
  EXPECT_EQ("{?=CALL brantle.dbo.cp_man_main_mod_password('o''neil','a''''b c','',0x00AB)}",
            BuildPasswordChangeSql("o'neil", "a''b c", "00AB"));
  // The character form is carried whole: a first byte 7 and blanks stay.
  EXPECT_EQ("{?=CALL brantle.dbo.cp_man_main_mod_password('zhang','\x07 x ','',0x01)}",
            BuildPasswordChangeSql("zhang", "\x07 x ", "01"));
}

// The title, version line and OK button in the operator's language.
TEST_F(DialogsTest, AboutDialogShowsTheVersion) {
  // Each case reloads its language before building the dialog. The version label is found by its
  // object name and the OK button as the dialog's QPushButton.
  struct Case {
    const char* language;
    QString title, version, ok;
  };
  for (const Case& c : {Case{"00", QStringLiteral("关于 Brantle"), QStringLiteral("版本 1.13"),
                             QStringLiteral("确定")},
                        Case{"01", QStringLiteral("About Brantle"), QStringLiteral("Version 1.13"),
                             QStringLiteral("OK")}}) {
    shelltest::LoadProgramLanguage(c.language);
    CAboutDlg dialog;
    EXPECT_EQ(c.title, dialog.windowTitle()) << c.language;
    auto* version = dialog.findChild<QLabel*>("versionLine");
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(c.version, version->text()) << c.language;
    auto* ok = dialog.findChild<QPushButton*>();
    ASSERT_NE(nullptr, ok);
    EXPECT_EQ(c.ok, ok->text()) << c.language;
  }
}

}  // namespace
