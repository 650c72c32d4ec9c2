// The entry pages in the real main window against the stand-in server, as
// a new operator meets them: "abc" keyed into a weight and saved with
// Ctrl+S never stores a weight of 0 (page 1 keeps the stored 2.500 kg, page
// 0 names the field and saves nothing); page 1 refuses a number box emptied;
// a customer kept for the next waybill keeps its pay way; a price the
// server does not find is told; page 0 asks before it saves a waybill
// without a destination; a held key saves, stores or deletes once on every
// form, also on a real X server (run under Xvfb by CTest).

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ViewPages.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "consolidation/BagSealForm.h"
#include "consolidation/BagSealPage.h"
#include "consolidation/BaggingForm.h"
#include "consolidation/BaggingPage.h"
#include "entry/QuickEntryDlg.h"
#include "entry/QuickEntryPage.h"
#include "entry/SimpleEntryDlg.h"
#include "entry/WaybillForm.h"
#include "entry/WaybillPage.h"
#include "entry/WaybillSave.h"
#include "common/FixedField.h"
#include "platform/MessageBox.h"
#include "platform/QtMessageBox.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "server/ServerLink.h"
#include "shipping/HandOverForm.h"
#include "shipping/SendScanPage.h"
#include "shell/AppSettings.h"
#include "shell/AppWindowHooks.h"
#include "shell/BrantleClientApp.h"
#include "shell/BrantleClientView.h"
#include "shell/MainFrame.h"
#include "shell/ScreenLockDlg.h"
#include "import/SimpleEntryPage.h"
#include "tests/LanguageFiles.h"
#include "tests/QtTestSupport.h"
#include "tests/entry/EntryTestSupport.h"
#include "tests/server/StandInDatabase.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/StandInSuite.h"
#include "tests/shell/TypedKeys.h"
#include "tests/shell/XTestKeyboard.h"
#include "localserver/Database.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"
#include "ui/ListPickDlg.h"
#include "ui/ScanStationDlg.h"
#include "ui/ViewCommands.h"
#include "ui/ViewPage.h"

namespace localserver {
void LoadSampleBagging(Database& db);  // localserver/SampleBagging.cpp
}  // namespace localserver

namespace {

class EntryWindowTest : public shelltest::StandInSuite {
 protected:
  void SetUp() override {
    StandInSuite::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream(folder_.Path() / "ZizTolvane.ini", std::ios::binary)
        << shelltest::StandInConfigText(server_->Port(), "PC-ENTRYWIN");
    app_.SetProgramFolder(folder_.Folder());
    ASSERT_EQ(1, app_.Link().Init(folder_.Folder()));
    shelltest::LoadProgramLanguage("00");
    app_.screenWidth = 1280;
    app_.screenHeight = 900;
    InstallWindowHooks(app_);
    app_.pageFactory = CreateViewPage;  // the pages the program hands the view
    ASSERT_GT(app_.Link().Login(u"admin", u"admin123", 0), 0);
    ASSERT_TRUE(app_.LoadServiceKinds());
    app_.RefreshClientList();
    app_.RefreshDestinations();
    ASSERT_TRUE(app_.hooks.createMainWindow(app_));
    app_.LocalizeMenu();
    app_.hooks.showMainWindow(app_);
    ASSERT_NE(nullptr, View());
    QApplication::setActiveWindow(app_.mainWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(app_.mainWindow));
  }
  void TearDown() override {
    delete app_.mainWindow;
    app_.mainWindow = nullptr;
    app_.Link().Logout();
  }

  CBrantleClientView* View() const {
    auto* frame = dynamic_cast<CMainFrame*>(app_.mainWindow);
    return frame ? dynamic_cast<CBrantleClientView*>(frame->centralWidget()) : nullptr;
  }
  QWidget* Focus() const { return QApplication::focusWidget(); }
  void Keys(const char* text) { QTest::keyClicks(Focus(), text); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focus(), key, modifiers);
  }
  double StoredWeight(const char* number) {
    const int32_t id = app_.Link().FindWaybillId(0, number, false);
    if (id <= 0) return -1;
    CServerLink::ReplyGuard guard = app_.Link().LockReply();
    if (app_.Link().FetchRecord(id, std::nullopt, {}) <= 0) return -1;
    return JsonGetDouble("fWeight", guard.Text(), -1);
  }

  // The waybill as the stand-in keeps it (irID 0 when there is none).
  WaybillRecord Stored(const char* number) {
    InputWaybillRecord record{};
    const int32_t id = app_.Link().FindWaybillId(0, number, false);
    if (id <= 0) return record.waybill;
    std::string reply;
    {
      CServerLink::ReplyGuard guard = app_.Link().LockReply();
      if (app_.Link().FetchRecord(id, std::nullopt, {}) <= 0) return record.waybill;
      reply = guard.Text();
    }
    std::vector<PieceLine> pieces;
    std::vector<GoodsLine> goods;
    ReadWaybillReply(reply, id, JsonGetInt("icID", reply, 0), record, pieces, goods);
    return record.waybill;
  }
  // Page 0 from the main window's page command.
  CQuickEntryDlg* OpenQuickEntry() {
    if (!View()->OnCommand(kPageCommands[0])) return nullptr;
    auto* page = dynamic_cast<CQuickEntryPage*>(View()->CurrentPage());
    return page != nullptr ? page->Form() : nullptr;
  }
  // Page 15 from the main window's page command.
  CSimpleEntryDlg* OpenStreamlinedEntry() {
    if (!View()->OnCommand(kPageCommands[15])) return nullptr;
    auto* page = dynamic_cast<CSimpleEntryPage*>(View()->CurrentPage());
    return page != nullptr ? page->Form() : nullptr;
  }
  int64_t StoredWaybills() const {
    return testsupport::CountOnDatabase(server_->Database(), "SELECT count(*) FROM client_rec");
  }
  // Page 1 with the waybill of `number` loaded from its search box.
  CWaybillDlg* LoadOnPageOne(const char* number) {
    if (!View()->OnCommand(kPageCommands[1])) return nullptr;
    auto* page = dynamic_cast<CWaybillPage*>(View()->CurrentPage());
    if (page == nullptr) return nullptr;
    CWaybillDlg* form = page->Form();
    form->SearchBox(0)->setFocus();
    Keys(number);
    Key(Qt::Key_Return);
    return form->State().loadedId > 0 ? form : nullptr;
  }
  // Page 0's slots of the destination (left with Enter, which takes it),
  // the number and the weight keyed; the destination only when given.
  void KeyWaybill(CQuickEntryDlg& form, const QString& destination, const char* number,
                  const char* weight) {
    if (!destination.isEmpty()) {
      form.FocusKind(1);
      shelltest::TypeIntoFocus(destination);
      Key(Qt::Key_Return);
    }
    form.FocusKind(2);
    Keys(number);
    form.FocusKind(4);
    Keys(weight);
  }

  // The next number of a number series (-1 without the series).
  int64_t SeriesNext(const char* kind) const {
    // By the kind's bytes: the column's collation is the server's own.
    std::string hex;
    for (const char* c = kind; *c != 0; ++c) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(*c));
      hex += digits;
    }
    return testsupport::CountOnDatabase(
        server_->Database(), "SELECT inext FROM sys_numseries WHERE hex(ckind)='" + hex + "'");
  }
  // The entry form of page 0 or 15.
  CEntryFormBase* OpenEntryPage(int page) {
    if (page == 0) return OpenQuickEntry();
    return OpenStreamlinedEntry();
  }
  // Page 0 or 15 with a DHL waybill for customer 2 to 日本 keyed, the focus
  // left in the weight slot (page 0, 1.5 kg) or the memo slot (page 15,
  // `memo`); null when the page, the kind or the customer is missing.
  CEntryFormBase* KeyDhlWaybill(int page, const char* memo) {
    CEntryFormBase* form = OpenEntryPage(page);
    if (form == nullptr) return nullptr;
    form->SelectKindByCode("DHL");
    if (form->Kind() == nullptr || form->Kind()->cemskind != "DHL" || !form->SelectCustomer(2)) return nullptr;
    form->FocusKind(1);
    shelltest::TypeIntoFocus(QStringLiteral("日本"));
    Key(Qt::Key_Return);
    form->FocusKind(page == 0 ? 4 : 22);
    Keys(page == 0 ? "1.5" : memo);
    return form;
  }
  // Picks a kind from the form's kind list as the operator does: a click on
  // the kind's caption, the code typed into the list's search box, OK.
  void PickKind(CEntryFormBase& form, const QString& code) {
    bool picked = false;
    QTimer::singleShot(0, [&] {
      auto* picker = qobject_cast<CListPickDlg*>(QApplication::activeModalWidget());
      if (picker == nullptr) return;
      QTest::keyClicks(picker->QuickLocateEdit(), code);
      QTest::mouseClick(picker->OkButton(), Qt::LeftButton);
      picked = true;
    });
    QTest::mouseClick(form.KindLabel(), Qt::LeftButton);
    EXPECT_TRUE(picked);
    // The main window is active again once the list has closed.
    app_.mainWindow->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(app_.mainWindow));
  }

  shelltest::TempFolder folder_;
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
  CBrantleClientApp app_;
};

TEST_F(EntryWindowTest, PageOneKeepsTheStoredWeightWhenAbcIsKeyed) {
  ASSERT_DOUBLE_EQ(2.5, StoredWeight("BR10000005"));
  ASSERT_TRUE(View()->OnCommand(kPageCommands[1]));
  auto* page = dynamic_cast<CWaybillPage*>(View()->CurrentPage());
  ASSERT_NE(nullptr, page);
  CWaybillDlg* form = page->Form();
  form->SearchBox(0)->setFocus();
  Keys("BR10000005");
  Key(Qt::Key_Return);
  ASSERT_GT(form->State().loadedId, 0) << Utf8FromWide(boxes_.LastText());
  QLineEdit* weight = form->NumberEdit(kFfWeight);
  weight->setFocus();
  weight->selectAll();
  Keys("abc");
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return form->State().loadedId == 0; }))
      << Utf8FromWide(boxes_.LastText());
  EXPECT_DOUBLE_EQ(2.5, StoredWeight("BR10000005"));
}

TEST_F(EntryWindowTest, PageZeroRefusesAWeightThatIsNoNumber) {
  ASSERT_TRUE(View()->OnCommand(kPageCommands[0]));
  auto* page = dynamic_cast<CQuickEntryPage*>(View()->CurrentPage());
  ASSERT_NE(nullptr, page);
  CQuickEntryDlg* form = page->Form();
  form->SelectKindByCode(GbkFromWide(u"ZIZ国际"));
  ASSERT_TRUE(form->SelectCustomer(1));
  form->FocusKind(2);
  Keys("BR11000777");
  form->FocusKind(4);
  Keys("abc");
  boxes_.Clear();
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(1u, boxes_.Count());
  EXPECT_EQ(u"重量必须是数字。", boxes_.LastText());
  EXPECT_EQ(form->SlotEdit(form->SlotOfKind(4)), Focus());
  EXPECT_EQ(QStringLiteral("abc"), form->SlotEdit(form->SlotOfKind(4))->text());
  EXPECT_EQ(0, app_.Link().FindWaybillId(0, "BR11000777", false));
}

// The full form's "扫描站" button opens the scan station over the form,
// modal, with page 1 as the window it tells; its close button ends it.
TEST_F(EntryWindowTest, TheFullFormOpensTheScanStationForPageOne) {
  ASSERT_TRUE(View()->OnCommand(kPageCommands[1]));
  auto* page = dynamic_cast<CWaybillPage*>(View()->CurrentPage());
  ASSERT_NE(nullptr, page);
  QPushButton* button = page->Form()->ScanStationButton();
  ASSERT_NE(nullptr, button);
  EXPECT_EQ(QStringLiteral("扫描站"), button->text());
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* station = qobject_cast<CScanStationDlg*>(QApplication::activeModalWidget());
    if (station == nullptr) return;
    seen = true;
    EXPECT_EQ(static_cast<QObject*>(page), station->target.data());
    EXPECT_EQ(page->Form(), station->parentWidget());
    EXPECT_TRUE(station->isModal());
    station->CloseButton()->click();
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

// A customer kept for the next waybill keeps the pay way that picking it
// set: C002 pays cash, and both its waybills are stored cash.
TEST_F(EntryWindowTest, PageZeroKeepsTheKeptCustomersPayWay) {
  CQuickEntryDlg* form = OpenQuickEntry();
  ASSERT_NE(nullptr, form);
  form->SelectKindByCode(GbkFromWide(u"ZIZ国际"));
  ASSERT_TRUE(form->SelectCustomer(2));
  ASSERT_EQ(1, form->Entry().payWay);
  boxes_.Clear();
  for (const char* number : {"BR11000811", "BR11000812"}) {
    SCOPED_TRACE(number);
    KeyWaybill(*form, QStringLiteral("美国"), number, "1");
    Key(Qt::Key_S, Qt::ControlModifier);
    const WaybillRecord w = Stored(number);
    ASSERT_GT(w.irID, 0) << Utf8FromWide(boxes_.LastText());
    EXPECT_EQ(2, w.icID);
    EXPECT_EQ(1, w.nPayWay);
    EXPECT_EQ("PP", FixedText(w.cPayDir));
    // Ready for the next: the customer kept, and its pay way with it.
    EXPECT_EQ(2, form->Entry().customerId);
    EXPECT_EQ(1, form->Entry().payWay);
    EXPECT_EQ(u"PP", form->Entry().payDir);
  }
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
}

// A price the server does not find (ZIZ国际 has none above 30 kg) is told
// with the kind and the destination, in a box the clear after the save
// cannot erase; the waybill is stored with the freight it had, on page 0
// (none) and on page 1 (the fee shown).
TEST_F(EntryWindowTest, APriceNotFoundIsTold) {
  CQuickEntryDlg* quick = OpenQuickEntry();
  ASSERT_NE(nullptr, quick);
  quick->SelectKindByCode(GbkFromWide(u"ZIZ国际"));
  ASSERT_TRUE(quick->SelectCustomer(1));
  boxes_.Clear();
  KeyWaybill(*quick, QStringLiteral("美国"), "BR11000821", "35");
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(1u, boxes_.Count());
  EXPECT_EQ(u"快件类型 ZIZ国际 到目的地“美国”的运价请求失败或没有找到运价，运费保持 0.00。",
            boxes_.LastText());
  WaybillRecord w = Stored("BR11000821");
  ASSERT_GT(w.irID, 0);
  EXPECT_DOUBLE_EQ(35.0, w.fWeight);
  EXPECT_DOUBLE_EQ(0.0, w.fAmount);
  EXPECT_DOUBLE_EQ(0.0, w.fsPrice);
  EXPECT_EQ(0, quick->Entry().loadedId) << "the save went on and cleared the form";

  // Page 1: BR10000006 (ZIZ国际 to 德国, fee 127.00) weighed again at 35 kg.
  ASSERT_DOUBLE_EQ(127.0, Stored("BR10000006").fAmount);
  CWaybillDlg* full = LoadOnPageOne("BR10000006");
  ASSERT_NE(nullptr, full) << Utf8FromWide(boxes_.LastText());
  QLineEdit* weight = full->NumberEdit(kFfWeight);
  weight->setFocus();
  weight->selectAll();
  Keys("35");
  boxes_.Clear();
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return full->State().loadedId == 0; }))
      << Utf8FromWide(boxes_.LastText());
  ASSERT_EQ(1u, boxes_.Count());
  EXPECT_EQ(u"快件类型 ZIZ国际 到目的地“德国”的运价请求失败或没有找到运价，运费保持 127.00。",
            boxes_.LastText());
  w = Stored("BR10000006");
  EXPECT_DOUBLE_EQ(35.0, w.fWeight);
  EXPECT_DOUBLE_EQ(127.0, w.fAmount);
}

// An empty destination is asked about before the save: No goes back to the
// destination with nothing saved and no number drawn, Yes saves the
// waybill without one.
TEST_F(EntryWindowTest, PageZeroAsksBeforeSavingWithoutADestination) {
  CQuickEntryDlg* form = OpenQuickEntry();
  ASSERT_NE(nullptr, form);
  form->SelectKindByCode(GbkFromWide(u"ZIZ国际"));
  ASSERT_TRUE(form->SelectCustomer(1));
  KeyWaybill(*form, QString(), "BR11000831", "1");
  const std::u16string question = u"目的地为空：这票运单既不能计价也不能分拨。仍然保存吗？";
  boxes_.Clear();
  boxes_.QueueAnswer(platform::kIdNo);
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(1u, boxes_.Count());
  EXPECT_EQ(question, boxes_.LastText());
  EXPECT_EQ(platform::kMbYesNo | platform::kMbIconQuestion, boxes_.Messages().back().flags);
  EXPECT_EQ(form->SlotEdit(form->SlotOfKind(1)), Focus());
  EXPECT_EQ(QStringLiteral("BR11000831"), form->SlotEdit(form->SlotOfKind(2))->text());
  EXPECT_EQ(0, app_.Link().FindWaybillId(0, "BR11000831", false));

  boxes_.QueueAnswer(platform::kIdYes);
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(2u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
  EXPECT_EQ(question, boxes_.LastText());
  const WaybillRecord w = Stored("BR11000831");
  ASSERT_GT(w.irID, 0);
  EXPECT_EQ("", FixedText(w.cDes));
  EXPECT_DOUBLE_EQ(1.0, w.fWeight);

  // A kind whose number and transfer number come from its series (DHL):
  // the question comes before either is drawn, so No spends neither.
  form->SelectKindByCode("DHL");
  ASSERT_TRUE(form->SelectCustomer(2));
  ASSERT_GE(form->SlotOfKind(1), 0);
  form->FocusKind(4);
  Keys("1.5");
  const int64_t stored = StoredWaybills();
  const int64_t next = SeriesNext("DHL"), nextTransfer = SeriesNext("2*");
  ASSERT_GT(next, 0);
  ASSERT_GT(nextTransfer, 0);
  boxes_.QueueAnswer(platform::kIdNo);
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(3u, boxes_.Count());
  EXPECT_EQ(question, boxes_.LastText());
  EXPECT_EQ(stored, StoredWaybills());
  EXPECT_EQ(next, SeriesNext("DHL")) << "no number drawn";
  EXPECT_EQ(nextTransfer, SeriesNext("2*")) << "no transfer number drawn";
  boxes_.QueueAnswer(platform::kIdYes);
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(4u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
  EXPECT_EQ(stored + 1, StoredWaybills());
  EXPECT_EQ(next + 1, SeriesNext("DHL"));
  EXPECT_EQ(nextTransfer + 1, SeriesNext("2*"));
}

// F2 pressed and released on a filled quick form (page 0) and on a filled
// streamlined form (page 15) saves the waybill once: the form takes the key
// before the frame's save accelerator and saves on the press, and the
// release saves nothing more.
TEST_F(EntryWindowTest, F2SavesOnceOnTheQuickAndTheStreamlinedForm) {
  const struct {
    int page;
    const char* number;
  } cases[] = {{0, "BR11000841"}, {15, "BR11000842"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    CEntryFormBase* form = nullptr;
    if (c.page == 0) {
      CQuickEntryDlg* quick = OpenQuickEntry();
      ASSERT_NE(nullptr, quick);
      quick->SelectKindByCode(GbkFromWide(u"ZIZ国际"));
      ASSERT_TRUE(quick->SelectCustomer(2));
      KeyWaybill(*quick, QStringLiteral("日本"), c.number, "1.0");
      form = quick;
    } else {
      CSimpleEntryDlg* streamlined = OpenStreamlinedEntry();
      ASSERT_NE(nullptr, streamlined);
      streamlined->SelectKindByCode(GbkFromWide(u"ZIZ国际"));
      ASSERT_TRUE(streamlined->SelectCustomer(2));
      streamlined->FocusKind(2);
      Keys(c.number);
      streamlined->FocusKind(1);
      shelltest::TypeIntoFocus(QStringLiteral("日本"));
      Key(Qt::Key_Return);
      streamlined->FocusKind(22);
      Keys("F2 once");
      form = streamlined;
    }
    ASSERT_EQ(0, app_.Link().FindWaybillId(0, c.number, false));
    const int64_t before = StoredWaybills();
    ASSERT_GT(before, 0);
    boxes_.Clear();
    Key(Qt::Key_F2);
    // Stored, the form new again and every key delivered.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return app_.Link().FindWaybillId(0, c.number, false) > 0 &&
             form->SlotEdit(form->SlotOfKind(2))->text().isEmpty() && platform::KeptKeyCount() == 0;
    })) << Utf8FromWide(boxes_.LastText()) << " kept: " << platform::KeptKeyCount();
    EXPECT_EQ(before + 1, StoredWaybills());
    EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
    EXPECT_EQ(0, form->Entry().loadedId);
    EXPECT_TRUE(form->SlotEdit(form->SlotOfKind(2))->text().isEmpty()) << "the form is new again";
    entrytest::SaveScreenshot(*app_.mainWindow, QStringLiteral("entry_window_f2_page_%1").arg(c.page));
  }
}

// A loaded waybill saved again with nothing keyed stores what it held: the
// size text keeps its one class letter, the tax rate its four decimals and
// the volume its cubic centimetres; twice on page 0, once on page 1 (whose
// price request finds no price above 30 kg, so the fee stays) and once on
// page 15, there with a size text of the letter alone.
TEST_F(EntryWindowTest, AResaveChangesNothingThatWasNotKeyed) {
  app_.Settings().defaultDivisorLetter = 'W';
  const char* number = "BR10000024";
  const int32_t id = app_.Link().FindWaybillId(0, number, false);
  ASSERT_GT(id, 0);
  const std::string where = " WHERE irid=" + std::to_string(id);
  ASSERT_TRUE(testsupport::ExecOnDatabase(
      server_->Database(), "UPDATE client_rec SET clwh='60*40*30W', fgcrate=0.0625, icubic=72345, "
                           "fweight=35" + where + "; DELETE FROM client_rec_weight_detail" + where + ";"));
  // What the saves must keep, field by field.
  auto kept = [&] {
    const WaybillRecord w = Stored(number);
    auto decimal = [](double v) {
      char text[32];
      std::snprintf(text, sizeof text, "%.6f", v);
      return std::string(text);
    };
    return std::vector<std::pair<std::string, std::string>>{
        {"cLwh", std::string(FixedText(w.cLwh))}, {"fGCRate", decimal(w.fGCRate)},
        {"iCubic", std::to_string(w.iCubic)},      {"fAmount", decimal(w.fAmount)},
        {"fWeight", decimal(w.fWeight)},            {"cDes", std::string(FixedText(w.cDes))},
        {"cReceiver", std::string(FixedText(w.cReceiver))},
        {"cRAddr", std::string(FixedText(w.cRAddr))}, {"cSender", std::string(FixedText(w.cSender))},
        {"cGoods", std::string(FixedText(w.cGoods))}, {"cMemo", std::string(FixedText(w.cMemo))},
        {"cPayDir", std::string(FixedText(w.cPayDir))}, {"cMoney", std::string(FixedText(w.cMoney))}};
  };
  auto stored = kept();
  ASSERT_EQ("60*40*30W", stored[0].second);
  ASSERT_EQ("0.062500", stored[1].second);
  ASSERT_EQ("72345", stored[2].second);
  ASSERT_EQ("307.000000", stored[3].second);
  ASSERT_EQ("35.000000", stored[4].second);

  // Page 0 or 15: the waybill loaded shows what it holds, and Ctrl+S with
  // the focus in a slot of the kind given saves it with no message.
  auto resave = [&](CEntryFormBase& form, const std::function<bool()>& load, int focusKind,
                    const char16_t* lwh) {
    ASSERT_TRUE(load());
    EXPECT_EQ(lwh, form.Entry().texts[64]);
    EXPECT_EQ(u"0.0625", form.Entry().texts[63]);
    EXPECT_EQ(u"0.072345", form.Entry().texts[57]);
    form.FocusKind(focusKind);
    boxes_.Clear();
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return form.Entry().loadedId == 0; }))
        << Utf8FromWide(boxes_.LastText());
    EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
    EXPECT_EQ(stored, kept());
  };
  CQuickEntryDlg* quick = OpenQuickEntry();
  ASSERT_NE(nullptr, quick);
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE("page 0, save " + std::to_string(save));
    resave(*quick, [&] { return quick->LoadRecord(id, true); }, 2, u"60*40*30W");
  }

  {
    SCOPED_TRACE("page 1");
    CWaybillDlg* full = LoadOnPageOne(number);
    ASSERT_NE(nullptr, full) << Utf8FromWide(boxes_.LastText());
    full->NumberEdit(kFfWeight)->setFocus();
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return full->State().loadedId == 0; }))
        << Utf8FromWide(boxes_.LastText());
    EXPECT_EQ(stored, kept());
  }

  ASSERT_TRUE(testsupport::ExecOnDatabase(server_->Database(),
                                          "UPDATE client_rec SET clwh='W'" + where + ";"));
  stored = kept();
  ASSERT_EQ("W", stored[0].second);
  {
    SCOPED_TRACE("page 15");
    CSimpleEntryDlg* streamlined = OpenStreamlinedEntry();
    ASSERT_NE(nullptr, streamlined);
    resave(*streamlined, [&] { return streamlined->LoadRecord(id, true); }, 22, u"W");
    entrytest::SaveScreenshot(*app_.mainWindow, "entry_window_page15_resaved");
  }
}

// Every number box of page 1 emptied refuses the save, as a number box of
// the framework does, with a message that names it; the box keeps its
// (empty) text and gets the focus, and nothing is stored.
TEST_F(EntryWindowTest, PageOneRefusesAnEmptiedNumberBox) {
  ASSERT_DOUBLE_EQ(4.5, Stored("BR10000009").fWeight);
  CWaybillDlg* form = LoadOnPageOne("BR10000009");
  ASSERT_NE(nullptr, form) << Utf8FromWide(boxes_.LastText());
  const struct {
    int box;
    const char16_t* message;
  } cases[] = {
      {kFfWeight, u"重量：请输入一个数字。"},       {kFfAmount, u"运费：请输入一个数字。"},
      {kFfDValue, u"申报价值：请输入一个数字。"},   {kFfIValue, u"保价金额：请输入一个数字。"},
      {kFfPrice, u"单价：请输入一个数字。"},        {kFfItem, u"件：请输入一个整数。"},
      {kFfQuantity, u"数量：请输入一个整数。"},     {kFfGCustom, u"关税：请输入一个数字。"},
      {kFfGCRate, u"税率：请输入一个数字。"},       {kFfGWeight, u"货物重量：请输入一个数字。"},
      {kFfReserveNo, u"预留数值：请输入一个整数。"},
  };
  const int32_t loaded = form->State().loadedId;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    QLineEdit* box = form->NumberEdit(c.box);
    const QString before = box->text();
    if (box->isVisible()) {
      box->setFocus();
      box->selectAll();
      Key(Qt::Key_Delete);
    } else {
      box->clear();  // in a sub-pane not shown
      form->NumberEdit(kFfWeight)->setFocus();
    }
    ASSERT_TRUE(box->text().isEmpty());
    boxes_.Clear();
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(1u, boxes_.Count());
    EXPECT_EQ(c.message, boxes_.LastText());
    EXPECT_EQ(box, Focus());
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(loaded, form->State().loadedId) << "the form keeps the waybill";
    box->setText(before);
  }
  EXPECT_DOUBLE_EQ(4.5, Stored("BR10000009").fWeight);
}

// Each of page 1's six lock markers stands on the right of the field it
// locks, on the field's line; a click locks that field.
TEST_F(EntryWindowTest, PageOneLockMarkersStandBesideTheirFields) {
  ASSERT_TRUE(View()->OnCommand(kPageCommands[1]));
  auto* page = dynamic_cast<CWaybillPage*>(View()->CurrentPage());
  ASSERT_NE(nullptr, page);
  CWaybillDlg* form = page->Form();
  const int locked[6] = {kFfAddrFrom, kFfReceiver, kFfRPostcode, kFfSender, kFfSPostcode, kFfNum};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    QWidget* field = form->TextBox(locked[k]);
    CLinkLabel* marker = form->LockMarker(k);
    ASSERT_TRUE(field->isVisible());
    ASSERT_TRUE(marker->isVisible());
    const QRect f(field->mapTo(form, QPoint(0, 0)), field->size());
    const QRect m(marker->mapTo(form, QPoint(0, 0)), marker->size());
    EXPECT_GE(m.left(), f.right());
    EXPECT_LE(m.left() - f.right(), 8) << "right beside the field";
    EXPECT_GE(m.center().y(), f.top());
    EXPECT_LE(m.center().y(), f.bottom()) << "on the field's line";
  }
  entrytest::SaveScreenshot(*app_.mainWindow, "entry_window_page1_lock_markers");
  QTest::mouseClick(form->LockMarker(1), Qt::LeftButton);
  EXPECT_EQ(QStringLiteral("◆"), form->LockMarker(1)->text());
  EXPECT_FALSE(form->TextBox(kFfReceiver)->isEnabled());
  QTest::mouseClick(form->LockMarker(1), Qt::LeftButton);
  EXPECT_TRUE(form->TextBox(kFfReceiver)->isEnabled());
}

// A key that saves, F2, Ctrl+S or Enter in the last slot, saves the waybill
// once on page 0 and on page 15 wherever the focus is on the page (a slot,
// the page's list, the form itself, nowhere), the key held past the save.
// A press the form does not see runs the frame's save at once; the form,
// cleared with the focus in the customer field, then saves nothing on the
// presses the held key repeats: Qt's marked repeats, the release and press
// of one time that X11 sends unmarked, and for Enter a hold long enough to
// walk the cleared form to its last slot.  DHL draws the number from its
// series, which the one save advances by one, and no blank waybill follows.
TEST_F(EntryWindowTest, F2SavesOnceWhereverTheFocusIs) {
  enum Place { kSlot, kList, kForm, kNowhere, kLastSlot };
  enum Stroke { kF2, kF2Unmarked, kCtrlS, kEnter };
  const struct {
    int page;
    Place place;
    Stroke stroke;
    const char* name;
  } cases[] = {{0, kSlot, kF2, "slot"},  {0, kList, kF2, "list"},  {0, kForm, kF2, "form"},  {0, kNowhere, kF2, "nowhere"},
               {15, kSlot, kF2, "slot"}, {15, kList, kF2, "list"}, {15, kForm, kF2, "form"}, {15, kNowhere, kF2, "nowhere"},
               {0, kSlot, kF2Unmarked, "slot, F2 repeated unmarked"}, {15, kSlot, kF2Unmarked, "slot, F2 repeated unmarked"},
               {0, kSlot, kCtrlS, "slot, Ctrl+S"},   {0, kList, kCtrlS, "list, Ctrl+S"},
               {15, kSlot, kCtrlS, "slot, Ctrl+S"},  {15, kList, kCtrlS, "list, Ctrl+S"},
               {0, kLastSlot, kEnter, "last slot, Enter"}, {15, kLastSlot, kEnter, "last slot, Enter"}};
  // A key event with the time X11 gives it, sent as the platform sends one:
  // a press is first offered as a shortcut override.
  uint64_t clock = 1000000;
  auto send = [](QEvent::Type type, Qt::Key key, uint64_t time) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(nullptr, target);
    if (type == QEvent::KeyPress) {
      QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
      override.setTimestamp(time);
      QApplication::sendEvent(target, &override);
    }
    QKeyEvent event(type, key, Qt::NoModifier);
    event.setTimestamp(time);
    QApplication::sendEvent(target, &event);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("page ") + std::to_string(c.page) + ", focus " + c.name);
    CEntryFormBase* form = KeyDhlWaybill(c.page, "F2 once");
    ASSERT_NE(nullptr, form);
    CViewPage* page = View()->CurrentPage();
    switch (c.place) {
      case kSlot: break;
      case kList: page->grid->setFocus(); break;
      case kForm: form->setFocus(); break;
      case kNowhere: Focus()->clearFocus(); break;
      case kLastSlot: form->SlotEdit(form->ShownSlots() - 1)->setFocus(); break;
    }
    ASSERT_EQ(c.place == kNowhere, Focus() == nullptr);

    // The frame's save command is enabled for the page (its state follows
    // the page on a timer).
    auto* frame = dynamic_cast<CMainFrame*>(app_.mainWindow);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame->CommandAction(32772)->isEnabled(); }));

    const int64_t before = StoredWaybills();
    const int64_t next = SeriesNext("DHL"), nextTransfer = SeriesNext("2*");
    ASSERT_GT(next, 0);
    char number[16];
    std::snprintf(number, sizeof number, "%010lld", static_cast<long long>(next));
    boxes_.Clear();
    auto target = [&]() -> QWidget* { return Focus() ? Focus() : app_.mainWindow; };
    auto stored = [&] { return StoredWaybills() > before; };
    switch (c.stroke) {
      case kF2:
        QTest::keyPress(target(), Qt::Key_F2);
        QTest::simulateEvent(target(), true, Qt::Key_F2, Qt::NoModifier, QString(), true);  // held
        if (c.place != kSlot) {
          ASSERT_TRUE(testsupport::WaitUntil([&] { return StoredWaybills() == before + 1; }))
              << Utf8FromWide(boxes_.LastText());
        }
        QTest::keyRelease(target(), Qt::Key_F2);
        break;
      case kF2Unmarked:
        // The press; 660 ms later the first repeat, then one every 33 ms,
        // each a release and a press of one time with no repeat mark.
        send(QEvent::KeyPress, Qt::Key_F2, clock);
        for (int repeat = 0; repeat < 4; ++repeat) {
          const uint64_t time = clock + 660 + 33 * static_cast<uint64_t>(repeat);
          send(QEvent::KeyRelease, Qt::Key_F2, time);
          send(QEvent::KeyPress, Qt::Key_F2, time);
        }
        send(QEvent::KeyRelease, Qt::Key_F2, clock + 800);
        clock += 10000;
        break;
      case kCtrlS:
        QTest::keyPress(target(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(testsupport::WaitUntil(stored)) << Utf8FromWide(boxes_.LastText());
        QTest::simulateEvent(target(), true, Qt::Key_S, Qt::ControlModifier, QString(), true);  // held
        QTest::keyRelease(target(), Qt::Key_S, Qt::ControlModifier);
        break;
      case kEnter: {
        QTest::keyPress(target(), Qt::Key_Return);
        ASSERT_TRUE(testsupport::WaitUntil(stored)) << Utf8FromWide(boxes_.LastText());
        // Held long enough to reach every slot of the cleared form.
        for (int repeat = 0; repeat < form->ShownSlots() + 3; ++repeat)
          QTest::simulateEvent(target(), true, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QTest::keyRelease(target(), Qt::Key_Return);
        break;
      }
    }
    // Stored, the form ready for the next waybill and every key delivered.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return stored() && Focus() == form->CustomerEdit() && platform::KeptKeyCount() == 0;
    })) << Utf8FromWide(boxes_.LastText()) << " kept: " << platform::KeptKeyCount();
    EXPECT_EQ(before + 1, StoredWaybills());
    EXPECT_GT(app_.Link().FindWaybillId(0, number, false), 0) << number;
    EXPECT_EQ(next + 1, SeriesNext("DHL")) << "one number drawn";
    EXPECT_LE(SeriesNext("2*") - nextTransfer, 1);
    EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
    EXPECT_EQ(0, form->Entry().loadedId);
    EXPECT_EQ(form->CustomerEdit(), Focus()) << "ready for the next waybill";
    if (c.place == kNowhere)
      entrytest::SaveScreenshot(*app_.mainWindow, QStringLiteral("entry_window_f2_nowhere_page_%1").arg(c.page));
    // A form that went wrong starts the next case as a new waybill.
    form->Clear();
  }
}

// The presses and releases of one key that reach the program, in order,
// each once however many widgets it goes up through.
class KeyTimes : public QObject {
 public:
  explicit KeyTimes(int key) : key_(key) { QCoreApplication::instance()->installEventFilter(this); }
  size_t Presses() const {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [](const auto& e) { return !e.first; }));
  }
  // The key is up: the last event is a release (a held key's release is
  // followed by a press of the same time).
  bool Released() const { return !events_.empty() && events_.back().first; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != key_) return false;
    const std::pair<bool, uint64_t> event{type == QEvent::KeyRelease, key->timestamp()};
    if (events_.empty() || events_.back() != event) events_.push_back(event);
    return false;
  }

 private:
  int key_;
  std::vector<std::pair<bool, uint64_t>> events_;  // (release, time)
};

// F2 and Ctrl+S held for a second in a slot of page 0 and of page 15 on a
// real (virtual) X server, pressed through XTest and repeated by the server,
// save the waybill once a hold: one waybill, one number of DHL's series, no
// message; Ctrl let go while S still repeats types no s into the kept
// customer.  X11 sends a held key's repeats as a release and a press of one
// time, and Qt leaves both unmarked when the press had not come in as the
// release was read; that happens in some holds only, so there are many.
TEST_F(EntryWindowTest, HeldSaveKeysSaveOnceOnARealXServer) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: CTest runs it as shell_entry_window_x11_held_keys";
  shelltest::XTestKeyboard keyboard;
  ASSERT_TRUE(keyboard.Ready()) << keyboard.Error();
  // The first repeat after 500 ms, then 30 a second: 15 repeats are a second.
  ASSERT_TRUE(keyboard.SetRepeat(500, 30));
  constexpr size_t kRepeats = 15;
  const struct {
    int page;
    const char* keysym;
    Qt::Key key;
    bool ctrl;
    int holds;
    bool ctrlUpFirst;  // Ctrl is let go while S still repeats
  } cases[] = {{0, "F2", Qt::Key_F2, false, 10, false}, {15, "F2", Qt::Key_F2, false, 10, false},
               {0, "s", Qt::Key_S, true, 3, false},     {15, "s", Qt::Key_S, true, 3, false},
               {0, "s", Qt::Key_S, true, 3, true}};
  for (const auto& c : cases) {
    for (int hold = 1; hold <= c.holds; ++hold) {
      SCOPED_TRACE(std::string("page ") + std::to_string(c.page) + (c.ctrl ? ", Ctrl+" : ", ") + c.keysym +
                   (c.ctrlUpFirst ? ", Ctrl up first" : "") + ", hold " + std::to_string(hold));
      CEntryFormBase* form = KeyDhlWaybill(c.page, "held");
      ASSERT_NE(nullptr, form);
      const QString customer = form->CustomerEdit()->text();
      app_.mainWindow->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(app_.mainWindow));

      const int64_t before = StoredWaybills();
      const int64_t next = SeriesNext("DHL");
      ASSERT_GT(next, 0);
      boxes_.Clear();
      KeyTimes times(c.key);
      KeyTimes ctrlTimes(Qt::Key_Control);
      if (c.ctrl) {
        ASSERT_TRUE(keyboard.Press("Control_L"));
      }
      ASSERT_TRUE(keyboard.Press(c.keysym));
      if (c.ctrlUpFirst) {
        const bool repeating = testsupport::WaitUntil([&] { return times.Presses() >= 1 + kRepeats / 2; });
        ASSERT_TRUE(keyboard.Release("Control_L"));
        ASSERT_TRUE(repeating) << times.Presses() << " presses reached the program";
      }
      const bool held = testsupport::WaitUntil([&] { return times.Presses() >= 1 + kRepeats; });
      ASSERT_TRUE(keyboard.Release(c.keysym));
      if (c.ctrl && !c.ctrlUpFirst) {
        ASSERT_TRUE(keyboard.Release("Control_L"));
      }
      ASSERT_TRUE(held) << times.Presses() << " presses reached the program";
      // The key up, and Ctrl up too: a release still on its way would be
      // kept by the next waybill's waits, and the keys typed then with it.
      ASSERT_TRUE(testsupport::WaitUntil([&] { return times.Released() && (!c.ctrl || ctrlTimes.Released()); }));
      // Stored, the form ready for the next waybill and every key the save
      // kept (the repeats, Ctrl's release) delivered.
      ASSERT_TRUE(testsupport::WaitUntil([&] {
        return StoredWaybills() > before && Focus() == form->CustomerEdit() && platform::KeptKeyCount() == 0;
      })) << Utf8FromWide(boxes_.LastText()) << " kept: " << platform::KeptKeyCount()
          << " stored: " << StoredWaybills() - before << " customer: " << form->CustomerEdit()->text().toStdString()
          << " focus: " << (Focus() ? Focus()->metaObject()->className() : "none")
          << " presses: " << times.Presses();
      EXPECT_EQ(before + 1, StoredWaybills());
      EXPECT_EQ(next + 1, SeriesNext("DHL")) << "one number drawn";
      EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
      EXPECT_EQ(form->CustomerEdit(), Focus()) << "ready for the next waybill";
      if (c.ctrlUpFirst) EXPECT_EQ(customer, form->CustomerEdit()->text()) << "the repeating S typed nothing";
      form->Clear();
    }
  }
}

// Every other form whose keys save, store, delete or send acts once a
// stroke, through the one guard the entry forms use: a press the held key
// repeats (marked by Qt, or a release and a press of one time as X11 sends
// them unmarked) does nothing, and a stroke of the same key in the same
// place then acts (each form, empty, answers it with a message).
TEST_F(EntryWindowTest, HeldKeysDoNothingOnTheOtherForms) {
  enum Where { kFirstField, kBagScan, kBagNumber, kSealNumber, kHandOverNumber };
  const struct {
    int page;
    Where where;
    const char* text;  // what the field holds
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
  } cases[] = {
      {3, kHandOverNumber, "", Qt::Key_Return, Qt::NoModifier, "hand-over desk, Enter"},
      {4, kFirstField, "", Qt::Key_S, Qt::ControlModifier, "directory, Ctrl+S"},
      {10, kBagNumber, "", Qt::Key_S, Qt::ControlModifier, "bagging, Ctrl+S"},
      {10, kBagScan, "", Qt::Key_Return, Qt::NoModifier, "bagging, Enter in the scan box"},
      {11, kSealNumber, "NOSUCHBAG01", Qt::Key_Return, Qt::NoModifier, "seal, Enter in the bag number"},
  };
  uint64_t clock = 5000000;
  // A key event as the platform sends it: a press is first offered as a
  // shortcut override, and goes on when nobody takes that.
  auto send = [](QWidget* target, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers,
                 uint64_t time, bool marked) {
    if (type == QEvent::KeyPress) {
      QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, QString(), marked);
      override.setTimestamp(time);
      QApplication::sendEvent(target, &override);
    }
    QKeyEvent event(type, key, modifiers, QString(), marked);
    event.setTimestamp(time);
    QApplication::sendEvent(target, &event);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(View()->OnCommand(kPageCommands[c.page]));
    CViewPage* page = View()->CurrentPage();
    ASSERT_NE(nullptr, page);
    QLineEdit* field = nullptr;
    switch (c.where) {
      case kFirstField:
        ASSERT_NE(nullptr, page->entryPanel);
        for (QLineEdit* edit : page->entryPanel->findChildren<QLineEdit*>()) {
          if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) {
            field = edit;
            break;
          }
        }
        break;
      case kBagScan: field = dynamic_cast<CBaggingPage*>(page)->Form()->ScanEdit(); break;
      case kBagNumber: field = dynamic_cast<CBaggingPage*>(page)->Form()->NumberEdit(); break;
      case kSealNumber: field = dynamic_cast<CBagSealPage*>(page)->Form()->NumberEdit(); break;
      case kHandOverNumber: field = dynamic_cast<CSendScanPage*>(page)->Form()->NumberEdit(); break;
    }
    ASSERT_NE(nullptr, field);
    field->setFocus();
    ASSERT_EQ(field, Focus());
    field->setText(QString::fromUtf8(c.text));
    boxes_.Clear();
    // Held: a marked repeat, then a release and a press of one time.
    send(field, QEvent::KeyPress, c.key, c.modifiers, clock, true);
    send(field, QEvent::KeyRelease, c.key, c.modifiers, clock + 40, false);
    send(field, QEvent::KeyPress, c.key, c.modifiers, clock + 40, false);
    send(field, QEvent::KeyRelease, c.key, c.modifiers, clock + 90, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
    // A stroke.
    field->setFocus();
    send(field, QEvent::KeyPress, c.key, c.modifiers, clock + 1000, false);
    send(field, QEvent::KeyRelease, c.key, c.modifiers, clock + 1100, false);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return boxes_.Count() > 0; })) << "a stroke acts";
    clock += 10000;
  }
}

// The hand-over desk (page 3) keeps the scanned number selected so that the
// next scan replaces it; after a lock and its unlock the number is selected
// again in the box that had the focus, and the next scan replaces it.
TEST_F(EntryWindowTest, TheScannedNumberIsSelectedAgainAfterAnUnlock) {
  ASSERT_TRUE(app_.LoadDictionaries());
  ASSERT_TRUE(View()->OnCommand(kPageCommands[3]));
  auto* page = dynamic_cast<CSendScanPage*>(View()->CurrentPage());
  ASSERT_NE(nullptr, page);
  CSendScanDlg* form = page->Form();
  form->SetCarrier(app_.FindSupplier(1));
  QLineEdit* box = form->NumberEdit();
  box->setFocus();
  Keys("BR19999999");  // no such parcel: refused, the number kept selected
  Key(Qt::Key_Return);
  ASSERT_EQ(QStringLiteral("BR19999999"), box->selectedText()) << Utf8FromWide(boxes_.LastText());

  auto* frame = dynamic_cast<CMainFrame*>(app_.mainWindow);
  ASSERT_NE(nullptr, frame);
  bool covered = false;
  frame->SetModalRunner([&](QDialog&) {
    covered = box->selectedText().isEmpty();
    return kLockUnlocked;
  });
  frame->ExecuteCommand(kCmdLock);
  EXPECT_TRUE(covered) << "the cover took the selection";
  ASSERT_EQ(box, Focus());
  EXPECT_EQ(QStringLiteral("BR19999999"), box->selectedText());
  Keys("BR10000024");
  EXPECT_EQ(QStringLiteral("BR10000024"), box->text()) << "the next scan replaces the number";
}

// After a change of kind the operator goes on typing in the form, on page 0
// and on page 15: a name typed right after a pick from the kind list lands
// in the customer field, and after a waybill of another kind is loaded (from
// the list) the focus is on one of the form's fields.  The program runs on a
// language file of the system's ids only, as the central server's may be:
// the loaded waybill's save button reads "保 存".
TEST_F(EntryWindowTest, AKindChangeLeavesTheFocusOnAField) {
  const std::filesystem::path system = folder_.Path() / "system";
  std::filesystem::create_directories(system);
  testsupport::WriteLanguageFile(system, "00", testsupport::SystemTexts());
  ASSERT_TRUE(AppLanguage().Load(system.string() + "/", "00"));
  struct Restore {
    ~Restore() { shelltest::LoadProgramLanguage("00"); }
  } restore;
  const char* number = "BR10000024";
  const int32_t id = app_.Link().FindWaybillId(0, number, false);
  ASSERT_GT(id, 0);
  const std::string loadedKind(FixedText(Stored(number).cZizKind));
  const QString otherKind = loadedKind == "DHL" ? QStringLiteral("EMS") : QStringLiteral("DHL");
  for (int pageIndex : {0, 15}) {
    SCOPED_TRACE("page " + std::to_string(pageIndex));
    CEntryFormBase* form = OpenEntryPage(pageIndex);
    ASSERT_NE(nullptr, form);
    PickKind(*form, otherKind);
    ASSERT_NE(nullptr, form->Kind());
    ASSERT_EQ(otherKind.toStdString(), form->Kind()->cemskind);
    shelltest::TypeIntoFocus(QStringLiteral("深圳"));
    EXPECT_EQ(form->CustomerEdit(), Focus());
    EXPECT_EQ(QStringLiteral("深圳"), form->CustomerEdit()->text());
    entrytest::SaveScreenshot(*app_.mainWindow, QStringLiteral("entry_window_kind_picked_page_%1").arg(pageIndex));

    View()->CurrentPage()->grid->setFocus();
    boxes_.Clear();
    ASSERT_TRUE(pageIndex == 0 ? static_cast<CQuickEntryDlg*>(form)->LoadRecord(id, true)
                               : static_cast<CSimpleEntryDlg*>(form)->LoadRecord(id, true))
        << Utf8FromWide(boxes_.LastText());
    ASSERT_EQ(loadedKind, form->Kind()->cemskind);
    QWidget* focus = Focus();
    ASSERT_NE(nullptr, focus);
    EXPECT_NE(form, focus) << "the form itself takes no keys";
    EXPECT_TRUE(form->isAncestorOf(focus)) << focus->metaObject()->className();
    EXPECT_TRUE(focus->isEnabled() && focus->isVisible());
    EXPECT_NE(nullptr, qobject_cast<QLineEdit*>(focus)) << focus->metaObject()->className();
    EXPECT_EQ(QStringLiteral("保 存"), form->SaveButton()->text());
    entrytest::SaveScreenshot(*app_.mainWindow, QStringLiteral("entry_window_kind_loaded_page_%1").arg(pageIndex));
    form->Clear();
  }
}

// The desks against a slow central server (every reply held back 150 ms, as
// over a network: a hand-over then waits about half a second) on a real
// (virtual) X server, with a barcode scanner's bursts pressed through XTest
// from a thread of its own, each as fast as the X server takes the keys.
// Scans that come while a desk waits for the server are all taken, in
// order: none is dropped, none runs on the number before it.  Each case
// has a stand-in of its own (a parcel goes once).
class SlowServerScans : public EntryWindowTest {
 protected:
  static void SetUpTestSuite() { root_ = std::make_unique<shelltest::TempFolder>(); }

  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X server: CTest runs it as shell_entry_window_x11_scan_bursts";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    server_ = std::make_unique<StandInServer>(BRANTLE_BINARY_DIR "/localserver/brantle-server",
                                              root_->Path() / ("slow-" + name),
                                              std::vector<std::string>{"--reply-delay-ms", "150"});
    ASSERT_TRUE(server_->Ready()) << server_->Log();
    {
      localserver::Database db(server_->Database());
      db.Exec("BEGIN");
      localserver::LoadSampleBagging(db);
      db.Exec("COMMIT");
    }
    EntryWindowTest::SetUp();
    if (HasFatalFailure()) return;
    app_.mainWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app_.mainWindow));
  }
  void TearDown() override {
    if (scanner_.joinable()) scanner_.join();
    EntryWindowTest::TearDown();
  }

  // Sends the scans from the scanner's thread, `pauseMs` apart (0: back to
  // back); the test goes on at once, its window thread taking the keys.
  void Scan(std::vector<std::string> scans, int pauseMs) {
    scanner_ = std::thread([this, scans = std::move(scans), pauseMs] {
      shelltest::XTestKeyboard keyboard;
      bool typed = keyboard.Ready();
      for (size_t i = 0; typed && i < scans.size(); ++i) {
        if (i > 0 && pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        typed = keyboard.Type(scans[i]);
      }
      scannerFailed_ = !typed;
    });
  }
  // The scanner's keys have all been sent.
  bool ScannerDone() {
    if (scanner_.joinable()) scanner_.join();
    return !scannerFailed_;
  }

  int64_t Value(const std::string& sql) const { return testsupport::CountOnDatabase(server_->Database(), sql); }

  // Page 3 ready for scans: a carrier chosen, nothing printed, the number box
  // focused.
  CSendScanDlg* OpenHandOverDesk() {
    if (!app_.LoadDictionaries() || !View()->OnCommand(kPageCommands[3])) return nullptr;
    auto* page = dynamic_cast<CSendScanPage*>(View()->CurrentPage());
    if (page == nullptr) return nullptr;
    CSendScanDlg* form = page->Form();
    form->SetCarrier(app_.FindSupplier(1));
    form->WaybillPrintCheck()->setChecked(false);
    form->printWaybill = [](int32_t) { return 1; };
    form->printInvoice = [](int32_t, int) { return 1; };
    form->NumberEdit()->setFocus();
    return form;
  }
  // Two scans on page 3: both parcels handed over and listed, the second
  // number left selected in the box.
  void HandOverTwoScans(int pauseMs) {
    CSendScanDlg* form = OpenHandOverDesk();
    ASSERT_NE(nullptr, form);
    const int32_t first = app_.Link().FindWaybillId(0, "BR10000024", false);
    const int32_t second = app_.Link().FindWaybillId(0, "BR10000028", false);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    auto state = [&](const char* number) {
      const int32_t id = std::string_view(number) == "BR10000024" ? first : second;
      return Value("SELECT nstate FROM client_rec WHERE irid=" + std::to_string(id));
    };
    ASSERT_EQ(0, state("BR10000024"));
    ASSERT_EQ(0, state("BR10000028"));
    boxes_.Clear();
    Scan({"BR10000024\n", "BR10000028\n"}, pauseMs);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return state("BR10000024") == 1 && state("BR10000028") == 1; }))
        << Utf8FromWide(boxes_.LastText()) << " box: " << form->NumberEdit()->text().toStdString() << " focus: "
        << (Focus() ? Focus()->metaObject()->className() : "none");
    ASSERT_TRUE(ScannerDone());
    // Both rows listed, the second number selected and every key the waits
    // kept delivered.
    CViewPage* page = View()->CurrentPage();
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      return page->grid->RowCount() == 2 && form->NumberEdit()->selectedText() == QStringLiteral("BR10000028") &&
             platform::KeptKeyCount() == 0;
    })) << page->grid->RowCount() << " kept: " << platform::KeptKeyCount();
    EXPECT_EQ(u"BR10000024", page->grid->CellText(0, 2));
    EXPECT_EQ(u"BR10000028", page->grid->CellText(1, 2));
    EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
    EXPECT_EQ(QStringLiteral("BR10000028"), form->NumberEdit()->selectedText());
  }

  // Two waybills scanned into an open bag on page 10: two rows, each
  // waybill bagged once.
  void BagTwoScans(int pauseMs) {
    ASSERT_TRUE(View()->OnCommand(kPageCommands[10]));
    auto* page = dynamic_cast<CBaggingPage*>(View()->CurrentPage());
    ASSERT_NE(nullptr, page);
    CBaggingDlg* form = page->Form();
    form->ScanEdit()->setFocus();
    Keys("BC00000099");  // a new bag
    Key(Qt::Key_Return);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return form->BagId() > 0; })) << Utf8FromWide(boxes_.LastText());
    form->ScanEdit()->setFocus();
    boxes_.Clear();
    Scan({"SV70000001\n", "SV70000002\n"}, pauseMs);
    auto bagged = [&](int irid) { return Value("SELECT ixbag FROM client_rec WHERE irid=" + std::to_string(irid)); };
    // The window thread takes the scans as they come (the scanner is not
    // waited for first): both rows listed, then every key the waits kept
    // delivered.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return form->Grid()->RowCount() == 2; }))
        << form->Grid()->RowCount() << " " << Utf8FromWide(boxes_.LastText());
    ASSERT_TRUE(ScannerDone());
    EXPECT_TRUE(testsupport::WaitUntil([] { return platform::KeptKeyCount() == 0; })) << platform::KeptKeyCount();
    EXPECT_EQ(2, form->Grid()->RowCount());
    EXPECT_EQ(u"SV70000001", form->Grid()->CellText(0, 1));
    EXPECT_EQ(u"SV70000002", form->Grid()->CellText(1, 1));
    EXPECT_EQ(1, bagged(70001));
    EXPECT_EQ(1, bagged(70002));
    EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
  }

  std::thread scanner_;
  std::atomic<bool> scannerFailed_{false};
};

TEST_F(SlowServerScans, TheHandOverDeskTakesTwoScansBackToBack) { HandOverTwoScans(0); }
TEST_F(SlowServerScans, TheHandOverDeskTakesTwoScansAThirdOfASecondApart) { HandOverTwoScans(300); }
TEST_F(SlowServerScans, BaggingTakesTwoScansBackToBack) { BagTwoScans(0); }
TEST_F(SlowServerScans, BaggingTakesTwoScansAThirdOfASecondApart) { BagTwoScans(300); }

// A burst typed while page 0 waits for its save lands where the focus is
// once the save is done: in the customer field of the cleared form, not in
// the weight slot the save began from and not lost.
TEST_F(SlowServerScans, KeysTypedDuringASaveLandInTheFieldFocusedAfterIt) {
  CEntryFormBase* form = KeyDhlWaybill(0, "burst");
  ASSERT_NE(nullptr, form);
  const int64_t before = StoredWaybills();
  boxes_.Clear();
  // F2 saves on its release; the burst follows at once, during the save.
  scanner_ = std::thread([this] {
    shelltest::XTestKeyboard keyboard;
    scannerFailed_ = !(keyboard.Ready() && keyboard.Press("F2") && keyboard.Release("F2") && keyboard.Type("12345"));
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return StoredWaybills() > before; })) << Utf8FromWide(boxes_.LastText());
  ASSERT_TRUE(ScannerDone());
  // The whole burst delivered, the release of "5" among them.
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    return form->CustomerEdit()->text() == QStringLiteral("12345") && platform::KeptKeyCount() == 0;
  })) << form->CustomerEdit()->text().toStdString() << " kept: " << platform::KeptKeyCount();
  EXPECT_EQ(form->CustomerEdit(), Focus());
  EXPECT_EQ(before + 1, StoredWaybills());
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
}

// The desks' questions on a real X server, shown as the program shows them
// (real message boxes), while a scanner types on: no scan answers a
// question.  The operator reads each question a while after the scanner
// is done, then answers it; the scans kept meanwhile are taken after.
class SlowServerQuestions : public SlowServerScans {
 protected:
  void SetUp() override {
    SlowServerScans::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    service_.SetParent(app_.mainWindow);
    realBoxes_ = std::make_unique<platform::ScopedMessageBoxService>(&service_);
    operator_.setInterval(10);
    QObject::connect(&operator_, &QTimer::timeout, [this] { Look(); });
    operator_.start();
  }
  void TearDown() override {
    operator_.stop();
    realBoxes_.reset();
    SlowServerScans::TearDown();
  }

  // Sends the keys from the scanner's thread and tells when the X server
  // has handled them all.
  void Send(std::function<bool(shelltest::XTestKeyboard&)> keys) {
    sent_ = false;
    scanner_ = std::thread([this, keys = std::move(keys)] {
      shelltest::XTestKeyboard keyboard;
      scannerFailed_ = !(keyboard.Ready() && keys(keyboard) && keyboard.Sync());
      sent_ = true;
    });
  }
  // The scans `pauseMs` apart (0: back to back).
  void ScanOnAndOn(std::vector<std::string> scans, int pauseMs) {
    Send([scans = std::move(scans), pauseMs](shelltest::XTestKeyboard& keyboard) {
      for (size_t i = 0; i < scans.size(); ++i) {
        if (i > 0 && pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (!keyboard.Type(scans[i])) return false;
      }
      return true;
    });
  }

  // A question as the operator met it: its text, and whether it was still
  // up when the operator answered it, after reading it `readMs`.
  struct Asked {
    QString text;
    bool upWhenAnswered = false;
    bool operator==(const Asked&) const = default;
  };
  // The operator's answer: a key through the X server, or a click.
  static void PressReturn() {
    shelltest::XTestKeyboard keyboard;
    keyboard.Press("Return");
    keyboard.Release("Return");
    keyboard.Sync();
  }
  static void ClickNo(QMessageBox& box) {
    QAbstractButton* no = box.button(QMessageBox::No);
    QTest::mouseClick(no != nullptr ? no : box.button(QMessageBox::Ok), Qt::LeftButton);
  }
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      // The window manager gives the window back the focus once a question
      // has gone (Xvfb has none).
      if (QApplication::activeModalWidget() == nullptr && QApplication::activeWindow() == nullptr &&
          app_.mainWindow != nullptr)
        app_.mainWindow->activateWindow();
      return;
    }
    if (box != reading_) {
      reading_ = box;
      read_.start();
      asked_.push_back({box->text(), false});
      return;
    }
    if (answered_ == box) {
      // Not taken in time: a test fails rather than hangs.
      if (read_.elapsed() > readMs_ + 5000) {
        asked_.push_back({QStringLiteral("(the answer was not taken)"), false});
        ClickNo(*box);
      }
      return;
    }
    if (!sent_ || read_.elapsed() < readMs_) return;
    answered_ = box;
    asked_.back().upWhenAnswered = true;
    if (answerWithKey_) PressReturn();
    else ClickNo(*box);
  }
  bool NoQuestionUp() const { return QApplication::activeModalWidget() == nullptr; }
  // Page 0 with a DHL waybill for C002 of 5 kg and no destination keyed, the
  // focus in the weight.
  bool KeyDhlWithoutDestination() {
    CQuickEntryDlg* form = OpenQuickEntry();
    if (form == nullptr) return false;
    form->SelectKindByCode("DHL");
    if (form->Kind() == nullptr || form->Kind()->cemskind != "DHL" || !form->SelectCustomer(2)) return false;
    form->FocusKind(4);
    Keys("5");
    return true;
  }
  std::string Texts() const {
    std::string texts;
    for (const Asked& a : asked_) texts += "[" + a.text.toStdString() + (a.upWhenAnswered ? "] " : "] (gone) ");
    return texts;
  }
  // The state of a waybill (-1 without it); its id is looked up once,
  // before the scans.
  int64_t StateOf(const char* number) {
    int32_t& id = ids_[number];
    if (id == 0) id = app_.Link().FindWaybillId(0, number, false);
    return id > 0 ? Value("SELECT nstate FROM client_rec WHERE irid=" + std::to_string(id)) : -1;
  }
  std::map<std::string, int32_t> ids_;

  platform::QtMessageBoxService service_;
  std::unique_ptr<platform::ScopedMessageBoxService> realBoxes_;
  QTimer operator_;
  QPointer<QMessageBox> reading_, answered_;
  QElapsedTimer read_;
  std::vector<Asked> asked_;
  std::atomic<bool> sent_{true};
  int readMs_ = platform::kQuestionGuardMs + 300;
  bool answerWithKey_ = true;
};

// Page 3: three scans, the first of a parcel handed over before.  Its
// question (handed over already) waits through the other two scans, typed
// on back to back or a third of a second apart; after a deliberate Enter
// both other parcels are handed over.
TEST_F(SlowServerQuestions, TheHandOverDeskKeepsTheScansThatFollowARefusal) {
  for (int pauseMs : {0, 300}) {
    SCOPED_TRACE("scans " + std::to_string(pauseMs) + " ms apart");
    CSendScanDlg* form = OpenHandOverDesk();
    ASSERT_NE(nullptr, form);
    CViewPage* page = View()->CurrentPage();
    const int rows = page->grid->RowCount();
    if (rows == 0) {
      ScanOnAndOn({"BR10000004\n"}, 0);
      ASSERT_TRUE(testsupport::WaitUntil(
          [&] { return page->grid->RowCount() == 1 && sent_ && platform::KeptKeyCount() == 0; }))
          << Texts();
      ASSERT_TRUE(ScannerDone());
      ASSERT_TRUE(asked_.empty()) << Texts();
    }
    const char* second = pauseMs == 0 ? "BR13000002" : "BR10000040";
    const char* third = pauseMs == 0 ? "BR13000003" : "BR13000001";
    ASSERT_EQ(0, StateOf(second));
    ASSERT_EQ(0, StateOf(third));
    asked_.clear();
    const int before = page->grid->RowCount();
    ScanOnAndOn({"BR10000004\n", std::string(second) + "\n", std::string(third) + "\n"}, pauseMs);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      return StateOf(second) == 1 && StateOf(third) == 1 && sent_ && NoQuestionUp() &&
             platform::KeptKeyCount() == 0;
    })) << Texts() << " " << form->NumberEdit()->text().toStdString();
    ASSERT_TRUE(ScannerDone());
    EXPECT_EQ((std::vector<Asked>{{platform::ToQString(AppLanguage().Text(200021)), true}}), asked_);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return page->grid->RowCount() == before + 2; }))
        << page->grid->RowCount();
    EXPECT_EQ(platform::FromQString(QString::fromLatin1(second)), page->grid->CellText(before, 2));
    EXPECT_EQ(platform::FromQString(QString::fromLatin1(third)), page->grid->CellText(before + 1, 2));
    EXPECT_EQ(QString::fromLatin1(third), form->NumberEdit()->selectedText());
  }
}

// Page 10: a scan refused by its control code, then two more, back to back
// or a third of a second apart.  The refusal waits for the operator; then
// both waybills are bagged, each on its own.
TEST_F(SlowServerQuestions, BaggingKeepsTheScansThatFollowARefusal) {
  ASSERT_TRUE(app_.LoadDictionaries());  // the control-code rules among them
  ASSERT_TRUE(View()->OnCommand(kPageCommands[10]));
  auto* page = dynamic_cast<CBaggingPage*>(View()->CurrentPage());
  ASSERT_NE(nullptr, page);
  CBaggingDlg* form = page->Form();
  const QString refusal = platform::ToQString(AppLanguage().Text(380010)) + QStringLiteral("\n━━━━━━━━\n") +
                          QStringLiteral("EXP 出口管制，暂停收寄");
  struct Case {
    int pauseMs;
    const char* bag;
    const char* second;
    const char* third;
    int secondId, thirdId;
  } cases[] = {{0, "BC00000099", "SV50000013", "SV50000014", 13, 14},
               {300, "BC00000098", "SV70000001", "SV70000002", 70001, 70002}};
  for (const Case& c : cases) {
    SCOPED_TRACE("scans " + std::to_string(c.pauseMs) + " ms apart");
    form->ScanEdit()->setFocus();
    Keys(c.bag);  // a new bag
    Key(Qt::Key_Return);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return form->BagId() > 0 && form->Grid()->RowCount() == 0 && platform::KeptKeyCount() == 0;
    }));
    form->ScanEdit()->setFocus();
    asked_.clear();
    ScanOnAndOn({"SV50000006\n", std::string(c.second) + "\n", std::string(c.third) + "\n"}, c.pauseMs);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      return form->Grid()->RowCount() == 2 && sent_ && NoQuestionUp() && platform::KeptKeyCount() == 0;
    })) << form->Grid()->RowCount() << " " << Texts();
    ASSERT_TRUE(ScannerDone());
    EXPECT_EQ((std::vector<Asked>{{refusal, true}}), asked_);
    ASSERT_EQ(2, form->Grid()->RowCount());
    EXPECT_EQ(platform::FromQString(QString::fromLatin1(c.second)), form->Grid()->CellText(0, 3));
    EXPECT_EQ(platform::FromQString(QString::fromLatin1(c.third)), form->Grid()->CellText(1, 3));
    EXPECT_EQ(0, Value("SELECT ixbag FROM client_rec WHERE irid=6"));
    EXPECT_EQ(1, Value("SELECT ixbag FROM client_rec WHERE irid=" + std::to_string(c.secondId)));
    EXPECT_EQ(1, Value("SELECT ixbag FROM client_rec WHERE irid=" + std::to_string(c.thirdId)));
  }
}

// Page 0: a DHL waybill for C002 of 5 kg with no destination, F2, and a
// scan at once.  The empty-destination question stays up through the scan;
// after No nothing is stored and neither DHL's number nor the transfer
// number series has moved, and the scan lands whole in the destination the
// answer went back to.
TEST_F(SlowServerQuestions, PageZeroKeepsAScanFromTheEmptyDestinationQuestion) {
  ASSERT_TRUE(KeyDhlWithoutDestination());
  const int64_t stored = StoredWaybills();
  const int64_t dhl = SeriesNext("DHL");
  const int64_t transfer = SeriesNext("2*");
  answerWithKey_ = false;  // No, with a click
  Send([](shelltest::XTestKeyboard& keyboard) {
    return keyboard.Press("F2") && keyboard.Release("F2") && keyboard.Type("SCAN999\n");
  });
  EXPECT_TRUE(testsupport::WaitUntil([&] { return sent_ && !asked_.empty() && NoQuestionUp() &&
                                                  platform::KeptKeyCount() == 0; }))
      << asked_.size();
  ASSERT_TRUE(ScannerDone());
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ((Asked{QStringLiteral("目的地为空：这票运单既不能计价也不能分拨。仍然保存吗？"), true}), asked_.front());
  EXPECT_EQ(stored, StoredWaybills());
  EXPECT_EQ(dhl, SeriesNext("DHL"));
  EXPECT_EQ(transfer, SeriesNext("2*"));
  auto* page = dynamic_cast<CQuickEntryPage*>(View()->CurrentPage());
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(QStringLiteral("SCAN999"), page->Form()->SlotEdit(page->Form()->SlotOfKind(1))->text());
  entrytest::SaveScreenshot(*app_.mainWindow, QStringLiteral("entry_window_question_kept_scan"));
}

// A key pressed a second after a question came up is meant for it: Enter
// answers page 0's empty-destination question with Yes, and the waybill is
// stored without a destination.
TEST_F(SlowServerQuestions, AKeyPressedASecondAfterAQuestionCameUpAnswersIt) {
  ASSERT_TRUE(KeyDhlWithoutDestination());
  const int64_t stored = StoredWaybills();
  readMs_ = 1000;
  Send([](shelltest::XTestKeyboard& keyboard) { return keyboard.Press("F2") && keyboard.Release("F2"); });
  EXPECT_TRUE(testsupport::WaitUntil([&] { return StoredWaybills() == stored + 1 && sent_ && NoQuestionUp() &&
                                                  platform::KeptKeyCount() == 0; }))
      << asked_.size();
  ASSERT_TRUE(ScannerDone());
  EXPECT_EQ((std::vector<Asked>{{QStringLiteral("目的地为空：这票运单既不能计价也不能分拨。仍然保存吗？"), true}}),
            asked_);
  EXPECT_EQ(stored + 1, StoredWaybills());
}

}  // namespace
