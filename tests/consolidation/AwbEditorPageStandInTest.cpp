// Page 12 against the stand-in server, driven with keys as an operator
// would: F4 fills the pane, a pane row loads, a new master air waybill is
// keyed through the airline choice and the flight look-up, saved with
// Ctrl+S, reloaded, changed and deleted; the amounts keep their pairing;
// every refusal keeps the form and the pane; two numbers that share their
// row id keep their own rows.  Screenshots go to <build>/screenshots.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "consolidation/AwbEditorDlg.h"
#include "consolidation/AwbLoadingPage.h"
#include "platform/QtText.h"
#include "server/ServerLink.h"
#include "tests/QtTestSupport.h"
#include "tests/consolidation/AwbPageOpen.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInDatabase.h"
#include "tests/server/StandInLinkSuite.h"
#include "ui/AwbQueryDlg.h"
#include "ui/ListGrid.h"
#include "ui/ViewHost.h"

namespace {

using testsupport::CountOnDatabase;
using testsupport::ExecOnDatabase;

void Save(QWidget& widget, const QString& name) {
  QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
  const QString path = QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/") + name + ".png";
  const QImage image = widget.grab().toImage();
  EXPECT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// The first column of the first row as text ("" without one).
std::string TextOnDatabase(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(database.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0) != nullptr)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

class TestHost : public CViewHost {
 public:
  QSize ScreenSize() const override { return QSize(1280, 800); }
  CServerLink* ServerLink() override { return link; }
  std::u16string SupplierName(int32_t isid) override {
    return isid == 1 ? u"环球快运" : isid == 2 ? u"DHL深圳" : std::u16string();
  }
  bool ChooseCommonPrompt(std::u16string& prompt) override {
    prompt = u"易碎品";
    return true;
  }
  CServerLink* link = nullptr;
};

std::u16string U(const QString& text) { return platform::FromQString(text); }

std::string Day(int offset) {
  const QDate d = QDate::currentDate().addDays(offset);
  return QString::asprintf("%04d.%02d.%02d", d.year(), d.month(), d.day()).toStdString();
}

class AwbEditorPage : public testsupport::StandInLinkSuite<AwbEditorPage> {
 public:
  static constexpr const char* kRootName = "brantle-awb-editor";

 protected:
  void Open(const std::string& language, const std::u16string& account, const std::u16string& password) {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), language));
    ASSERT_NO_FATAL_FAILURE(OpenLink(language, "PC-AWB"));
    if (!extraConfig_.empty()) {
      // A setting of the application's own inside the configuration's markers.
      std::string text = testsupport::StandInConfigText(server_->Port(), language, "PC-AWB");
      const std::string end = GbkFromWide(u"<配置结束>");
      text.insert(text.find(end), extraConfig_ + "\r\n");
      std::ofstream(folder_ / "ZizTolvane.ini", std::ios::binary | std::ios::trunc) << text;
      ASSERT_EQ(1, link_.Init(folder_.string() + "/"));
    }
    ASSERT_GT(link_.Login(account, password, 0), 0);
    host_.link = &link_;
    ASSERT_NO_FATAL_FAILURE(testsupport::OpenAwbLoadingPage(host_, queryDlg_, page_));
    ASSERT_NE(page_->quickList, nullptr);
  }

  CAwbEditorDlg& Form() { return *page_->form; }
  CListGrid& Pane() { return *page_->quickList->grid; }
  const std::string& Db() { return server_->Database(); }

  // F4: the conditions dialog answered with the AWB prefix.
  void Query(const QString& prefix) {
    QTimer::singleShot(0, [prefix] {
      ASSERT_TRUE(testsupport::WaitUntil(
          [] { return dynamic_cast<CAwbQueryDlg*>(QApplication::activeModalWidget()) != nullptr; }));
      auto& dlg = *dynamic_cast<CAwbQueryDlg*>(QApplication::activeModalWidget());
      dlg.dateFromBox->clear();
      dlg.dateToBox->clear();
      dlg.awbSerialBox->clear();
      dlg.awbPrefixBox->setText(prefix);
      dlg.awbSerialBox->setFocus();
      QTest::keyClick(dlg.awbSerialBox, Qt::Key_Return, Qt::ControlModifier);
    });
    page_->OnQuery();
    page_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
  }

  std::vector<std::u16string> PaneRows() {
    std::vector<std::u16string> rows;
    for (int r = 0; r < Pane().RowCount(); ++r) rows.push_back(Pane().CellText(r, 0));
    return rows;
  }

  int PaneRowOf(std::u16string_view number) {
    for (int r = 0; r < Pane().RowCount(); ++r) {
      const std::u16string text = Pane().CellText(r, 0);
      if (text.substr(1, text.find(u'<') - 1) == number) return r;
    }
    return -1;
  }

  // Double-click on the pane row of the number: the page loads it.
  void OpenPaneRow(std::u16string_view number) {
    const int row = PaneRowOf(number);
    ASSERT_GE(row, 0);
    for (int r : Pane().SelectedRows()) Pane().SetRowSelected(r, false, false);
    Pane().SetRowSelected(row, true, true);
    ASSERT_TRUE(page_->quickList->OpenSelectedRow());
  }

  void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    w->setFocus();
    QTest::keyClick(w, static_cast<Qt::Key>(key), mods);
  }

  void ChooseAirline(const QString& name) {
    const int index = Form().airlineCombo->findText(name);
    ASSERT_GE(index, 0);
    Form().airlineCombo->setCurrentIndex(index);
    emit Form().airlineCombo->activated(index);
  }

  TestHost host_;
  CAwbQueryDlg queryDlg_;
  std::unique_ptr<CAwbLoadingPage> page_;
  std::string extraConfig_;  // GBK, a line added to the configuration
};

TEST_F(AwbEditorPage, MainRoadNewSaveReloadEditDelete) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"admin", u"admin123"));
  CAwbEditorDlg& form = Form();
  // The template list holds the two "AWB导出" names of these samples (and
  // the manifest samples' own).
  EXPECT_GE(form.templateCombo->findText(QStringLiteral("七二总单清单")), 0);
  EXPECT_GE(form.templateCombo->findText(QStringLiteral("七二报关清单")), 0);
  EXPECT_EQ(form.templateCombo->findText(QStringLiteral("七二报关清单")),
            form.templateCombo->findText(QStringLiteral("七二总单清单")) + 1);

  Query(QStringLiteral("720"));
  const std::vector<std::u16string> rows = PaneRows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), u"\u3000720-72000001<LAX>[2024-05-06]七二清关"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), u"◎720-72000002<LAX>[2024-05-07]七二代理乙"), rows.end());

  // A pane row loads: mark dropped, cut at "<", prefix split at the first "-".
  OpenPaneRow(u"720-72000001");
  EXPECT_EQ(U(form.prefixLabel->text()), u"720-");
  EXPECT_EQ(U(form.numberEdit->text()), u"72000001");
  EXPECT_TRUE(form.numberEdit->isReadOnly());
  EXPECT_EQ(U(form.amountEdits[1]->text()), u"120.50");  // declaration: fcustin
  EXPECT_EQ(U(form.amountEdits[2]->text()), u"80.25");   // clearance: fcustout
  EXPECT_EQ(U(form.supplierEdits[0]->text()), u"环球快运");
  EXPECT_EQ(U(form.sumLabel->text()), u"Σ515.75");
  EXPECT_TRUE(page_->saveEnabled);
  EXPECT_TRUE(page_->deleteEnabled);

  // A new one: Ctrl+D, the airline, the number, the first flight with Enter.
  Key(form.numberEdit, Qt::Key_D, Qt::ControlModifier);
  EXPECT_FALSE(form.numberEdit->isReadOnly());
  EXPECT_EQ(U(form.numberEdit->text()), u"");
  ChooseAirline(QString::fromUtf16(u"航线七二"));
  EXPECT_EQ(U(form.prefixLabel->text()), u"720-");
  form.numberEdit->setFocus();
  QTest::keyClicks(form.numberEdit, QStringLiteral("72000099"));
  form.flightEdit->clear();
  form.etdEdit->clear();
  form.etaEdit->clear();
  form.flightDateEdit->clear();
  form.flightEdit->setFocus();
  QTest::keyClicks(form.flightEdit, QStringLiteral("QS720"));
  QTest::keyClick(form.flightEdit, Qt::Key_Return);
  EXPECT_EQ(U(form.fromEdit->text()), u"PVG");
  EXPECT_EQ(U(form.desEdit->text()), u"LAX");
  EXPECT_EQ(U(form.airportEdit->text()), u"PVG/LAX");
  EXPECT_EQ(form.etdEdit->text().toStdString(), Day(0) + " 23:10");
  EXPECT_EQ(form.flightDateEdit->text().toStdString(), Day(0) + " 23:10");
  EXPECT_EQ(form.etaEdit->text().toStdString(), Day(1) + " 01:30");
  EXPECT_EQ(U(form.shipperNameEdit->text()), u"七二货运");
  EXPECT_EQ(U(form.supplierEdits[0]->text()), u"环球快运");
  EXPECT_EQ(U(form.supplierEdits[1]->text()), u"DHL深圳");
  EXPECT_NE(QApplication::focusWidget(), form.flightEdit) << "Enter moved on after the look-up";
  form.agentEdit->setText(QStringLiteral("Agent 72"));
  form.amountEdits[1]->setText(QStringLiteral("12.50"));
  form.amountEdits[2]->setText(QStringLiteral("7.25"));
  Save(*page_, QStringLiteral("awb_editor_page_en"));

  Key(form.numberEdit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(U(form.numberEdit->text()), u"") << "a save empties the form";
  const int row = PaneRowOf(u"720-72000099");
  ASSERT_GE(row, 0);
  EXPECT_EQ(Pane().CellText(row, 0),
            u"\u3000720-72000099<LAX>[" + QString::fromStdString(Day(0)).toStdU16String() + u"]Agent 72");
  EXPECT_EQ(TextOnDatabase(Db(), "SELECT cairport||'|'||cfrom||'|'||fcustin||'|'||fcustout||'|'||isfreight||'|'||"
                                 "nstate FROM client_rec_pack WHERE cawb LIKE '720-72000099'"),
            "PVG/LAX|PVG|12.5|7.25|1|0");

  // Reload, edit, save.
  OpenPaneRow(u"720-72000099");
  EXPECT_EQ(U(form.amountEdits[1]->text()), u"12.50");
  form.memoEdit->setPlainText(QStringLiteral("O'Brien"));
  Key(form.agentEdit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(TextOnDatabase(Db(), "SELECT cmemo||'|'||fcustin||'|'||fcustout FROM client_rec_pack WHERE "
                                 "cawb LIKE '720-72000099'"),
            "O'Brien|12.5|7.25");

  // Delete asks 20011 and removes the record and its row.
  OpenPaneRow(u"720-72000099");
  boxes_.QueueAnswer(platform::kIdYes);
  Key(form.fromEdit, Qt::Key_Delete);
  ASSERT_GE(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(20011));
  EXPECT_EQ(CountOnDatabase(Db(), "SELECT COUNT(*) FROM client_rec_pack WHERE cawb LIKE '720-72000099'"), 0);
  EXPECT_EQ(PaneRowOf(u"720-72000099"), -1);
  EXPECT_EQ(U(form.numberEdit->text()), u"");
}

TEST_F(AwbEditorPage, LoadThenSaveKeepsBothAmountsAndTheQuotedNumber) {
  ASSERT_NO_FATAL_FAILURE(Open("00", u"admin", u"admin123"));
  Query(QStringLiteral("720"));
  ASSERT_GT(Pane().RowCount(), 0);
  ASSERT_TRUE(Form().LoadAwb(u"720-72000001"));
  Save(*page_, QStringLiteral("awb_editor_page_zh"));
  EXPECT_EQ(Form().SaveAwb(), 1);
  // No bag is on it: the parcel list is empty and the save sends its sums.
  EXPECT_EQ(TextOnDatabase(Db(), "SELECT fcustin||'|'||fcustout||'|'||ipcs||'|'||iweight FROM client_rec_pack "
                                 "WHERE cawb LIKE '720-72000001'"),
            "120.5|80.25|0|0");
  // A number holding a quote loads and saves.
  ASSERT_TRUE(Form().LoadAwb(u"\u3000720-7200'005<LAX>"));
  EXPECT_EQ(U(Form().numberEdit->text()), u"7200'005");
  Form().agentEdit->setText(QStringLiteral("O'Neil"));
  EXPECT_EQ(Form().SaveAwb(), 1);
  EXPECT_EQ(TextOnDatabase(Db(), "SELECT cagent FROM client_rec_pack WHERE cawb LIKE '720-7200''005'"), "O'Neil");
}

TEST_F(AwbEditorPage, StateOneWithoutTheRightIsReadOnly) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"zhang", u"zhang123"));
  Query(QStringLiteral("720"));
  ASSERT_GT(Pane().RowCount(), 0);
  const std::string before = TextOnDatabase(Db(), "SELECT cagent FROM client_rec_pack WHERE cawb LIKE '720-72000002'");
  ASSERT_TRUE(Form().LoadAwb(u"◎720-72000002<LAX>"));
  EXPECT_EQ(U(Form().stateLabel->text()), AppLanguage().Text(410003));
  EXPECT_TRUE(Form().stateLabel->styleSheet().contains(QStringLiteral("rgb(0,0,255)")));
  EXPECT_FALSE(page_->saveEnabled);
  EXPECT_FALSE(page_->deleteEnabled);
  for (QLineEdit* amount : Form().amountEdits) EXPECT_FALSE(amount->isEnabled());
  Form().agentEdit->setText(QStringLiteral("changed"));
  Key(Form().agentEdit, Qt::Key_S, Qt::ControlModifier);
  Key(Form().agentEdit, Qt::Key_Delete);
  EXPECT_EQ(boxes_.Count(), 0u);
  EXPECT_EQ(TextOnDatabase(Db(), "SELECT cagent FROM client_rec_pack WHERE cawb LIKE '720-72000002'"), before);
  Save(*page_, QStringLiteral("awb_editor_page_readonly_en"));
}

TEST_F(AwbEditorPage, EveryRefusalKeepsTheFormAndThePane) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"admin", u"admin123"));
  Query(QStringLiteral("720"));
  struct Case {
    const char* what;
    std::u16string load;        // empty: a new AWB numbered `number`
    std::u16string number;
    std::string before;         // statement run behind the server's back
    bool remove;                // delete instead of save
    int32_t text;
  };
  const Case cases[] = {
      {"save -1, number taken", u"", u"72000001", "", false, 410091},
      {"save -2, gone", u"720-72000004", u"", "UPDATE client_rec_pack SET ntype=5 WHERE cawb LIKE '720-72000004'",
       false, 20024},
      {"save -5, closed", u"720-72000003", u"", "", false, 410093},
      {"delete -2, gone", u"720-72000001", u"", "UPDATE client_rec_pack SET ntype=5 WHERE cawb LIKE '720-72000001'",
       true, 360062},
      {"delete -4, bags", u"720-72000006", u"", "", true, 410094},
      {"delete -5, state", u"720-7200051", u"", "UPDATE client_rec_pack SET nstate=1 WHERE cawb LIKE '720-7200051'",
       true, 410095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.Clear();
    if (c.load.empty()) {
      Key(Form().numberEdit, Qt::Key_D, Qt::ControlModifier);
      ChooseAirline(QString::fromUtf16(u"航线七二"));
      Form().numberEdit->setText(QString::fromStdU16String(c.number));
    } else {
      ASSERT_TRUE(Form().LoadAwb(c.load));
    }
    if (!c.before.empty()) {
      ASSERT_TRUE(ExecOnDatabase(Db(), c.before));
    }
    Form().agentEdit->setText(QStringLiteral("kept"));
    const std::vector<std::u16string> pane = PaneRows();
    const QString number = Form().numberEdit->text();
    if (c.remove) {
      boxes_.QueueAnswer(platform::kIdYes);
      EXPECT_EQ(Form().DeleteAwb(), 0);
    } else {
      EXPECT_EQ(Form().SaveAwb(), 0);
    }
    EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(c.text));
    EXPECT_EQ(Form().numberEdit->text(), number);
    EXPECT_EQ(Form().agentEdit->text(), QStringLiteral("kept"));
    EXPECT_EQ(PaneRows(), pane);
  }
  // A failed transport: the link's error text, nothing saved or shown saved.
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET ntype=0 WHERE cawb LIKE '720-72000004'"));
  ASSERT_TRUE(Form().LoadAwb(u"720-72000004"));
  Form().agentEdit->setText(QStringLiteral("kept"));
  const std::vector<std::u16string> pane = PaneRows();
  const int32_t port = link_.port;
  link_.port = 1;
  boxes_.Clear();
  EXPECT_EQ(Form().SaveAwb(), 0);
  link_.port = port;
  EXPECT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.LastText(), link_.LastErrorText());
  EXPECT_EQ(Form().agentEdit->text(), QStringLiteral("kept"));
  EXPECT_EQ(Form().numberEdit->text(), QStringLiteral("72000004"));
  EXPECT_EQ(PaneRows(), pane);
  EXPECT_EQ(TextOnDatabase(Db(), "SELECT cagent FROM client_rec_pack WHERE cawb LIKE '720-72000004'"),
            "七二代理丁");
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET ntype=0 WHERE (cawb LIKE '720-72000004' OR cawb LIKE '720-72000001');"
                                   "UPDATE client_rec_pack SET nstate=0 WHERE cawb LIKE '720-7200051'"));
}

TEST_F(AwbEditorPage, SaveRefusedPastStateZeroWithoutTheRight) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"awb72file", u"awb72pw"));
  ASSERT_TRUE(Form().LoadAwb(u"720-72000006"));
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET nstate=1 WHERE cawb LIKE '720-72000006'"));
  Form().agentEdit->setText(QStringLiteral("kept"));
  EXPECT_EQ(Form().SaveAwb(), 0);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(410092));
  EXPECT_EQ(Form().agentEdit->text(), QStringLiteral("kept"));
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET nstate=0 WHERE cawb LIKE '720-72000006'"));
  // The attachment right shows the caption after a load.
  EXPECT_TRUE(Form().attachmentsCaption->isVisibleTo(&Form()));
}

// The number boxes are read whole: text that is no number, a piece count
// that is not whole and a negative weight or piece count are named and take
// the focus, and nothing is saved or exported; what reads is stored as
// keyed, an empty box as 0.
TEST_F(AwbEditorPage, NumberBoxesAreReadWhollyOrRefused) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"admin", u"admin123"));
  CAwbEditorDlg& form = Form();
  QLineEdit* const boxes[] = {form.weightEdit,     form.grossEdit,      form.itemsEdit,
                              form.amountEdits[0], form.amountEdits[1], form.amountEdits[2],
                              form.amountEdits[3], form.amountEdits[4]};
  const std::string stored = "SELECT itweight||'|'||iweightg||'|'||iitemi||'|'||ffreight||'|'||fcustin FROM "
                             "client_rec_pack WHERE cawb LIKE '720-72000001'";
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET itweight=1000,iweightg=2000,iitemi=3 WHERE cawb "
                                   "LIKE '720-72000001'"));
  struct Case {
    const char* what;
    int box;
    std::u16string typed;
    int32_t refusal;     // 0: saved
    std::string after;   // the stored columns after the save
    std::u16string sum;  // the amount sum label; empty: not checked
  };
  const Case cases[] = {
      {"weight with a thousands comma", awb::kWeightBox, u"1,200.00", 610000, "", u""},
      {"gross in full width", awb::kGrossBox, u"１２.５", 610000, "", u""},
      {"gross with its unit", awb::kGrossBox, u"7.5kg", 610000, "", u""},
      {"freight of letters", awb::kFirstAmountBox, u"abc", 610000, "", u"Σ215.75"},
      {"freight with a thousands comma", awb::kFirstAmountBox, u"1,200.00", 610000, "", u"Σ215.75"},
      {"pieces not whole", awb::kPiecesBox, u"12.7", 721001, "", u""},
      {"pieces of letters", awb::kPiecesBox, u"abc", 610000, "", u""},
      {"weight negative", awb::kWeightBox, u"-1", 721000, "", u""},
      {"pieces negative", awb::kPiecesBox, u"-3", 721000, "", u""},
      {"weight read whole", awb::kWeightBox, u" 1200.5 ", 0, "1200500|2000|3|300.0|120.5", u""},
      {"gross empty", awb::kGrossBox, u"", 0, "1000|0|3|300.0|120.5", u""},
      {"pieces whole", awb::kPiecesBox, u"12", 0, "1000|2000|12|300.0|120.5", u""},
      {"freight 1200.5", awb::kFirstAmountBox, u"1200.50", 0, "1000|2000|3|1200.5|120.5", u"Σ1416.25"},
      {"declaration negative", awb::kFirstAmountBox + 1, u"-20.5", 0, "1000|2000|3|300.0|-20.5", u"Σ374.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET itweight=1000,iweightg=2000,iitemi=3,"
                                     "ffreight=300,fcustin=120.5 WHERE cawb LIKE '720-72000001'"));
    const std::string before = TextOnDatabase(Db(), stored);
    ASSERT_EQ("1000|2000|3|300.0|120.5", before);
    ASSERT_TRUE(form.LoadAwb(u"720-72000001"));
    QLineEdit* box = boxes[c.box];
    box->setText(QString::fromStdU16String(c.typed));
    if (!c.sum.empty()) {
      EXPECT_EQ(c.sum, U(form.sumLabel->text()));
    }
    boxes_.Clear();
    Key(form.agentEdit, Qt::Key_S, Qt::ControlModifier);
    if (c.refusal == 0) {
      EXPECT_EQ(0u, boxes_.Count()) << std::string(boxes_.LastText().begin(), boxes_.LastText().end());
      EXPECT_EQ(c.after, TextOnDatabase(Db(), stored));
      continue;
    }
    const std::u16string caption = AppLanguage().Text(awb::kNumberBoxCaptions[static_cast<size_t>(c.box)]);
    const std::u16string message = FillArgsW(AppLanguage().Text(c.refusal), {caption});
    ASSERT_EQ(1u, boxes_.Count());
    EXPECT_EQ(message, boxes_.LastText());
    EXPECT_EQ(box, QApplication::focusWidget());
    EXPECT_EQ(before, TextOnDatabase(Db(), stored));
    EXPECT_EQ(U(form.numberEdit->text()), u"72000001") << "the form keeps its fields";
    EXPECT_EQ(U(box->text()), c.typed);
    // The manifest export reads the same boxes and stops with the same words.
    boxes_.Clear();
    form.agentEdit->setFocus();
    form.ExportTemplate();
    ASSERT_EQ(1u, boxes_.Count());
    EXPECT_EQ(message, boxes_.LastText());
    EXPECT_EQ(box, QApplication::focusWidget());
    EXPECT_TRUE(form.lastExport.queries.empty());
    if (c.box == awb::kPiecesBox && c.refusal == 721001) Save(*page_, QStringLiteral("awb_editor_number_refused_en"));
  }
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET itweight=45000,iweightg=46000,iitemi=3,ffreight=300,"
                                   "fcustin=120.5 WHERE cawb LIKE '720-72000001'"));
}

// The multi-line notes go back with the line ends they came with: a memo
// stored with CR LF keeps them through a load and a save, a note stored
// with bare line feeds keeps those, and a prompt picked after a line stands
// on a line of its own after CR LF (the save trims the text's ends).
TEST_F(AwbEditorPage, NotesKeepTheirLineEnds) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"admin", u"admin123"));
  CAwbEditorDlg& form = Form();
  const std::string notes = "SELECT hex(cmemo)||'|'||hex(ctransnote) FROM client_rec_pack WHERE cawb LIKE "
                            "'720-72000001'";
  struct Case {
    const char* what;
    std::string memo, note;  // stored before the load (SQL expressions)
    bool pick;               // the memo's caption picks a prompt
    std::string after;       // hex of the stored memo and note (the stand-in keeps UTF-8)
  };
  const Case cases[] = {
      {"CR LF kept", "'first'||char(13,10)||'second'", "'one'||char(13,10)||'two'", false,
       "66697273740D0A7365636F6E64|6F6E650D0A74776F"},
      {"bare line feeds kept", "'first'||char(10)||'second'", "'one'||char(10)||'two'", false,
       "66697273740A7365636F6E64|6F6E650A74776F"},
      {"a prompt picked after a line", "'first'||char(13,10)", "'one'||char(13,10)||'two'", true,
       "66697273740D0A" + QString::fromUtf16(u"易碎品").toUtf8().toHex().toUpper().toStdString() +
           "|6F6E650D0A74776F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET cmemo=" + c.memo + ",ctransnote=" + c.note +
                                         " WHERE cawb LIKE '720-72000001'"));
    ASSERT_TRUE(form.LoadAwb(u"720-72000001"));
    EXPECT_EQ(2, form.transNoteEdit->document()->blockCount());
    if (c.pick) QTest::mouseClick(form.memoCaption, Qt::LeftButton);
    form.agentEdit->setText(QStringLiteral("line ends"));
    Key(form.agentEdit, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(0u, boxes_.Count());
    EXPECT_EQ(c.after, TextOnDatabase(Db(), notes));
  }
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET cmemo='七二操作备注',ctransnote='易碎',cagent='七二清关' "
                                   "WHERE cawb LIKE '720-72000001'"));
}

// Two numbers with the same HashText30 keep their own pane rows.
TEST_F(AwbEditorPage, PaneRowsAreFoundByNumber) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"admin", u"admin123"));
  Query(QStringLiteral("720"));
  const int first = PaneRowOf(u"720-7200051");
  const int second = PaneRowOf(u"720-7263300");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(Pane().GetRowId(first), Pane().GetRowId(second));
  // The newer one stands first; the save of the older one must not touch it.
  ASSERT_LT(second, first);
  const std::u16string secondText = Pane().CellText(second, 0);
  ASSERT_TRUE(Form().LoadAwb(u"720-7200051"));
  Form().agentEdit->setText(QStringLiteral("First"));
  ASSERT_EQ(Form().SaveAwb(), 1);
  EXPECT_EQ(Pane().CellText(PaneRowOf(u"720-7263300"), 0), secondText);
  EXPECT_EQ(Pane().CellText(PaneRowOf(u"720-7200051"), 0), u"\u3000720-7200051<HKG>First");
}

TEST_F(AwbEditorPage, FlightPopupShowsWhileTyping) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"admin", u"admin123"));
  Query(QStringLiteral("720"));
  ASSERT_GT(Pane().RowCount(), 0);
  CAwbEditorDlg& form = Form();
  form.flightEdit->clear();
  form.flightEdit->setFocus();
  QTest::keyClicks(form.flightEdit, QStringLiteral("QS7"));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return form.flightPopup->isVisible(); }));
  Save(*page_, QStringLiteral("awb_flight_popup_en"));
  QTest::keyClick(form.flightEdit, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(U(form.flightEdit->text()), u"QS720");
  EXPECT_EQ(U(form.airportEdit->text()), u"PVG/LAX");
  EXPECT_FALSE(form.flightPopup->isVisible());
  // An empty first flight: Enter finds nothing and stays.
  form.flightEdit->clear();
  form.fromEdit->setText(QStringLiteral("XXX"));
  form.flightEdit->setFocus();
  QTest::keyClick(form.flightEdit, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form.flightEdit);
  EXPECT_EQ(U(form.fromEdit->text()), u"XXX");
}

TEST_F(AwbEditorPage, CaptionsFillTheirFields) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"admin", u"admin123"));
  CAwbEditorDlg& form = Form();
  int supplierAsks = 0;
  form.chooseSupplier = [&supplierAsks] {
    ++supplierAsks;
    return int32_t{2};
  };
  ASSERT_TRUE(form.LoadAwb(u"720-72000004"));  // freight fee marked
  QTest::mouseClick(form.etdCaption, Qt::LeftButton);
  EXPECT_EQ(form.etdEdit->text().toStdString(), Day(0) + " 12:30");
  QTest::mouseClick(form.brokerCaption, Qt::LeftButton);
  EXPECT_EQ(U(form.brokerEdit->text()), u"易碎品");
  form.goodsEdit->setText(QStringLiteral("books"));
  QTest::mouseClick(form.goodsCaption, Qt::LeftButton);
  QTest::mouseClick(form.goodsCaption, Qt::LeftButton);
  EXPECT_EQ(U(form.goodsEdit->text()), u"books,易碎品");
  QTest::mouseClick(form.memoCaption, Qt::LeftButton);
  QTest::mouseClick(form.memoCaption, Qt::LeftButton);
  EXPECT_EQ(U(form.memoEdit->toPlainText()), u"易碎品\n");
  // The shipper caption overwrites all four fields from the first flight.
  form.shipperNameEdit->setText(QStringLiteral("Mine"));
  QTest::mouseClick(form.shipperCaption, Qt::LeftButton);
  EXPECT_EQ(U(form.shipperNameEdit->text()), u"七二货运");
  EXPECT_EQ(U(form.shipperPostEdit->text()), u"201207");
  // A fee whose amount is locked picks no supplier; an open one does.
  QTest::mouseClick(form.feeCaptions[0], Qt::LeftButton);
  EXPECT_EQ(supplierAsks, 0);
  QTest::mouseClick(form.feeCaptions[3], Qt::LeftButton);
  EXPECT_EQ(supplierAsks, 1);
  EXPECT_EQ(U(form.supplierEdits[3]->text()), u"DHL深圳");
  // Esc does nothing; Up goes back a field.
  Key(form.desEdit, Qt::Key_Escape);
  EXPECT_EQ(QApplication::focusWidget(), form.desEdit);
  Key(form.desEdit, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), form.fromEdit);
  // An airline chosen on a loaded AWB clears the form to a new one of it.
  ChooseAirline(QStringLiteral("O'Air"));
  EXPECT_EQ(U(form.prefixLabel->text()), u"721-");
  EXPECT_EQ(U(form.numberEdit->text()), u"");
  EXPECT_FALSE(form.numberEdit->isReadOnly());
  EXPECT_EQ(U(form.agentEdit->text()), u"");
  // Its quoted name goes through the save as every other text.
  form.numberEdit->setFocus();
  QTest::keyClicks(form.numberEdit, QStringLiteral("72000098"));
  Key(form.numberEdit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(TextOnDatabase(Db(), "SELECT cairline FROM client_rec_pack WHERE cawb LIKE '721-72000098'"), "O'Air");
}

// The airline combo takes the stored airline as text: an airline not in the
// list (a disabled one) or none at all shows as stored after a waybill of a
// listed airline, and a save keeps it; the combo holds 15 characters.
TEST_F(AwbEditorPage, UnlistedOrEmptyAirlineShowsAndIsKept) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"admin", u"admin123"));
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET cairline='停用航空' WHERE cawb LIKE '720-72000004';"
                                   "UPDATE client_rec_pack SET cairline='' WHERE cawb LIKE '720-7200051'"));
  CAwbEditorDlg& form = Form();
  ASSERT_LT(form.airlineCombo->findText(QString::fromUtf16(u"停用航空")), 0);
  EXPECT_TRUE(form.airlineCombo->isEditable());
  EXPECT_EQ(form.airlineCombo->lineEdit()->maxLength(), 15);
  struct Case {
    std::u16string number;
    std::u16string airline;
    std::string stored;
  };
  const Case cases[] = {{u"720-72000004", u"停用航空", "停用航空"}, {u"720-7200051", u"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number.begin(), c.number.end()));
    ASSERT_TRUE(form.LoadAwb(u"720-72000001"));
    EXPECT_EQ(U(form.airlineCombo->currentText()), u"航线七二");
    ASSERT_TRUE(form.LoadAwb(c.number));
    EXPECT_EQ(U(form.airlineCombo->currentText()), c.airline);
    form.memoEdit->setPlainText(QStringLiteral("memo changed"));
    Key(form.agentEdit, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(boxes_.Count(), 0u);
    EXPECT_EQ(TextOnDatabase(Db(), "SELECT cairline||'|'||cmemo FROM client_rec_pack WHERE cawb LIKE '" +
                                       std::string(c.number.begin(), c.number.end()) + "'"),
              c.stored + "|memo changed");
  }
  // A listed airline chosen from the list still clears to a new waybill of it.
  ChooseAirline(QStringLiteral("O'Air"));
  EXPECT_EQ(U(form.prefixLabel->text()), u"721-");
  EXPECT_EQ(U(form.airlineCombo->currentText()), u"O'Air");
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET cairline='航线七二' WHERE cawb LIKE '720-72000004' "
                                   "OR cawb LIKE '720-7200051'"));
}

// An operator without the AWB-edit right changes the memo of a state-0
// waybill: its client sends 0.00 for the five amounts, and the stand-in
// keeps the stored fees.
TEST_F(AwbEditorPage, SaveWithoutTheFeeRightKeepsTheFees) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"zhang", u"zhang123"));
  const std::string fees = "SELECT ffreight||'|'||fcustin||'|'||fcustout||'|'||fdelivery||'|'||fother FROM "
                           "client_rec_pack WHERE cawb LIKE '720-72000001'";
  ASSERT_EQ(TextOnDatabase(Db(), fees), "300.0|120.5|80.25|10.0|5.0");
  ASSERT_TRUE(Form().LoadAwb(u"720-72000001"));
  for (QLineEdit* amount : Form().amountEdits) EXPECT_FALSE(amount->isEnabled());
  Form().memoEdit->setPlainText(QStringLiteral("张三改备注"));
  Key(Form().agentEdit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(boxes_.Count(), 0u);
  EXPECT_EQ(TextOnDatabase(Db(), "SELECT cmemo FROM client_rec_pack WHERE cawb LIKE '720-72000001'"), "张三改备注");
  EXPECT_EQ(TextOnDatabase(Db(), fees), "300.0|120.5|80.25|10.0|5.0");
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET cmemo='七二操作备注' WHERE cawb LIKE '720-72000001'"));
}

// The server's empty date (1900-01-01) shows empty, and the flight look-up
// fills the dates it left empty.
TEST_F(AwbEditorPage, EmptyDatesShowEmptyAndTheFlightFillsThem) {
  ASSERT_NO_FATAL_FAILURE(Open("01", u"admin", u"admin123"));
  ASSERT_TRUE(ExecOnDatabase(Db(), "UPDATE client_rec_pack SET dfdate='1900-01-01 00:00:00',detd='1900-01-01 "
                                   "00:00:00',deta='1900-01-01 00:00:00',dcdate='1900-01-01 00:00:00' WHERE "
                                   "cawb LIKE '720-7200051'"));
  CAwbEditorDlg& form = Form();
  ASSERT_TRUE(form.LoadAwb(u"720-7200051"));
  for (QLineEdit* date : {form.flightDateEdit, form.flightDate2Edit, form.etdEdit, form.etaEdit, form.declDateEdit})
    EXPECT_EQ(date->text(), QString()) << date->objectName().toStdString();
  form.flightEdit->setText(QStringLiteral("QS720"));
  form.flightEdit->setFocus();
  QTest::keyClick(form.flightEdit, Qt::Key_Return);
  EXPECT_EQ(form.etdEdit->text().toStdString(), Day(0) + " 23:10");
  EXPECT_EQ(form.flightDateEdit->text().toStdString(), Day(0) + " 23:10");
  EXPECT_EQ(form.etaEdit->text().toStdString(), Day(1) + " 01:30");
  EXPECT_EQ(form.declDateEdit->text(), QString());
  // A stored date keeps showing.
  ASSERT_TRUE(form.LoadAwb(u"720-72000001"));
  EXPECT_EQ(form.etdEdit->text().left(10), QStringLiteral("2024-05-06"));
  EXPECT_EQ(U(form.flightDate2Edit->text()), u"");
}

// The station the save sends: the login's, else the application's own
// station text of the configuration ("STATION=").
TEST_F(AwbEditorPage, StationOfTheLoginElseOfTheApplication) {
  struct Case {
    std::u16string account, password, station;
  };
  const Case cases[] = {{u"admin", u"admin123", u"宝安仓一号库二号门三号台四号位"},  // no station of its own: cut to 15
                        {u"zhang", u"zhang123", u"SZ"}};
  extraConfig_ = "STATION=" + GbkFromWide(u"宝安仓一号库二号门三号台四号位五");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account.begin(), c.account.end()));
    page_.reset();
    ASSERT_NO_FATAL_FAILURE(Open("01", c.account, c.password));
    EXPECT_EQ(Form().Editor().Services().station, c.station);
  }
}

}  // namespace
