// Page 12's template box from a stand-in that cuts every reply after three
// rows: it offers every "AWB导出" template, in name order, and says nothing.
// The screenshot goes to <build>/screenshots.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "consolidation/AwbEditorDlg.h"
#include "consolidation/AwbLoadingPage.h"
#include "platform/QtText.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "tests/QtTestSupport.h"
#include "tests/consolidation/AwbPageOpen.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInLinkSuite.h"
#include "ui/AwbQueryDlg.h"
#include "ui/ViewHost.h"

namespace {

// A host with a fixed 1280x800 screen that hands the page whatever server link the test stores in
// link.
class TemplateBoxHost : public CViewHost {
 public:
  QSize ScreenSize() const override { return QSize(1280, 800); }
  CServerLink* ServerLink() override { return link; }
  // Stays null until the test has logged in, so the page can only reach the server after the login
  // succeeds.
  CServerLink* link = nullptr;
};

class AwbTemplateBoxCut : public testsupport::StandInLinkSuite<AwbTemplateBoxCut> {
 public:
  static constexpr const char* kRootName = "brantle-awb-template-box";
  static std::vector<std::string> StandInOptions() { return {"--page-rows", "3", "--record-cut-bytes", "0"}; }

 protected:
  TemplateBoxHost host_;
  CAwbQueryDlg queryDlg_;
  std::unique_ptr<CAwbLoadingPage> page_;
};

TEST_F(AwbTemplateBoxCut, OffersEveryTemplate) {
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
  ASSERT_NO_FATAL_FAILURE(OpenLink("01", "PC-AWB"));
  ASSERT_GT(link_.Login(u"admin", u"admin123", 0), 0);
  // The link is given to the host only after login, before the page opens and fills its template
  // box.
  host_.link = &link_;
  ASSERT_NO_FATAL_FAILURE(testsupport::OpenAwbLoadingPage(host_, queryDlg_, page_));

  // One request brings three of them and says more remain.
  const std::string sql = GbkFromWide(u"SELECT cname FROM brantle.dbo.sys_model WHERE ckind='AWB导出' ORDER BY cname");
  std::string reply;
  ASSERT_GE(link_.SqlQuery(sql, std::vector<uint32_t>{AcsTypeEntry(kSqlCChar, 32)}, &reply), 10);
  ASSERT_TRUE(pagedlist::MoreRows(reply)) << "the stand-in cuts the list after three rows";

  QComboBox& box = *page_->form->templateCombo;
  std::vector<std::u16string> offered;
  for (int i = 0; i < box.count(); ++i) offered.push_back(platform::FromQString(box.itemText(i)));
  // All seven templates, in the query's name order, and more than one reply's three.
  EXPECT_EQ((std::vector<std::u16string>{u"七二总单清单", u"七二报关清单", u"总单分件清单", u"总单分件物品分列",
                                         u"总单清单", u"总单物品分列", u"总单物品横列"}),
            offered);
  // The first template is the one selected.
  EXPECT_EQ(0, box.currentIndex());
  // No message box came up while the page loaded; a failure prints the last one's text.
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());

  QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
  const QString path = QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/AwbTemplateBoxCut.png");
  // A failed save prints the target path.
  EXPECT_TRUE(page_->grab().toImage().save(path)) << path.toStdString();
}

}  // namespace
