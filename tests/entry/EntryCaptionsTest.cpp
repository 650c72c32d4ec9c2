// The entry forms and their dialogs read the system's caption ids for their
// buttons, so a language file that holds the system's ids only (as the
// central server's may) names every one of them: "清 空" on the quick (page
// 0) and the streamlined form (page 15), "设 置" and "退 出" in the settings
// dialog, "删除" in the goods lines dialog.  The client's own
// ids read their own texts: no caption of these windows reads "???".

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <set>
#include <string>
#include <unistd.h>

#include "common/LanguageTable.h"
#include "entry/GoodsListDlg.h"
#include "entry/QuickEntryDlg.h"
#include "entry/QuickEntrySettingsDlg.h"
#include "entry/SimpleEntryDlg.h"
#include "tests/LanguageFiles.h"
#include "tests/TempFolder.h"
#include "tests/entry/EntryTestSupport.h"
#include "tests/refdata/RepositoryLanguage.h"

namespace {

class EntryCaptionsTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    testsupport::WriteLanguageFile(folder_, "00", testsupport::SystemTexts());
    ASSERT_TRUE(AppLanguage().Load(folder_.string() + "/", "00"));
  }
  void TearDown() override {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    TempFolderTest::TearDown();
  }

  // The texts of the window's buttons; every caption it shows is checked
  // for "???".
  static std::set<QString> ButtonTexts(const QWidget& window) {
    std::set<QString> texts;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
      EXPECT_NE(QStringLiteral("???"), button->text()) << button->objectName().toStdString();
      texts.insert(button->text());
    }
    for (const QLabel* label : window.findChildren<QLabel*>())
      EXPECT_NE(QStringLiteral("???"), label->text());
    return texts;
  }
};

TEST_F(EntryCaptionsTest, ButtonsReadTheSystemsCaptions) {
  ASSERT_FALSE(AppLanguage().FirstText(22004).has_value()) << "a file of the system's ids";
  {
    CQuickEntryDlg quick(nullptr);
    EXPECT_EQ(QStringLiteral("清 空"), quick.ClearButton()->text());
    // Ready for a new waybill, the save button reads 130013 ("保 存" is the
    // caption of a loaded waybill's save).
    EXPECT_EQ(QStringLiteral("保 存(F2)"), quick.SaveButton()->text());
    ButtonTexts(quick);
    quick.resize(470, 660);
    entrytest::SaveScreenshot(quick, QStringLiteral("entry_captions_quick_form"));
  }
  {
    CSimpleEntryDlg streamlined(nullptr);
    EXPECT_EQ(QStringLiteral("清 空"), streamlined.ClearButton()->text());
    EXPECT_EQ(QStringLiteral("保 存(F2)"), streamlined.SaveButton()->text());
    ButtonTexts(streamlined);
  }
  {
    CQuickEntrySettingsDlg settings;
    const std::set<QString> texts = ButtonTexts(settings);
    EXPECT_EQ(QStringLiteral("设 置"), settings.OkButton()->text());
    EXPECT_TRUE(texts.count(QStringLiteral("退 出")));
  }
  {
    CGoodsListDlg goods;
    goods.InitDialog();
    EXPECT_EQ(QStringLiteral("删除"), goods.DeleteButton()->text());
    ButtonTexts(goods);
  }
}

}  // namespace
