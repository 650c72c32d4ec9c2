#include "ui/WorldCityDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

#include "common/Json.h"
#include "common/TextCodec.h"
#include "platform/QtMessages.h"
#include "refdata/DestinationTable.h"
#include "refdata/PlaceSamples.h"
#include "tests/QtTestSupport.h"
#include "tests/TempFolder.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "ui/ListGrid.h"
#include "ui/SuggestRows.h"
#include "ui/WorldCityBrowser.h"

namespace {

// The window that opened the dialog: keeps the cities it was handed.
class CityOwner : public QWidget {
 public:
  bool event(QEvent* e) override {
    if (auto* m = platform::AsPrivateMessage(e); m && m->Message() == kWmCityChosen) {
      if (auto choice = m->TakePayload<CityChoice>()) chosen.push_back(*choice);
      return true;
    }
    return QWidget::event(e);
  }
  std::vector<CityChoice> chosen;
};

std::u16string Text(const QLabel* label) { return label->text().toStdU16String(); }

class WorldCityDlgTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    ASSERT_TRUE(WriteSamplePlaceFiles(folder_.string() + "/"));
    ASSERT_TRUE(library_.LoadFromFolder(folder_.string() + "/"));
    std::string row = "{\"i\":1,\"a\":3,\"t\":4,";
    JsonPutWString(row, "c", u"US", false);
    JsonPutWString(row, "n", u"美国", true);
    JsonPutWString(row, "e", u"UNITED STATES", true);
    JsonPutWString(row, "s", u"", true);
    JsonPutWString(row, "z", u"", true);
    destinations_.ApplyReply("{\"ReturnValue\":1,\"iIDx\":9,\"dLast\":\"2026-01-01 00:00:00\","
                             "\"bEnd\":true,\"iDel\":[],\"List\":[" + row + "}]}");
    destinations_.BuildIndexes();
    ASSERT_NE(destinations_.FindByCode("US"), nullptr) << destinations_.Records().size();
    owner_ = std::make_unique<CityOwner>();
    dlg_ = std::make_unique<CWorldCityDlg>(library_, &destinations_, owner_.get());
  }
  void Open(std::string_view country) {
    dlg_->ShowRegion(country);
    QApplication::setActiveWindow(dlg_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  }
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  void ClickCity(int row, bool twice = false) {
    CListGrid* grid = dlg_->CityList();
    const QRect cell = grid->visualRect(grid->model()->index(row, 2));
    if (twice) QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    else QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }
  void Save(const QString& name) {
    QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
    EXPECT_TRUE(dlg_->grab().toImage().save(QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/") + name + ".png"));
  }

  CAddressLibrary library_;
  CDestinationTable destinations_;
  std::unique_ptr<CityOwner> owner_;
  std::unique_ptr<CWorldCityDlg> dlg_;
};

// Typing a city name selects the first city that holds the typed
// characters, not one that holds their bytes across two characters: 巴林 is
// B0CD C1D6 (the bytes of 土, CDC1), 黃石 FC53 CAAF (an S).
class WorldCityBrowserTest : public testsupport::TempFolderTest {};

TEST_F(WorldCityBrowserTest, CityTypingMatchesWholeCharactersOnly) {
  const std::string id = CAddressLibrary::IdentificationText();
  const std::vector<CitySource> cities = {{"BH", "01", GbkFromWide(u"巴林"), "100", "199"},
                                          {"BH", "01", GbkFromWide(u"黃石"), "200", "299"},
                                          {"BH", "01", GbkFromWide(u"泥土") + "S", "300", "399"}};
  CAddressLibrary library;
  ASSERT_TRUE(library.Load(Write("city.dat", BuildAddressLibraryFile(cities, id, CAddressLibrary::KeyOf(id)))
                               .string(),
                           id, CAddressLibrary::KeyOf(id)));
  CWorldCityBrowser browser(library, nullptr);
  ASSERT_TRUE(browser.ShowRegion("BH"));
  ASSERT_EQ(browser.Cities().size(), 3u);
  struct Case {
    std::u16string text;
    int row;
  };
  const Case cases[] = {{u"土", 2}, {u"林", 0}, {u"S", 2}, {u"S石", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.text));
    EXPECT_EQ(browser.FirstCityContaining(GbkFromWide(c.text)), c.row);
  }
}

TEST_F(WorldCityDlgTest, OpensOnTheRegionAndHandsTheChosenCityToItsOwner) {
  Open("US");
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_FALSE(dlg_->isModal());
  EXPECT_EQ(dlg_->windowTitle(), QString::fromUtf16(u"世界城市查询选取[快查=>回车执行]"));
  EXPECT_EQ(dlg_->RegionList()->RowCount(), static_cast<int>(library_.Regions().size()));
  EXPECT_TRUE(dlg_->AreaEdit()->hasFocus());
  EXPECT_EQ(Text(dlg_->CaptionLabel()), u"美国[13] UNITED STATES");
  EXPECT_EQ(dlg_->AreaList()->RowCount(), 5);  // NY CA TX WA IL
  ASSERT_EQ(dlg_->CityList()->RowCount(), 4);  // the first area: NY
  EXPECT_EQ(dlg_->CityList()->CellText(0, 2), u"NEW YORK");

  // Confirming without a chosen city posts nothing, and hides.
  QTest::mouseClick(dlg_->ConfirmButton(), Qt::LeftButton);
  EXPECT_FALSE(dlg_->isVisible());

  Open("US");
  ClickCity(2);  // BUFFALO: its texts go into the four edits
  EXPECT_EQ(dlg_->CityEdit()->text(), QStringLiteral("BUFFALO"));
  EXPECT_EQ(dlg_->PostcodeEdit()->text(), QStringLiteral("14201"));
  EXPECT_EQ(dlg_->AreaEdit()->text(), QStringLiteral("NY"));
  EXPECT_EQ(dlg_->CountryEdit()->text(), QStringLiteral("US"));
  Save(QStringLiteral("world_city_dialog"));
  ClickCity(1, true);  // a double click chooses and confirms
  EXPECT_FALSE(dlg_->isVisible());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return owner_->chosen.size() == 1; }));
  EXPECT_EQ(owner_->chosen[0].name, "BROOKLYN");
  EXPECT_EQ(owner_->chosen[0].zipB, "11201");
  EXPECT_EQ(owner_->chosen[0].zipE, "11256");
  EXPECT_EQ(owner_->chosen[0].nc, "US");
}

TEST_F(WorldCityDlgTest, EnterRunsEachEditsSearch) {
  Open("US");
  // Country code: the region is shown and Enter moves on as Tab.
  Type(dlg_->CountryEdit(), QStringLiteral("gb"));
  QTest::keyClick(dlg_->CountryEdit(), Qt::Key_Return);
  EXPECT_EQ(Text(dlg_->CaptionLabel()), u"通用地址库中没有对应编码匹配!");  // no destination GB
  EXPECT_EQ(dlg_->AreaList()->RowCount(), 2);                              // ENG SCT
  EXPECT_TRUE(dlg_->AreaEdit()->hasFocus());
  // Area code: its cities.
  Type(dlg_->AreaEdit(), QStringLiteral("sc"));
  QTest::keyClick(dlg_->AreaEdit(), Qt::Key_Return);
  ASSERT_EQ(dlg_->CityList()->RowCount(), 2);
  EXPECT_EQ(dlg_->CityList()->CellText(0, 2), u"EDINBURGH");
  // A country code nobody has: the key is dropped, the focus stays.
  Type(dlg_->CountryEdit(), QStringLiteral("qq"));
  QTest::keyClick(dlg_->CountryEdit(), Qt::Key_Return);
  EXPECT_TRUE(dlg_->CountryEdit()->hasFocus());

  // Postcode: the library's hits; none selects the text for retyping.
  Type(dlg_->PostcodeEdit(), QStringLiteral("94110"));
  QTest::keyClick(dlg_->PostcodeEdit(), Qt::Key_Return);
  ASSERT_EQ(dlg_->CityList()->RowCount(), 1);
  EXPECT_EQ(dlg_->CityList()->CellText(0, 2), u"SAN FRANCISCO");
  EXPECT_TRUE(Text(dlg_->CaptionLabel()).empty());
  EXPECT_TRUE(dlg_->PostcodeEdit()->hasFocus());
  Type(dlg_->PostcodeEdit(), QStringLiteral("00000"));
  QTest::keyClick(dlg_->PostcodeEdit(), Qt::Key_Return);
  EXPECT_EQ(dlg_->PostcodeEdit()->selectedText(), QStringLiteral("00000"));

  // City name: an exact name shows its region and area with the city.
  Type(dlg_->CityEdit(), QStringLiteral("osaka"));
  QTest::keyClick(dlg_->CityEdit(), Qt::Key_Return);
  ASSERT_NE(dlg_->Browser().Chosen(), nullptr);
  EXPECT_EQ(dlg_->Browser().Chosen()->Name(), "OSAKA");
  EXPECT_EQ(dlg_->AreaList()->RowCount(), 3);
  // A part of names: the substring listing, text selected.
  Type(dlg_->CityEdit(), QStringLiteral("an"));
  QTest::keyClick(dlg_->CityEdit(), Qt::Key_Return);
  EXPECT_GE(dlg_->CityList()->RowCount(), 5);
  EXPECT_EQ(dlg_->CityEdit()->selectedText(), QStringLiteral("an"));
  EXPECT_TRUE(dlg_->CityEdit()->hasFocus());

  // Down and Up move between the edits; the clear button empties them.
  QTest::keyClick(dlg_->CityEdit(), Qt::Key_Up);
  EXPECT_TRUE(dlg_->PostcodeEdit()->hasFocus());
  QTest::keyClick(dlg_->PostcodeEdit(), Qt::Key_Down);
  EXPECT_TRUE(dlg_->CityEdit()->hasFocus());
  QTest::mouseClick(dlg_->ClearButton(), Qt::LeftButton);
  EXPECT_TRUE(dlg_->CityEdit()->text().isEmpty());
  EXPECT_TRUE(dlg_->CountryEdit()->hasFocus());
}

// Whatever search selects a city row, that city is what Confirm hands
// over: typed in the city-name or the postcode box, found with Enter in the
// list or by its exact name; after a click on another city too.
TEST_F(WorldCityDlgTest, TheCityASearchSelectsIsTheCityConfirmHandsOver) {
  struct Case {
    const char* name;
    int clickFirst;  // city row clicked before the search, -1 none
    QLineEdit* (CWorldCityDlg::*edit)() const;
    const char* typed;
    bool enter;
    const char* handed;
  };
  const Case cases[] = {
      {"in the list, after a click", 2, &CWorldCityDlg::CityEdit, "BROOKLYN", true, "BROOKLYN"},
      {"in the list", -1, &CWorldCityDlg::CityEdit, "brooklyn", true, "BROOKLYN"},
      {"typed name", -1, &CWorldCityDlg::CityEdit, "buff", false, "BUFFALO"},
      {"typed name, after a click", 1, &CWorldCityDlg::CityEdit, "buff", false, "BUFFALO"},
      {"typed postcode", -1, &CWorldCityDlg::PostcodeEdit, "14201", false, "BUFFALO"},
      {"typed postcode, after a click", 0, &CWorldCityDlg::PostcodeEdit, "11201", false, "BROOKLYN"},
      {"exact name", 2, &CWorldCityDlg::CityEdit, "osaka", true, "OSAKA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner_->chosen.clear();
    Open("US");
    ASSERT_EQ(dlg_->CityList()->CellText(2, 2), u"BUFFALO");
    if (c.clickFirst >= 0) ClickCity(c.clickFirst);
    QLineEdit* edit = (dlg_.get()->*c.edit)();
    Type(edit, QString::fromLatin1(c.typed));
    if (c.enter) QTest::keyClick(edit, Qt::Key_Return);
    const QList<QModelIndex> selected = dlg_->CityList()->selectionModel()->selectedRows(2);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].data().toString(), QString::fromLatin1(c.handed));
    if (c.clickFirst == 1 && !c.enter) Save(QStringLiteral("world_city_typed_choice"));
    QTest::mouseClick(dlg_->ConfirmButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg_->isVisible());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !owner_->chosen.empty(); }));
    ASSERT_EQ(owner_->chosen.size(), 1u);
    EXPECT_EQ(owner_->chosen[0].name, c.handed);
  }
}

// A postcode nobody has empties the list, its count and the choice: the
// city picked from an earlier search is not handed over.
TEST_F(WorldCityDlgTest, APostcodeWithoutHitsEmptiesTheListAndTheChoice) {
  Open("US");
  Type(dlg_->PostcodeEdit(), QStringLiteral("94110"));
  QTest::keyClick(dlg_->PostcodeEdit(), Qt::Key_Return);
  ASSERT_EQ(dlg_->CityList()->RowCount(), 1);
  ClickCity(0);
  ASSERT_EQ(dlg_->CityEdit()->text(), QStringLiteral("SAN FRANCISCO"));
  Type(dlg_->PostcodeEdit(), QStringLiteral("00000"));
  QTest::keyClick(dlg_->PostcodeEdit(), Qt::Key_Return);
  EXPECT_EQ(dlg_->CityList()->RowCount(), 0);
  EXPECT_EQ(Text(dlg_->CityCountLabel()), u"0");
  EXPECT_TRUE(Text(dlg_->CaptionLabel()).empty());
  EXPECT_EQ(dlg_->Browser().Chosen(), nullptr);
  EXPECT_EQ(dlg_->PostcodeEdit()->selectedText(), QStringLiteral("00000"));
  EXPECT_TRUE(dlg_->PostcodeEdit()->hasFocus());
  Save(QStringLiteral("world_city_postcode_none"));
  QTest::mouseClick(dlg_->ConfirmButton(), Qt::LeftButton);
  EXPECT_FALSE(dlg_->isVisible());
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(owner_->chosen.empty());
}

TEST_F(WorldCityDlgTest, OwnerGoneMeansNothingIsPosted) {
  Open("US");
  ClickCity(0);
  ASSERT_NE(dlg_->Browser().Chosen(), nullptr);
  owner_.reset();
  dlg_->Confirm();  // no receiver: nothing posted, nothing crashes
  EXPECT_FALSE(dlg_->isVisible());
  QCoreApplication::processEvents();
}

TEST_F(WorldCityDlgTest, WithoutALibraryTheListsStayEmpty) {
  CAddressLibrary empty;
  CWorldCityDlg dlg(empty, nullptr, owner_.get());
  dlg.ShowRegion("US");
  EXPECT_EQ(dlg.RegionList()->RowCount(), 0);
  EXPECT_EQ(dlg.CityList()->RowCount(), 0);
  dlg.Confirm();
  QCoreApplication::processEvents();
  EXPECT_TRUE(owner_->chosen.empty());
}

}  // namespace
