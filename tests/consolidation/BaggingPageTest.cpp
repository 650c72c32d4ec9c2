// Page 10, the bagging page, against the local stand-in server: bags made by
// scanning and by Enter in the bag number box, waybills and pieces scanned
// in and out in both number kinds with switch 19 on and off, reference and
// special-field scans, a number list, picks sent with WM_RECORD_PICKED,
// Ctrl+S and Delete, the refusals with their texts and the spoken weights.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/BaggingServices.h"
#include "common/Json.h"
#include "localserver/Database.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "consolidation/BaggingForm.h"
#include "consolidation/BaggingLogic.h"
#include "consolidation/BaggingPage.h"
#include "devices/SoundService.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnding.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "refdata/BagDefaults.h"
#include "server/ServerLink.h"
#include "shell/BrantleClientApp.h"
#include "tests/WaitUntil.h"
#include "tests/consolidation/TypedBagMeasures.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInConfig.h"
#include "tests/server/StandInDatabase.h"
#include "tests/server/StandInServer.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"
#include "ui/ViewHost.h"

namespace localserver {
void LoadSampleBagging(Database& db);  // localserver/SampleBagging.cpp
}

namespace {

namespace fs = std::filesystem;
using testsupport::WaitUntil;

// Plays nothing; each clip ends on the next turn of the event loop.
class SilentOutput : public CSoundOutput {
 public:
  void Play(const SoundClip&, std::function<void()> finished) override {
    QTimer::singleShot(0, std::move(finished));
  }
};

class PageHost : public CViewHost {
 public:
  explicit PageHost(CBrantleClientApp& app) : app_(app) {}
  QSize ScreenSize() const override { return {1280, 800}; }
  CBrantleClientApp* Application() override { return &app_; }
  CServerLink* ServerLink() override { return &app_.Link(); }

 private:
  CBrantleClientApp& app_;
};

std::string Utf8(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

class BaggingPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("brantle-bagging-" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    server_ = std::make_unique<StandInServer>(BRANTLE_BINARY_DIR "/localserver/brantle-server",
                                              root_ / ("server-" + name));
  }
  void TearDown() override {
    page_.reset();
    server_.reset();
  }

  void Start(const std::string& language) {
    ASSERT_TRUE(server_->Ready()) << server_->Log();
    // The desk's samples, unless the stand-in has loaded them itself.
    if (testsupport::CountOnDatabase(server_->Database(),
                                     "SELECT count(*) FROM client_rec WHERE irid=70001") == 0) {
      localserver::Database db(server_->Database());
      db.Exec("BEGIN");
      localserver::LoadSampleBagging(db);
      db.Exec("COMMIT");
    }
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), language));
    folder_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_ / "DATA_SYS");
    testsupport::WriteStandInConfig(folder_, server_->Port(), language, "PC-BAGGING");
    app_.SetProgramFolder(folder_.string() + "/");
    ASSERT_EQ(1, app_.Link().Init(folder_.string() + "/"));
    ASSERT_GT(app_.Link().Login(u"admin", u"admin123", 0), 0);
    ASSERT_TRUE(app_.LoadDictionaries());
    ASSERT_TRUE(app_.LoadServiceKinds());
    app_.LoadBagDefaults();
    ASSERT_TRUE(app_.Link().bagDefaults != nullptr);
    app_.Sounds().SetOutput(std::make_shared<SilentOutput>());
    app_.Sounds().SetObserver([this](std::string_view name) { sounds_.emplace_back(name); });

    page_ = std::make_unique<CBaggingPage>();
    page_->host = &host_;
    WireBaggingPage(*page_);
    page_->CreatePageWindow(nullptr, QSize(1280, 760));
    page_->OnPageCreated();
    form_ = page_->Form();
    ASSERT_NE(nullptr, form_);
    page_->resize(1280, 760);
    page_->show();
  }

  // Types the text into the scan box and presses Enter.
  void Scan(const QString& text) {
    QLineEdit* edit = form_->ScanEdit();
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // The first row of a one-column query (empty without a row).
  std::string Row(const std::string& sql, uint32_t type) {
    const uint32_t types[] = {type};
    std::string reply;
    if (app_.Link().SqlQuery(sql, types, &reply) <= 9) return {};
    std::string_view list = JsonListBody(reply, "List");
    size_t pos = 0;
    std::string_view row;
    if (!JsonNextObject(list, pos, row)) return {};
    return std::string(row);
  }
  std::string TextOf(const std::string& sql) {
    const std::string row = Row(sql, AcsTypeEntry(kSqlCChar, 256));
    return row.empty() ? "<none>" : Utf8(JsonRowIndex(row).GetWString("0", 255));
  }
  int64_t NumberOf(const std::string& sql) {
    const std::string row = Row(sql, AcsTypeEntry(kSqlCSLong));
    return row.empty() ? -1 : JsonRowIndex(row).GetInt("0", -1);
  }
  int64_t Bagged(int irid) {
    return NumberOf("SELECT ixbag FROM brantle.dbo.client_rec WHERE irid=" + std::to_string(irid));
  }

  std::u16string Cell(int row, int column) { return form_->Grid()->CellText(row, column); }
  int Rows() { return form_->Grid()->RowCount(); }
  std::u16string T(int id) { return AppLanguage().Text(id); }
  std::u16string W(const QString& s) { return platform::FromQString(s); }

  bool SoundsAre(const std::vector<std::string>& expected) {
    return WaitUntil([&] { return sounds_ == expected; }, testsupport::kWaitLimit,
                     [] { QCoreApplication::processEvents(); });
  }

  void SaveScreenshot(const QString& name) {
    QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
    const QString path = QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/") + name + ".png";
    QImage image = page_->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(path)) << path.toStdString();
  }

  static inline fs::path root_;
  std::unique_ptr<StandInServer> server_;
  fs::path folder_;
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
  CBrantleClientApp app_;
  PageHost host_{app_};
  std::unique_ptr<CBaggingPage> page_;
  CBaggingDlg* form_ = nullptr;
  std::vector<std::string> sounds_;
};

// The main road: a bag made by scanning its number, waybills and pieces in
// and out in both number kinds with switch 19 on and off, the totals after
// each step and the weight spoken, a reference number written into the
// waybills, a special-field scan, Ctrl+S and Delete.
TEST_F(BaggingPage, ScanBagWaybillsAndPiecesInAndOut) {
  Start("00");
  EXPECT_EQ(1, form_->SettingsLoads());
  EXPECT_EQ(3u, form_->Rules().definitions.size());
  EXPECT_EQ(BagMaskGroup{"RF########"}, form_->ReferenceMasks());
  EXPECT_EQ(500, form_->Checks().weightTolerance);
  EXPECT_TRUE(form_->Checks().balanceCheck);
  EXPECT_TRUE(form_->PerWaybillItems());
  EXPECT_TRUE(form_->Editable());
  EXPECT_EQ(T(360003), W(form_->StatusLabel()->text()));

  // A reference number before any bag is open.
  Scan("rf12345678");
  EXPECT_EQ("RF12345678", form_->ReferenceEdit()->text().toStdString());
  EXPECT_EQ(0u, boxes_.Count());

  Scan("BC00000099");
  ASSERT_GT(form_->BagId(), 0) << Utf8(boxes_.LastText());
  const int32_t bag = form_->BagId();
  EXPECT_EQ("BC00000099", form_->NumberEdit()->text().toStdString());
  EXPECT_EQ("PEK", form_->FromAirportEdit()->text().toStdString());
  EXPECT_TRUE(form_->ShareButton(1)->isChecked());
  EXPECT_EQ(T(360001).replace(T(360001).find(u"%1"), 2, WideFromGbk(std::to_string(bag))),
            W(form_->StatusLabel()->text()));
  EXPECT_EQ(1, NumberOf("SELECT nshare FROM brantle.dbo.client_rec_xbag WHERE ixid=" + std::to_string(bag)));

  // Per-waybill items by transfer number.
  Scan("SV70000001");
  ASSERT_EQ(1, Rows()) << Utf8(boxes_.LastText());
  EXPECT_EQ(u"SV70000001", Cell(0, 1));
  EXPECT_EQ(u"40*30*20", Cell(0, 9));
  EXPECT_EQ(u"第一行", Cell(0, 21));
  EXPECT_EQ(u"2024-05-06", Cell(0, 19));
  EXPECT_EQ("RF12345678", TextOf("SELECT crno FROM brantle.dbo.client_rec WHERE irid=70001"));
  Scan("SV70000002");
  ASSERT_EQ(2, Rows()) << Utf8(boxes_.LastText());
  EXPECT_TRUE(SoundsAre({"2", ".", "5"}));
  Scan("SV70000003");
  ASSERT_EQ(5, Rows()) << Utf8(boxes_.LastText());
  EXPECT_TRUE(SoundsAre({"2", ".", "5", "7"}));
  EXPECT_EQ(u"PC70000003-1", Cell(2, 1));
  EXPECT_EQ(u"1", Cell(2, 4));
  EXPECT_EQ(u"3", Cell(2, 5));
  EXPECT_EQ(u"9.000", Cell(2, 6));
  EXPECT_EQ(u"5.000", Cell(2, 7));  // 60,000 cm3 at the program's 12 cm3 a gram
  EXPECT_EQ(u"2.000", Cell(2, 8));
  EXPECT_EQ(u"50*40*30", Cell(2, 9));
  EXPECT_EQ(u"手机", Cell(2, 15));
  EXPECT_EQ(u"30.00", Cell(2, 17));
  EXPECT_EQ(u"3", Cell(4, 4));
  EXPECT_EQ(3, Bagged(70003));
  EXPECT_EQ(u"快件列表：5 件，计费重 17.000 kg，申报价值 140.00", W(form_->ItemsHeader()->text()));
  EXPECT_EQ(u"泡重+实重：7.000+7.000=14.000，实重合计 14.000，运单重合计 16.500",
            W(form_->WeightLine()->text()));
  EXPECT_EQ(0u, boxes_.Count()) << Utf8(boxes_.LastText());
  SaveScreenshot("bagging_page_zh");

  // Out by waybill number: every row of that waybill goes, the rest is numbered again.
  QTest::mouseClick(form_->ScanCaption(), Qt::LeftButton);
  ASSERT_EQ(1, form_->ScanNumberKind());
  form_->ScanModeBox()->setCurrentIndex(1);
  boxes_.Clear();
  boxes_.QueueAnswer(platform::kIdYes);
  Scan("BC-70000003");
  ASSERT_EQ(2, Rows()) << Utf8(boxes_.LastText());
  // The question names the waybill and its three rows that leave.
  ASSERT_EQ(1u, boxes_.Count());
  EXPECT_EQ(u"确定要从袋中取出运单 BC-70000003 的全部 3 行吗？", boxes_.LastText());
  EXPECT_EQ(u"2", Cell(1, 0));
  EXPECT_EQ(0, Bagged(70003));
  EXPECT_EQ(u"快件列表：2 件，计费重 7.500 kg，申报价值 50.00", W(form_->ItemsHeader()->text()));
  // A number not in the grid does nothing at all in remove mode.
  boxes_.Clear();
  Scan("BC-70000009");
  EXPECT_EQ(0u, boxes_.Count());
  EXPECT_EQ(2, Rows());

  // Switch 19 off: one piece a scan, by waybill number and by transfer number.
  app_.Link().bagDefaults->switch19 = 0;
  form_->ScanModeBox()->setCurrentIndex(0);
  Scan("BC-70000004");
  Scan("BC-70000004");
  ASSERT_EQ(4, Rows()) << Utf8(boxes_.LastText());
  EXPECT_EQ(u"-", Cell(2, 1));
  EXPECT_EQ(u"1", Cell(2, 4));
  EXPECT_EQ(u"2", Cell(3, 4));
  EXPECT_EQ(u"2.000", Cell(3, 7));
  EXPECT_EQ(2, Bagged(70004));
  QTest::mouseClick(form_->ScanCaption(), Qt::LeftButton);
  ASSERT_EQ(0, form_->ScanNumberKind());
  Scan("SV70000003");  // the first piece not yet bagged
  ASSERT_EQ(5, Rows()) << Utf8(boxes_.LastText());
  EXPECT_EQ(u"PC70000003-1", Cell(4, 1));
  EXPECT_EQ(u"1", Cell(4, 4));
  EXPECT_EQ(1, Bagged(70003));

  // Everything out again, one row at a time: the totals end at zero.
  form_->ScanModeBox()->setCurrentIndex(1);
  for (const char* number : {"SV70000004", "SV70000001", "SV70000002", "SV70000004", "SV70000003"}) {
    SCOPED_TRACE(number);
    const int before = Rows();
    boxes_.QueueAnswer(platform::kIdYes);
    Scan(number);
    ASSERT_EQ(before - 1, Rows()) << Utf8(boxes_.LastText());
  }
  const bagging::BagTotals& t = form_->Totals();
  EXPECT_EQ(0.0, t.chargeable);
  EXPECT_EQ(0.0, t.volumetricPart);
  EXPECT_EQ(0.0, t.actualPart);
  EXPECT_EQ(0.0, t.actual);
  EXPECT_EQ(0.0, t.waybillShare);
  EXPECT_EQ(0.0, t.declared);
  EXPECT_EQ(u"泡重+实重：0.000+0.000=0.000，实重合计 0.000，运单重合计 0.000", W(form_->WeightLine()->text()));
  for (int irid : {70001, 70002, 70003, 70004}) EXPECT_EQ(0, Bagged(irid)) << irid;

  // Special fields: chno and cby1 on the server and in the form; the scan
  // box keeps the text, selected, with the focus.
  form_->ScanModeBox()->setCurrentIndex(0);
  Scan("SK123456");
  EXPECT_EQ(u"SK123456", W(form_->ScanEdit()->text()));
  EXPECT_EQ(u"SK123456", W(form_->ScanEdit()->selectedText()));
  EXPECT_EQ(form_->ScanEdit(), QApplication::focusWidget());
  Scan("P1000001");
  EXPECT_EQ(u"P1000001", W(form_->ScanEdit()->selectedText()));
  EXPECT_EQ("SK123456", form_->SpecialEdit()->text().toStdString());
  EXPECT_EQ("P1000001", form_->SpareEdit(0)->text().toStdString());
  EXPECT_EQ("SK123456", TextOf("SELECT chno FROM brantle.dbo.client_rec_xbag WHERE ixid=" + std::to_string(bag)));
  EXPECT_EQ("P1000001", TextOf("SELECT cby1 FROM brantle.dbo.client_rec_xbag WHERE ixid=" + std::to_string(bag)));

  // Ctrl+S saves the header and clears the form.
  form_->WeightEdit()->setFocus();
  form_->WeightEdit()->setText("3.25");
  QTest::keyClick(form_->WeightEdit(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(0, form_->BagId()) << Utf8(boxes_.LastText());
  EXPECT_EQ(bag, form_->LastSavedId());
  EXPECT_EQ("3.25", TextOf("SELECT fweight FROM brantle.dbo.client_rec_xbag WHERE ixid=" + std::to_string(bag)));

  // Delete asks; No keeps the bag, Yes deletes it.
  page_->OnQuickListOpen(static_cast<quintptr>(bag), 0);
  ASSERT_EQ(bag, form_->BagId());
  boxes_.Clear();
  boxes_.QueueAnswer(platform::kIdNo);
  QTest::keyClick(form_->ScanEdit(), Qt::Key_Delete);
  EXPECT_EQ(T(20011), boxes_.LastText());
  EXPECT_EQ(bag, form_->BagId());
  boxes_.QueueAnswer(platform::kIdYes);
  QTest::keyClick(form_->ScanEdit(), Qt::Key_Delete);
  EXPECT_EQ(0, form_->BagId());
  EXPECT_EQ(0, NumberOf("SELECT count(*) FROM brantle.dbo.client_rec_xbag WHERE ixid=" + std::to_string(bag)));
}

// Enter in the bag number box makes a bag of the definition the number
// fits (here the whole-number mask of a shared bag); a number list adds
// its waybills without messages.
TEST_F(BaggingPage, EnterInTheNumberBoxAndANumberList) {
  Start("00");
  form_->NumberEdit()->setFocus();
  QTest::keyClicks(form_->NumberEdit(), "70123456BC45");  // 12 characters: no definition
  QTest::keyClick(form_->NumberEdit(), Qt::Key_Return);
  EXPECT_EQ(0, form_->BagId());
  form_->NumberEdit()->clear();
  QTest::keyClicks(form_->NumberEdit(), "701234bc45");
  QTest::keyClick(form_->NumberEdit(), Qt::Key_Return);
  ASSERT_GT(form_->BagId(), 0) << Utf8(boxes_.LastText());
  EXPECT_EQ("701234BC45", form_->NumberEdit()->text().toStdString());
  EXPECT_EQ("SK000001", form_->SpecialEdit()->text().toStdString());
  EXPECT_TRUE(form_->ShareButton(2)->isChecked());
  EXPECT_TRUE(form_->ScanEdit()->hasFocus());

  const fs::path list = folder_ / "numbers.txt";
  std::ofstream(list, std::ios::binary) << "BC-70000014\r\nBC-70000015\r\nBC-70000006\r\n";
  app_.hooks.chooseFile = [&list](const std::u16string&, const std::u16string&, std::u16string& path) {
    path = list.u16string();
    return true;
  };
  app_.hooks.readClipboardText = nullptr;
  form_->AddByNumberList(true);
  // Two waybills go in (70015 with its two pieces); the one-character
  // address is refused with its message even in a list.
  ASSERT_EQ(3, Rows()) << Utf8(boxes_.LastText());
  EXPECT_EQ(T(390020), boxes_.LastText());
  EXPECT_EQ(form_->Grid()->GetRowId(0), 70014);
  EXPECT_TRUE(sounds_ == std::vector<std::string>{"fail.wav"});
}

// Every refusal of the scans: its text, the failure sound, grid and totals
// unchanged; the weight warning asks with 5 and Yes sends the same call
// again; the first waybill of a bag with a check column fixes its memo.
TEST_F(BaggingPage, RefusalsKeepGridAndTotals) {
  Start("00");
  // No bag open.
  Scan("SV70000001");
  EXPECT_EQ(T(360061), boxes_.LastText());
  EXPECT_EQ(std::vector<std::string>{"fail.wav"}, sounds_);

  ASSERT_TRUE(form_->LoadBag(70001));
  ASSERT_TRUE(form_->Editable());
  Scan("SV70000002");
  ASSERT_EQ(1, Rows()) << Utf8(boxes_.LastText());
  ASSERT_TRUE(SoundsAre({"fail.wav", "2", ".", "5"}));
  const std::u16string header = W(form_->ItemsHeader()->text());
  const std::u16string weights = W(form_->WeightLine()->text());

  struct Refusal {
    const char* scan;
    std::u16string text;
  } refusals[] = {
      {"SV79999999", T(20024)},                 // no such waybill
      {"SV70000006", T(390020)},                // one-character address
      {"SV70000005", T(360073)},                // on a master air waybill
      {"SV70000010", T(360076)},                // on hold
      {"SV7000-SHARED", T(360074)},             // two waybills share it
      {"SV70000002", T(360070)},                // already in the bag
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.scan);
    sounds_.clear();
    boxes_.Clear();
    Scan(r.scan);
    EXPECT_EQ(r.text, boxes_.LastText());
    EXPECT_EQ(1u, boxes_.Count());
    EXPECT_EQ(std::vector<std::string>{"fail.wav"}, sounds_);
    EXPECT_EQ(1, Rows());
    EXPECT_EQ(header, W(form_->ItemsHeader()->text()));
    EXPECT_EQ(weights, W(form_->WeightLine()->text()));
  }
  // The refused control code: the check's own message and the fail sound.
  sounds_.clear();
  boxes_.Clear();
  Scan("SV70000007");
  EXPECT_EQ(1u, boxes_.Count());
  EXPECT_EQ(std::vector<std::string>{"fail.wav"}, sounds_);
  EXPECT_EQ(1, Rows());

  // The weight warning: No sends nothing more, Yes sends the identical call.
  sounds_.clear();
  boxes_.Clear();
  boxes_.QueueAnswer(platform::kIdNo);
  Scan("SV70000008");
  std::u16string question = T(360068);
  question.replace(question.find(u"%1"), 2, u"5");
  EXPECT_EQ(question, boxes_.LastText());
  EXPECT_EQ(1, Rows());
  EXPECT_EQ(0, Bagged(70008));
  const std::string warned = form_->LastSql();
  boxes_.QueueAnswer(platform::kIdYes);
  Scan("SV70000008");
  ASSERT_EQ(2, Rows()) << Utf8(boxes_.LastText());
  EXPECT_EQ(1, Bagged(70008));
  EXPECT_EQ(warned.substr(0, 40), std::string("{?=CALL brantle.dbo.cp_client_rec_xbag_itemm_add_no(").substr(0, 40));

  // A piece position beyond the waybill's pieces, sent by a picker: the
  // pick is refused (0) and the sender keeps its row.
  app_.Link().bagDefaults->switch19 = 0;
  boxes_.Clear();
  const qintptr refused = platform::SendPrivateMessage(form_, WM_RECORD_PICKED, 70001, 5 + 10000 * 2);
  EXPECT_EQ(0, refused);
  EXPECT_EQ(T(360075), boxes_.LastText());
  // A pick that goes in answers 1.
  const qintptr taken = platform::SendPrivateMessage(form_, WM_RECORD_PICKED, 70004, 2 + 10000 * 7);
  EXPECT_EQ(1, taken);
  EXPECT_EQ(3, Rows());
  EXPECT_EQ(u"2", Cell(2, 4));
  // The same piece again: in already, refused.
  EXPECT_EQ(0, platform::SendPrivateMessage(form_, WM_RECORD_PICKED, 70004, 2 + 10000 * 7));

  // Check column 2: the first waybill fixes the memo, another destination is refused.
  ASSERT_TRUE(form_->LoadBag(70007));
  app_.Link().bagDefaults->switch19 = 1;
  Scan("SV70000001");
  ASSERT_EQ(1, Rows()) << Utf8(boxes_.LastText());
  EXPECT_EQ("JFK", form_->MemoEdit()->toPlainText().toStdString());
  EXPECT_EQ("JFK", TextOf("SELECT cmemo FROM brantle.dbo.client_rec_xbag WHERE ixid=70007"));
  boxes_.Clear();
  Scan("SV70000009");
  std::u16string mismatch = T(360091);
  mismatch.replace(mismatch.find(u"%1"), 2, u"目的地");
  mismatch.replace(mismatch.find(u"%2"), 2, u"LAX");
  EXPECT_EQ(mismatch, boxes_.LastText());
  EXPECT_EQ(1, Rows());

  // The bag is sealed behind the form's back: the server refuses.
  ASSERT_GT(app_.Link().SqlExecute("UPDATE brantle.dbo.client_rec_xbag SET nstate=1 WHERE ixid=70007", {}), 0);
  boxes_.Clear();
  Scan("SV70000014");
  EXPECT_EQ(T(360072), boxes_.LastText());
  EXPECT_EQ(1, Rows());

  // The balance warning once the customer's unpaid total is above its credit.
  ASSERT_TRUE(testsupport::ExecOnDatabase(server_->Database(), "UPDATE client_arc SET fcredit=1 WHERE icid=1"));
  ASSERT_EQ(1, testsupport::CountOnDatabase(server_->Database(),
                               "SELECT count(*) FROM client_arc WHERE icid=1 AND fpay0+fpay1+fpay2>1"));
  ASSERT_TRUE(form_->LoadBag(70001));
  boxes_.Clear();
  boxes_.QueueAnswer(platform::kIdNo);
  Scan("SV70000013");
  question = T(360068);
  question.replace(question.find(u"%1"), 2, u"6");
  EXPECT_EQ(question, boxes_.LastText());
  EXPECT_EQ(0, Bagged(70013));
}

// The header refusals of saving and deleting; a negative dimension is
// refused before anything is sent.
TEST_F(BaggingPage, SaveAndDeleteRefusals) {
  Start("00");
  struct Case {
    const char* number;
    const char* length;
    std::u16string text;
    bool sent;
  } cases[] = {
      {"  ", "0", T(360064), false},
      {"BC1,2", "0", T(360065), false},
      {"BC00000001", "0", T(360066), true},  // the number of another bag
      {"BC00000098", "-1", T(bagging::kNegativeDimensionText), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    form_->ClearForm();
    boxes_.Clear();
    const std::string before = form_->LastSql();
    form_->NumberEdit()->setText(c.number);
    form_->LengthEdit()->setText(c.length);
    EXPECT_EQ(0, form_->SaveBag());
    EXPECT_EQ(c.text, boxes_.LastText());
    EXPECT_EQ(c.sent, form_->LastSql() != before);
  }
  EXPECT_NE(T(bagging::kNegativeDimensionText), u"???");
  // A bag with items is not deleted.
  ASSERT_TRUE(form_->LoadBag(70004 - 3));  // the administrator's open bag
  Scan("SV70000002");
  ASSERT_EQ(1, Rows());
  boxes_.Clear();
  boxes_.QueueAnswer(platform::kIdYes);
  EXPECT_EQ(0, form_->DeleteBag());
  EXPECT_EQ(T(360063), boxes_.LastText());
}

// A typed bag weight or dimension that is not a number is refused with
// the box named and focused, never saved as 0 (kTypedMeasureCases); Ctrl+S
// in the weight box.
TEST_F(BaggingPage, TypedWeightsAndDimensionsAreNumbersOrRefused) {
  Start("00");
  for (const TypedMeasureCase& c : kTypedMeasureCases) {
    SCOPED_TRACE(Utf8(std::u16string(c.weight) + u" / " + c.length));
    {
      localserver::Database db(server_->Database());
      db.Exec("UPDATE client_rec_xbag SET fweight=3.25,il=1 WHERE ixid=70001");
    }
    ASSERT_TRUE(form_->LoadBag(70001));
    form_->WeightEdit()->setText(QString::fromStdU16String(c.weight));
    form_->LengthEdit()->setText(QString::fromStdU16String(c.length));
    boxes_.Clear();
    const std::string before = form_->LastSql();
    form_->WeightEdit()->setFocus();
    QTest::keyClick(form_->WeightEdit(), Qt::Key_S, Qt::ControlModifier);
    const int64_t grams = testsupport::CountOnDatabase(
        server_->Database(), "SELECT CAST(round(fweight*1000) AS INTEGER) FROM client_rec_xbag WHERE ixid=70001");
    const int64_t length = testsupport::CountOnDatabase(server_->Database(),
                                                        "SELECT il FROM client_rec_xbag WHERE ixid=70001");
    if (c.message != nullptr) {
      ASSERT_EQ(1u, boxes_.Count());
      EXPECT_EQ(c.message, boxes_.LastText());
      EXPECT_EQ(before, form_->LastSql());
      EXPECT_EQ(70001, form_->BagId());
      EXPECT_EQ(c.onLength ? form_->LengthEdit() : form_->WeightEdit(), page_->focusWidget());
      EXPECT_EQ(3250, grams);
      EXPECT_EQ(1, length);
    } else {
      EXPECT_EQ(0u, boxes_.Count()) << Utf8(boxes_.LastText());
      EXPECT_EQ(0, form_->BagId());
      EXPECT_EQ(c.grams, grams);
      EXPECT_EQ(QString::fromStdU16String(c.length).trimmed().toInt(), length);
    }
  }
}

// A stand-in that puts two rows in a reply: a loaded bag shows every item,
// page by page, with its totals; the rows of a reply's last waybill are
// asked for again with the next page, so no waybill comes in part.
TEST_F(BaggingPage, ItemsReadPageByPage) {
  server_ = std::make_unique<StandInServer>(BRANTLE_BINARY_DIR "/localserver/brantle-server",
                                            root_ / "server-paged", std::vector<std::string>{"--page-rows", "2"});
  Start("01");
  ASSERT_TRUE(form_->LoadBag(70001));
  Scan("SV70000001");
  Scan("SV70000002");
  Scan("SV70000009");
  ASSERT_EQ(3, Rows()) << Utf8(boxes_.LastText());
  const bagging::BagTotals scanned = form_->Totals();
  boxes_.Clear();
  ASSERT_TRUE(form_->LoadBag(70001));
  EXPECT_EQ(0u, boxes_.Count()) << Utf8(boxes_.LastText());
  ASSERT_EQ(3, Rows());
  EXPECT_EQ(u"BC-70000001", Cell(0, 2));
  EXPECT_EQ(u"BC-70000002", Cell(1, 2));
  EXPECT_EQ(u"BC-70000009", Cell(2, 2));
  EXPECT_DOUBLE_EQ(scanned.actual, form_->Totals().actual);
  EXPECT_TRUE(form_->LastSql().ends_with("AND a.irid>70001 ORDER BY a.irid,b.wpos")) << form_->LastSql();
}

// The weight caption takes the items' weight only from a list read whole.
// A stand-in that ends its replies inside a waybill's rows (two rows to a
// reply) cuts the bag's list before the three pieces of its last waybill:
// the weight box keeps the bag's stored weight, and the save sends that.
// With the last waybill out the list comes whole and the caption takes the
// items' actual weight.
TEST_F(BaggingPage, WeightCaptionTakesOnlyAWholeItemList) {
  server_ = std::make_unique<StandInServer>(
      BRANTLE_BINARY_DIR "/localserver/brantle-server", root_ / "server-caption",
      std::vector<std::string>{"--page-rows", "2", "--record-cut-bytes", "0"});
  Start("01");
  ASSERT_TRUE(testsupport::ExecOnDatabase(
      server_->Database(),
      "INSERT INTO client_rec_xbag_item(ixid,irid,wpos,cinput,ddate) VALUES "
      "(70001,70001,1,'a','2024-05-06 11:00:00'),(70001,70002,1,'a','2024-05-06 11:01:00'),"
      "(70001,70003,1,'a','2024-05-06 11:02:00'),(70001,70003,2,'a','2024-05-06 11:02:00'),"
      "(70001,70003,3,'a','2024-05-06 11:02:00');"
      "UPDATE client_rec_xbag SET fweight=14 WHERE ixid=70001;"));
  ASSERT_TRUE(form_->LoadBag(70001));
  EXPECT_EQ(bagging::IncompleteListText(2), boxes_.LastText());
  ASSERT_EQ(2, Rows());
  EXPECT_FALSE(form_->ItemsWhole());
  EXPECT_DOUBLE_EQ(7.5, form_->Totals().actual);
  EXPECT_EQ("14.000", form_->WeightEdit()->text().toStdString());
  QTest::mouseClick(form_->WeightCaption(), Qt::LeftButton);
  EXPECT_EQ("14.000", form_->WeightEdit()->text().toStdString());
  SaveScreenshot("bagging_weight_caption_cut_en");
  // Nor do its labels, whose piece count is the list's.
  int printed = 0;
  form_->printLabels = [&printed](CBaggingDlg&) { return ++printed; };
  boxes_.Clear();
  EXPECT_EQ(0, form_->PrintBagLabels());
  EXPECT_EQ(0, printed);
  EXPECT_EQ(bagging::IncompleteListText(2), boxes_.LastText());
  ASSERT_EQ(1, form_->SaveBag()) << Utf8(boxes_.LastText());
  EXPECT_EQ(14000, NumberOf("SELECT CAST(round(fweight*1000) AS INTEGER) FROM brantle.dbo.client_rec_xbag "
                            "WHERE ixid=70001"));

  ASSERT_TRUE(testsupport::ExecOnDatabase(server_->Database(),
                                          "DELETE FROM client_rec_xbag_item WHERE ixid=70001 AND irid=70003"));
  boxes_.Clear();
  ASSERT_TRUE(form_->LoadBag(70001));
  EXPECT_EQ(0u, boxes_.Count()) << Utf8(boxes_.LastText());
  EXPECT_TRUE(form_->ItemsWhole());
  QTest::mouseClick(form_->WeightCaption(), Qt::LeftButton);
  EXPECT_EQ("7.500", form_->WeightEdit()->text().toStdString());
  EXPECT_EQ(1, form_->PrintBagLabels());
  EXPECT_EQ(1, printed);
}

// A number list (↓.№) whose waybills the server sends one to a reply: every
// waybill of the list is asked for page by page and goes into the bag.
TEST_F(BaggingPage, NumberListReadPageByPage) {
  server_ = std::make_unique<StandInServer>(BRANTLE_BINARY_DIR "/localserver/brantle-server",
                                            root_ / "server-number-list",
                                            std::vector<std::string>{"--page-rows", "1"});
  Start("01");
  ASSERT_TRUE(form_->LoadBag(70001));
  boxes_.Clear();
  form_->AddNumbers({u"BC-70000001", u"BC-70000002", u"BC-70000009"}, true);
  EXPECT_EQ(0u, boxes_.Count()) << Utf8(boxes_.LastText());
  ASSERT_EQ(3, Rows());
  EXPECT_EQ(u"BC-70000001", Cell(0, 2));
  EXPECT_EQ(u"BC-70000002", Cell(1, 2));
  EXPECT_EQ(u"BC-70000009", Cell(2, 2));
  EXPECT_TRUE(form_->ItemsWhole());
}

// A number list of three waybills read two to a page from a server that
// answers one page with a count and no list (the second: one row counted,
// the end said; the first: two rows counted, more said to remain): the
// page is cut, so nothing of the list goes into the bag, and the operator
// is told how many rows were read.
TEST_F(BaggingPage, ANumberListPageWithoutItsListBagsNothing) {
  struct Case {
    const char* page;  // the text of the page answered without its list
    size_t read;       // the rows read before it
  };
  const Case cases[] = {{"') AND a.irid>70002 ", 2}, {"') AND a.irid>0 ", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    page_.reset();
    server_ = std::make_unique<StandInServer>(
        BRANTLE_BINARY_DIR "/localserver/brantle-server", root_ / ("server-number-list-cut-" + std::to_string(c.read)),
        std::vector<std::string>{"--page-rows", "2", "--list-less-for", c.page});
    Start("01");
    ASSERT_TRUE(form_->LoadBag(70001));
    const int rows = Rows();
    boxes_.Clear();
    form_->AddNumbers({u"BC-70000001", u"BC-70000002", u"BC-70000009"}, true);
    EXPECT_EQ(1u, boxes_.Count()) << Utf8(boxes_.LastText());
    EXPECT_EQ(bagging::IncompleteListText(c.read), boxes_.LastText());
    EXPECT_EQ(rows, Rows());
    for (int irid : {70001, 70002, 70009}) EXPECT_EQ(0, Bagged(irid)) << irid;
    EXPECT_EQ(0, NumberOf("SELECT count(*) FROM brantle.dbo.client_rec_xbag_item WHERE ixid=70001 AND irid IN "
                          "(70001,70002,70009)"));
    SaveScreenshot(QStringLiteral("bagging_number_list_cut_%1").arg(c.read));
  }
}

// The lock's close answer comes over the weight warning of the first
// waybill of a number list, with two waybills left after it, each with a
// warning of its own: the close answer says No to the first (the main
// frame ends the question so and marks the program as ending), and nothing
// more goes into the bag; no later warning is answered by nobody.  The
// waybill bagged before stays.
TEST_F(BaggingPage, TheCloseAnswerOverANumberListAddsNothingMore) {
  Start("01");
  ASSERT_TRUE(testsupport::ExecOnDatabase(
      server_->Database(), "UPDATE client_rec SET fweights=fweight+2 WHERE irid IN (70009,70014)"));
  ASSERT_TRUE(form_->LoadBag(70001));
  Scan("SV70000001");
  ASSERT_EQ(1, Rows()) << Utf8(boxes_.LastText());

  // The questions as the program's window would get them: the first one
  // is where the lock comes up and the close answer is given.
  class CloseAnswerOverTheFirstQuestion : public platform::RecordingMessageBoxService {
   public:
    int Show(std::u16string_view text, std::u16string_view caption, unsigned flags) override {
      const int answer = RecordingMessageBoxService::Show(text, caption, flags);
      if (platform::ProgramEnding()) return answer;
      platform::SetProgramEnding(true);
      return platform::kIdNo;
    }
  } questions;
  platform::ScopedMessageBoxService scope(&questions);
  struct EndingCleared {
    ~EndingCleared() { platform::SetProgramEnding(false); }
  } cleared;
  form_->AddNumbers({u"BC-70000008", u"BC-70000009", u"BC-70000014"}, true);
  std::u16string warning = T(360068);
  warning.replace(warning.find(u"%1"), 2, u"5");
  ASSERT_EQ(1u, questions.Count()) << Utf8(questions.LastText());
  EXPECT_EQ(warning, questions.LastText());
  EXPECT_EQ(1, Rows());
  EXPECT_EQ(70001, form_->Grid()->GetRowId(0));
  for (int irid : {70008, 70009, 70014}) EXPECT_EQ(0, Bagged(irid)) << irid;
  EXPECT_NE(0, Bagged(70001));
  EXPECT_EQ(1, NumberOf("SELECT count(*) FROM brantle.dbo.client_rec_xbag_item WHERE ixid=70001"));
}

// A waybill's rows read back after its add that stop short (two rows to a
// reply, three pieces) are not taken as the waybill: the bag is read again,
// which here cannot come whole either, and both are said; the weight
// caption then leaves the weight box alone.
TEST_F(BaggingPage, ItemReadBackCutShortIsNotTaken) {
  server_ = std::make_unique<StandInServer>(
      BRANTLE_BINARY_DIR "/localserver/brantle-server", root_ / "server-read-back",
      std::vector<std::string>{"--page-rows", "2", "--record-cut-bytes", "0"});
  Start("01");
  app_.Link().bagDefaults->switch19 = 1;
  ASSERT_TRUE(form_->LoadBag(70001));
  ASSERT_TRUE(form_->ItemsWhole());
  boxes_.Clear();
  Scan("SV70000003");
  EXPECT_EQ(3, Bagged(70003));
  ASSERT_EQ(2u, boxes_.Count());
  EXPECT_EQ(bagging::IncompleteListText(0), boxes_.Messages().front().text);
  std::u16string said = T(716401);
  said.replace(said.find(u"%1"), 2, u"SV70000003");
  EXPECT_EQ(said, boxes_.LastText());
  EXPECT_EQ(0, Rows());
  EXPECT_FALSE(form_->ItemsWhole());
  QTest::mouseClick(form_->WeightCaption(), Qt::LeftButton);
  EXPECT_EQ("0.000", form_->WeightEdit()->text().toStdString());
}

// A waybill the bag does not take leaves the bag's memo as it was, on the
// server and in the form: one the add procedure refuses (it lies in a
// sealed bag already) and one whose weight warning the operator answers
// No.  The first waybill the procedure takes, to another destination,
// fixes the memo.
TEST_F(BaggingPage, OnlyAnAcceptedWaybillFixesTheMemo) {
  Start("00");
  app_.Link().bagDefaults->switch19 = 1;
  std::u16string question = T(360068);
  question.replace(question.find(u"%1"), 2, u"5");
  const struct {
    const char* scan;  // both to JFK
    std::u16string message;
    int answer;
  } refusals[] = {{"SV70000017", T(360070), 0}, {"SV70000008", question, platform::kIdNo}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.scan);
    ASSERT_TRUE(form_->LoadBag(70007));
    boxes_.Clear();
    if (r.answer != 0) boxes_.QueueAnswer(r.answer);
    Scan(r.scan);
    EXPECT_EQ(r.message, boxes_.LastText());
    EXPECT_EQ(0, Rows());
    EXPECT_EQ("", form_->MemoEdit()->toPlainText().toStdString());
    EXPECT_EQ("", TextOf("SELECT cmemo FROM brantle.dbo.client_rec_xbag WHERE ixid=70007"));
  }
  boxes_.Clear();
  Scan("SV70000009");
  ASSERT_EQ(1, Rows()) << Utf8(boxes_.LastText());
  EXPECT_EQ(0u, boxes_.Count()) << Utf8(boxes_.LastText());
  EXPECT_EQ("LAX", form_->MemoEdit()->toPlainText().toStdString());
  EXPECT_EQ("LAX", TextOf("SELECT cmemo FROM brantle.dbo.client_rec_xbag WHERE ixid=70007"));
  SaveScreenshot("bagging_memo_fixed_by_accepted_zh");
}

// A stand-in that holds every query's reply back: a scan by waybill
// number (whose prompts are asked for on the way) never stops the window's
// event loop for as long as a reply takes.  A wait that blocks the loop
// stops it for a whole reply at least; a loop that turns has gaps of a few
// milliseconds, so the bound, a whole reply, holds on a busy machine too.
TEST_F(BaggingPage, ScanKeepsTheWindowWorkingWhileTheServerWaits) {
  constexpr int kDelayMs = 1000;
  server_ = std::make_unique<StandInServer>(
      BRANTLE_BINARY_DIR "/localserver/brantle-server", root_ / "server-slow",
      std::vector<std::string>{"--reply-delay-ms", std::to_string(kDelayMs), "--reply-delay-for", "sSqlQuery"});
  Start("01");
  ASSERT_TRUE(form_->LoadBag(70001));
  QTest::mouseClick(form_->ScanCaption(), Qt::LeftButton);  // waybill numbers
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  clock.start();
  tick.start();
  Scan("BC-70000001");
  tick.stop();
  ASSERT_EQ(1, Rows()) << Utf8(boxes_.LastText());
  EXPECT_GE(clock.elapsed(), 3 * kDelayMs);  // the replies were held back
  EXPECT_LT(std::max(longest, clock.elapsed() - last), kDelayMs);
}

// An item the server stored but whose row could not be read back (here a
// trigger moves it to another piece position): the operator is told which
// waybill, and the bag is read again so grid, totals and count are the
// server's.
TEST_F(BaggingPage, ItemStoredButNotReadBackIsSaidAndTheBagReloaded) {
  Start("01");
  app_.Link().bagDefaults->switch19 = 0;
  ASSERT_TRUE(form_->LoadBag(70001));
  {
    localserver::Database db(server_->Database());
    db.Exec("CREATE TRIGGER shift_item AFTER INSERT ON client_rec_xbag_item WHEN NEW.irid=70002 "
            "BEGIN UPDATE client_rec_xbag_item SET wpos=NEW.wpos+100 WHERE rowid=NEW.rowid; END");
  }
  Scan("SV70000001");
  ASSERT_EQ(1, Rows()) << Utf8(boxes_.LastText());
  boxes_.Clear();
  Scan("SV70000002");
  ASSERT_EQ(1u, boxes_.Count());
  EXPECT_EQ(AppLanguage().TextWithString(716401, u"BC-70000002"), boxes_.LastText());
  EXPECT_EQ(70001, form_->BagId());
  ASSERT_EQ(2, Rows());
  EXPECT_EQ(u"BC-70000002", Cell(1, 2));
  EXPECT_EQ(form_->ItemsHeader()->text(), platform::ToQString(bagging::ItemTotalsText(2, form_->Totals())));
  EXPECT_EQ(u"", W(form_->ScanEdit()->text()));
}

// The same, and reading the bag again fails too (a trigger moves the bag
// away under its id): the operator is told that the reload failed, not that
// there is no such bag, and the form keeps the bag as it was.
TEST_F(BaggingPage, ItemNotReadBackAndBagNotReloadedIsSaid) {
  Start("01");
  app_.Link().bagDefaults->switch19 = 0;
  ASSERT_TRUE(form_->LoadBag(70001));
  {
    localserver::Database db(server_->Database());
    db.Exec("CREATE TRIGGER shift_item AFTER INSERT ON client_rec_xbag_item WHEN NEW.irid=70002 "
            "BEGIN UPDATE client_rec_xbag_item SET wpos=NEW.wpos+100 WHERE rowid=NEW.rowid; "
            "UPDATE client_rec_xbag SET ixid=ixid+900000 WHERE ixid=NEW.ixid; END");
  }
  Scan("SV70000001");
  ASSERT_EQ(1, Rows()) << Utf8(boxes_.LastText());
  boxes_.Clear();
  Scan("SV70000002");
  ASSERT_EQ(1u, boxes_.Count());
  EXPECT_EQ(AppLanguage().TextWithString(721003, u"SV70000002"), boxes_.LastText());
  EXPECT_EQ(70001, form_->BagId());
  EXPECT_EQ(1, Rows());
}

// English captions on an open bag after scans, a read-only loaded bag and
// a bag at state 3 whose items come from client_rec_xbag_item_u.
TEST_F(BaggingPage, ReadOnlyBagsAndEnglishScreens) {
  Start("01");
  ASSERT_TRUE(form_->LoadBag(70001));
  Scan("SV70000001");
  Scan("SV70000003");
  ASSERT_EQ(4, Rows()) << Utf8(boxes_.LastText());
  SaveScreenshot("bagging_page_en");

  ASSERT_TRUE(form_->LoadBag(70005));
  EXPECT_FALSE(form_->Editable());
  EXPECT_FALSE(form_->Deletable());
  EXPECT_FALSE(form_->GoButton()->isEnabled());
  EXPECT_TRUE(form_->NumberEdit()->isReadOnly());
  EXPECT_FALSE(page_->saveEnabled);
  EXPECT_FALSE(page_->deleteEnabled);
  std::u16string status = T(360002);
  status.replace(status.find(u"%1"), 2, u"70005");
  EXPECT_EQ(status, W(form_->StatusLabel()->text()));
  const std::u16string history = W(form_->HistoryEdit()->toPlainText());
  EXPECT_NE(std::u16string::npos, history.find(u"AWB:999-44444440"));
  SaveScreenshot("bagging_page_readonly_en");
  // A scan on a read-only bag does nothing.
  boxes_.Clear();
  Scan("SK123456");
  EXPECT_EQ(0u, boxes_.Count());

  ASSERT_TRUE(form_->LoadBag(70006));
  ASSERT_EQ(1, Rows());
  EXPECT_EQ(70016, form_->Grid()->GetRowId(0));
  // Another user's station bag is editable, not deletable.
  ASSERT_TRUE(form_->LoadBag(70002));
  EXPECT_TRUE(form_->Deletable());  // the administrator holds the supervision right
  EXPECT_TRUE(form_->Editable());
}

}  // namespace
