// A waybill save and a grid total on a desktop whose locale writes numbers
// with a decimal comma (de_DE.UTF-8): the stored and shown values keep the
// point.  The locale is compiled with localedef into a folder of the test's
// own, and this program runs again under it (LOCPATH, LC_ALL), so that the
// application object of the test programs' main meets it as the client's
// does; the cases of DecimalCommaDesktop run only in that second run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLocale>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "entry/WaybillSave.h"
#include "refdata/ServiceKinds.h"
#include "tests/TempFolder.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInLinkSuite.h"
#include "tests/ui/ListGridTestSupport.h"
#include "ui/ListGridModel.h"

namespace {

constexpr const char* kRunMark = "BRANTLE_DECIMAL_COMMA_RUN";

bool SecondRun() { return std::getenv(kRunMark) != nullptr; }

class DecimalCommaDesktop : public testsupport::StandInLinkSuite<DecimalCommaDesktop> {
 public:
  static constexpr const char* kRootName = "brantle-decimal-comma";
  static void SetUpTestSuite() {
    if (SecondRun()) StandInLinkSuite::SetUpTestSuite();
  }

 protected:
  void SetUp() override {
    if (!SecondRun()) GTEST_SKIP() << "runs under the decimal-comma locale only";
    // The desktop's locale is in force for the C library and for Qt.
    ASSERT_STREQ("de_DE.UTF-8", std::setlocale(LC_MONETARY, nullptr));
    ASSERT_STREQ(",", std::localeconv()->mon_decimal_point);
    EXPECT_EQ(QStringLiteral(","), QLocale().decimalPoint());
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    ASSERT_NO_FATAL_FAILURE(OpenLink("00", "PC-COMMA"));
    ASSERT_GT(link_.Login(u"admin", u"admin123", 0), 0);
  }
};

TEST_F(DecimalCommaDesktop, SavedWeightsAndAmountsKeepThePoint) {
  CServiceKind kind(GbkFromWide(u"ZIZ国际"));
  WaybillEntry entry;
  entry.kind = &kind;
  entry.customerId = 1;
  entry.customerStation = "SZ";
  entry.dateText = u"2024.5.6";
  entry.itemCount = 1;
  entry.texts[1] = u"美国";
  entry.texts[2] = u"BRCOMMA01";
  entry.texts[4] = u"2.5";
  entry.texts[5] = u"120.5";
  entry.texts[66] = u"1.25";
  auto saveLink = MakeServerWaybillSaveLink(link_);
  CWaybillSaver saver(*saveLink, entry);
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver.Save()) << Utf8FromWide(boxes_.LastText());
  const int32_t id = link_.FindWaybillId(0, "BRCOMMA01", false);
  ASSERT_GT(id, 0);

  WaybillEntry loaded;
  CWaybillSaver reader(*saveLink, loaded);
  ASSERT_TRUE(reader.LoadForEditing(id, false)) << Utf8FromWide(boxes_.LastText());
  EXPECT_EQ(2.5, loaded.loaded.waybill.fWeight);
  EXPECT_EQ(u"120.50", loaded.texts[5]);
  EXPECT_EQ(u"1.250", loaded.texts[66]);
}

TEST_F(DecimalCommaDesktop, GridTotalsKeepThePoint) {
  CListGridModel model;
  model.SetRowNumbers(true);
  gridtest::Fill(model, {{"1", "1.5", "2.25"}, {"2", "9", "1.00"}, {"3", "0.5", "0.25"}, {"合计", "11.00", "3.50"}});
  model.DeleteRowKeepTotals(0);
  ASSERT_EQ(model.RowCount(), 3);
  // The totals less the deleted row, written with its decimals and a point.
  EXPECT_EQ(model.CellText(2, 1), QStringLiteral("9.5"));
  EXPECT_EQ(model.CellText(2, 2), QStringLiteral("1.25"));
}

class DecimalCommaLocale : public testsupport::TempFolderTest {};

// Runs the cases above again under de_DE.UTF-8, compiled for the test.
TEST_F(DecimalCommaLocale, TheProgramRunsUnderADecimalCommaLocale) {
  if (SecondRun()) GTEST_SKIP() << "the second run itself";
  const std::filesystem::path locales = folder_ / "locales";
  std::filesystem::create_directories(locales);
  const std::string make = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() +
                           "' > '" + (folder_ / "localedef.log").string() + "' 2>&1";
  ASSERT_EQ(0, std::system(make.c_str())) << "localedef could not build de_DE.UTF-8";

  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::filesystem::path log = folder_ / "run.log";
  const std::string run = std::string("env -u LANG -u LANGUAGE ") + kRunMark + "=1 LOCPATH='" +
                          locales.string() + "' LC_ALL=de_DE.UTF-8 '" + self +
                          "' --gtest_filter='DecimalCommaDesktop.*' > '" + log.string() +
                          "' 2>&1";
  const int status = std::system(run.c_str());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(0, status) << text.str();
  EXPECT_NE(std::string::npos, text.str().find("[  PASSED  ] 2 tests.")) << text.str();
}

}  // namespace
