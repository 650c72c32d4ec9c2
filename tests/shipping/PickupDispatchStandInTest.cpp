// Page 16 against the stand-in server and its sample: the two order lists,
// a courier assigned in the dispatch dialog with the courier's notice queued
// on the server, a notice to the customer written in the messenger editor,
// and recipients whose OpenID fails the prefix rule never queued.  The
// queued notices are read back from the stand-in's database with their
// fields text byte for byte.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QCheckBox>

#include <fstream>
#include <iterator>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "server/ServerLink.h"
#include "shell/CourierMessages.h"
#include "shipping/CourierMessageDlg.h"
#include "shipping/PickupDispatchDlg.h"
#include "shipping/PreInputPage.h"
#include "tests/QtTestSupport.h"
#include "tests/WaitUntil.h"
#include "tests/server/StandInLinkSuite.h"
#include "tests/server/StandInDatabase.h"
#include "ui/LinkLabel.h"
#include "tests/shell/ShellTestSupport.h"
#include "ui/ViewHost.h"

namespace {

std::string G(std::u16string_view text) { return GbkFromWide(text); }

// A view host with a fixed 1280x800 screen and three staff names; its link stays null until SetUp
// points it at the suite's link, so ServerLink returns null before that.
class LinkHost : public CViewHost {
 public:
  QSize ScreenSize() const override { return QSize(1280, 800); }
  CServerLink* ServerLink() override { return link; }
  // Only 李四 and 王五 of these get messenger ids in staffIds_, so 张三 has no id and no account through
  // the page services.
  std::vector<std::u16string> StaffNames() const override { return {u"张三", u"李四", u"王五"}; }
  CServerLink* link = nullptr;
};

// Writes a PNG of the widget's current rendering under the build's screenshots folder, creating
// the folder first; a failed save is a non-fatal expectation that reports the path, so the test
// goes on.
void Save(QWidget& widget, const QString& name) {
  QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
  const QString path = QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/") + name + ".png";
  EXPECT_TRUE(widget.grab().toImage().save(path)) << path.toStdString();
}

// Types text of any script into the widget, one key event a character.
void Type(QWidget* widget, const QString& text) {
  // Each character goes as a press and release with key code 0 and the character as event text,
  // which lets characters such as Chinese reach the widget as text; QTest::keyClicks is used
  // instead where the text is ASCII.
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// A queued notice as the stand-in stored it.
struct Queued {
  // Compared with kPickupDispatchKind or kCustomerNoticeKind; icid is 0 on the courier's notice
  // and the customer's id (2) on a customer notice, as the tests assert.
  int kind = 0;
  int icid = 0;
  std::string openId, sender, url;
  // Read from the blob column by its byte count rather than as text, so every GBK byte survives
  // and comparisons are exact.
  std::string fields;  // GBK bytes as sent
};

}  // namespace

class PickupDispatchStandIn : public testsupport::StandInLinkSuite<PickupDispatchStandIn> {
 public:
  static constexpr const char* kRootName = "brantle-pickup";

 protected:
  // Each step is asserted, and a fatal failure in SetUp makes gtest skip the test body, so no test
  // runs without a login and loaded definitions.
  void SetUp() override {
    shelltest::LoadProgramLanguage("00");
    ASSERT_NO_FATAL_FAILURE(OpenLink("00", "PC-PICK"));
    ASSERT_GT(link_.Login(u"admin", u"admin123", 0), 0);
    // The definitions as start-up takes them: the server's file.
    FileRequest file;
    // The notice definitions are fetched as the server's configuration file (grade 255, kind
    // "系统配置" in GBK), read back from folder_ as raw bytes and handed to LoadConfig, which must
    // return 1.
    file.grade = 255;
    file.kind = G(u"系统配置");
    file.title = file.fileName = "WeChat_Mess.txt";
    file.localPath = (folder_ / "WeChat_Mess.txt").string();
    ASSERT_EQ(1, link_.DownloadFile(file));
    std::ifstream in(file.localPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(messages_.LoadConfig(text), 1);

    // 李四's id starts "oBR" and 王五's "oXX"; the tests show 李四 can be notified and 王五 never is, so
    // this pair gives one courier on each side of the prefix rule.
    staffIds_ = {{u"李四", "oBRcourierLi0000000000000003"}, {u"王五", "oXXcourierWang00000000000004"}};
    host_.link = &link_;
    page_ = std::make_unique<CPreInputPage>();
    page_->host = &host_;
    page_->index = 16;
    page_->services.link = &link_;
    page_->services.messages = &messages_;
    page_->services.userName = link_.Session().userName;
    page_->services.staffNames = host_.StaffNames();
    // Names without an entry, such as 张三, give an empty id.
    page_->services.staffMessageId = [this](std::u16string_view name) {
      auto it = staffIds_.find(std::u16string(name));
      return it != staffIds_.end() ? it->second : std::string();
    };
    // Accounts exist only for 李四 and 王五; any other name gives an empty string.
    page_->services.staffAccount = [](std::u16string_view name) {
      return name == u"李四" ? std::string("li") : name == u"王五" ? std::string("wang") : std::string();
    };
    // A fixed clock makes the time stamp in queued notices predictable; it appears as "1-9 08:05"
    // in the expected fields below.
    page_->services.now = [] { return QDateTime(QDate(2026, 1, 9), QTime(8, 5)); };
    page_->servicesSet = true;
    // The window is created and OnPageCreated run before resize and show; the tests then reach the
    // lists through page_->listDlg.
    page_->CreatePageWindow(nullptr, QSize(1270, 700));
    page_->OnPageCreated();
    page_->resize(1270, 700);
    page_->show();
  }

  std::vector<Queued> Queue() {
    std::vector<Queued> out;
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(server_->Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT nkind,icid,copenid,csender,curl,vfields FROM wc_mess_queue ORDER BY iid",
                           -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        Queued q;
        q.kind = sqlite3_column_int(st, 0);
        q.icid = sqlite3_column_int(st, 1);
        q.openId = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        q.sender = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        q.url = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
        q.fields.assign(static_cast<const char*>(sqlite3_column_blob(st, 5)),
                        static_cast<size_t>(sqlite3_column_bytes(st, 5)));
        out.push_back(std::move(q));
      }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  // Returns the ctaker of the order with this number, "" when it has no courier, and "?" when no
  // such order exists, so a missing order can't pass for an unassigned one.
  std::string Taker(const char* number) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(server_->Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The collation of the stand-in's text columns (ASCII case ignored).
    sqlite3_create_collation(
        db, "TSQL", SQLITE_UTF8, nullptr, [](void*, int n1, const void* a, int n2, const void* b) {
          // Compares the common length ignoring ASCII case, then lets the shorter string sort
          // first: "pr1" against "PR10" gives 0 on three bytes, then 3 - 4 = -1.
          const int common = sqlite3_strnicmp(static_cast<const char*>(a), static_cast<const char*>(b),
                                              n1 < n2 ? n1 : n2);
          return common != 0 ? common : n1 - n2;
        });
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT ctaker FROM rec_pre_input WHERE cnum=?", -1, &st,
                                            nullptr)) << sqlite3_errmsg(db);
    sqlite3_bind_text(st, 1, number, -1, SQLITE_TRANSIENT);
    std::string taker = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "?";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return taker;
  }

  // Linear search of column 1, the order number; -1 when absent, so ASSERT_GE(...,0) checks
  // presence and EXPECT_LT(...,0) checks absence.
  int RowOf(CListGrid& list, std::u16string_view number) {
    for (int r = 0; r < list.RowCount(); ++r)
      if (list.CellText(r, 1) == number) return r;
    return -1;
  }

  // Loaded in SetUp and shared with the page through services.messages; the editor test also takes
  // its definition from it.
  CWeChatMessages messages_;
  // Name to OpenID, consulted only through the staffMessageId lambda.
  std::map<std::u16string, std::string> staffIds_;
  LinkHost host_;
  std::unique_ptr<CPreInputPage> page_;
};

TEST_F(PickupDispatchStandIn, ListsAssignAndTheCouriersNotice) {
  // Both lists are refilled from the server first; PR1800003 already has a courier in the sample,
  // so it shows in the assigned list.
  page_->listDlg->ReloadBoth();
  CListGrid& open = *page_->listDlg->unassignedList;
  CListGrid& taken = *page_->listDlg->assignedList;
  ASSERT_GE(RowOf(open, u"PR1800001"), 0);
  ASSERT_GE(RowOf(open, u"PR1800002"), 0);
  EXPECT_LT(RowOf(open, u"PR0000001"), 0) << "behind the date limit";
  ASSERT_GE(RowOf(taken, u"PR1800003"), 0);
  Save(*page_, "PreInputPage");

  // The dispatcher opens PR1800001 and assigns 李四 with a long remark.
  const std::u16string remark = u"下午|到" + std::u16string(252, u'备');
  // OpenOrder hands its dialog to runDialog; each lambda here drives the dialog and returns
  // whether it ended accepted.
  page_->listDlg->runDialog = [&](CPickupDispatchDlg& dialog) {
    EXPECT_TRUE(dialog.arrangeButton->isEnabled());
    EXPECT_FALSE(dialog.cancelPickupButton->isEnabled()) << "no courier yet";
    dialog.show();
    dialog.takerBox->setFocus();
    Type(dialog.takerBox, QStringLiteral("李四"));
    dialog.remarkBox->setText(QString::fromStdU16String(remark));
    Save(dialog, "PickupDispatchDlg");
    QTest::mouseClick(dialog.arrangeButton, Qt::LeftButton);
    return dialog.result() == QDialog::Accepted;
  };
  const size_t before = Queue().size();
  page_->listDlg->OpenOrder(&open, RowOf(open, u"PR1800001"));
  EXPECT_EQ(Taker("PR1800001"), "李四");
  // After the dialog is accepted the lists are filled again, so the order has moved from the open
  // list to the assigned one.
  EXPECT_LT(RowOf(open, u"PR1800001"), 0) << "the lists were reloaded";
  EXPECT_GE(RowOf(taken, u"PR1800001"), 0);

  std::vector<Queued> queued = Queue();
  ASSERT_EQ(queued.size(), before + 1);
  // Drops the rows that were there before, so index 0 is the notice this dispatch queued.
  queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(queued[0].kind, kPickupDispatchKind);
  EXPECT_EQ(queued[0].icid, 0);
  EXPECT_EQ(queued[0].openId, "oBRcourierLi0000000000000003");
  EXPECT_EQ(queued[0].sender, "管理员");
  // Pipes, CR and LF removed; the remark cut to 500 bytes on a whole
  // character; every value followed by "|".
  const std::string expected =
      G(u"PR1800001|刘女士|深圳市南山区科技园南区 8 栋|0755-2666 0101|John Smith|1 Main St, Springfield|"
        u"555-0101|管理员|1-9 08:05|下午到") +
      G(std::u16string(247, u'备')) + G(u"|李四|C002|Shenzhen Bright Electronics|");
  EXPECT_EQ(queued[0].fields, expected);
}

// A taker typed with a blank after the name is saved trimmed, and the
// courier is found by that same name: the notice goes out, and the notify
// button shows as soon as the box is left.  (Looked up untrimmed, the staff
// look-up found no one and the courier was never told.)
TEST_F(PickupDispatchStandIn, ATakerTypedWithATrailingBlankIsNotified) {
  // A fresh order stamped three hours ago, so it shows in the open list (asserted below) and no
  // other test has assigned it.
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(server_->Database().c_str(), &db));
  char* error = nullptr;
  const int inserted = sqlite3_exec(
      db,
      "INSERT INTO rec_pre_input(irid,icid,ddate,cnum,cemskind,csender,csphone,cdepart,csaddr,cdes,"
      "iitem,fweight,cgoods,iquantity,cmark,cmemo,cplan,dplan,nplan,ctaker,dtake,cpmemo,creceiver,"
      "caddr,cphone) VALUES (0,2,datetime('now','localtime','-3 hours'),'PR1800084','DHL','刘女士',"
      "'0755-2666 0101','深圳站','深圳市南山区科技园南区 8 栋','美国',1,1.5,'样品',1,'','','',"
      "'1900-01-01 00:00:00',0,'','1900-01-01 00:00:00','','John Smith','1 Main St, Springfield',"
      "'555-0101')",
      nullptr, nullptr, &error);
  sqlite3_close(db);
  // The insert result is checked only after the connection is closed, so a failed insert still
  // releases the database before the test stops.
  ASSERT_EQ(SQLITE_OK, inserted) << (error ? error : "");
  page_->listDlg->ReloadBoth();
  CListGrid& open = *page_->listDlg->unassignedList;
  ASSERT_GE(RowOf(open, u"PR1800084"), 0);

  bool buttonShown = false;
  page_->listDlg->runDialog = [&buttonShown](CPickupDispatchDlg& dialog) {
    dialog.show();
    dialog.takerBox->setFocus();
    // The raw text keeps the trailing blank, so trimming happens when the taker is used, not while
    // typing.
    Type(dialog.takerBox, QStringLiteral("李四 "));
    EXPECT_EQ(dialog.takerBox->text(), QStringLiteral("李四 "));
    // QLineEdit emits editingFinished only on Return or focus loss, so it is emitted by hand to
    // stand for leaving the box before the notify button is read.
    emit dialog.takerBox->editingFinished();
    // isVisibleTo(&dialog) tests visibility relative to the dialog, whether or not the dialog is
    // really on screen.
    buttonShown = dialog.notifyCourierButton->isVisibleTo(&dialog);
    QTest::mouseClick(dialog.arrangeButton, Qt::LeftButton);
    return dialog.result() == QDialog::Accepted;
  };
  const size_t before = Queue().size();
  page_->listDlg->OpenOrder(&open, RowOf(open, u"PR1800084"));
  EXPECT_TRUE(buttonShown);
  EXPECT_EQ(Taker("PR1800084"), "李四");
  std::vector<Queued> queued = Queue();
  ASSERT_EQ(queued.size(), before + 1);
  EXPECT_EQ(queued.back().kind, kPickupDispatchKind);
  EXPECT_EQ(queued.back().openId, "oBRcourierLi0000000000000003");
  // Position 0 means the fields begin with the order number; "|李四|C002|" shows the trimmed name
  // was used for the courier and the account.
  EXPECT_EQ(0u, queued.back().fields.find(G(u"PR1800084|")));
  EXPECT_NE(std::string::npos, queued.back().fields.find(G(u"|李四|C002|")));
}

// The taker takes a name from the program's name popup (staff of mode A,
// by account or name): Enter the first row, Ctrl+2 the second, the focus
// moving on; Ctrl+Enter only ends the dialog with OK, saving nothing.
TEST_F(PickupDispatchStandIn, TheTakerComesFromTheNameSuggestions) {
  // Builds staff entries whose mode and notModeA agree; only 李离职 is of mode B, and all three
  // accounts begin "li".
  auto staff = [](const char16_t* name, const char* account, bool modeA) {
    StaffEntry e;
    e.mcname = G(name);
    e.mcaccount = account;
    e.mode = modeA ? 'A' : 'B';
    e.notModeA = modeA ? 0 : 1;
    return e;
  };
  page_->services.staff = {staff(u"李四", "li", true), staff(u"李明", "liming", true),
                           staff(u"李离职", "lilz", false)};
  page_->listDlg->ReloadBoth();
  CListGrid& open = *page_->listDlg->unassignedList;
  ASSERT_GE(RowOf(open, u"PR1800002"), 0);
  bool checked = false;
  page_->listDlg->runDialog = [&](CPickupDispatchDlg& dialog) {
    dialog.show();
    // The window is waited on until exposed and the box really has focus, as the popup and focus
    // checks below depend on real window state.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.takerBox->setFocus();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return dialog.takerBox->hasFocus(); }));
    QTest::keyClicks(dialog.takerBox, QStringLiteral("li"));
    EXPECT_TRUE(dialog.takerPopup->isVisible());
    // GetHit(2) returning -1 for the third entry, the mode-B one, is taken as it being left out of
    // the popup.
    EXPECT_EQ(dialog.takerPopup->Source().GetHit(2), -1) << "the member not of mode A is left out";
    Save(dialog, "PickupDispatchDlg_taker");
    // Return picks the first row, 李四, closes the popup and moves focus on.
    QTest::keyClick(dialog.takerBox, Qt::Key_Return);
    EXPECT_EQ(dialog.takerBox->text(), QStringLiteral("李四"));
    EXPECT_FALSE(dialog.takerBox->hasFocus());
    EXPECT_FALSE(dialog.takerPopup->isVisible());

    dialog.takerBox->setFocus();
    dialog.takerBox->clear();
    QTest::keyClicks(dialog.takerBox, QStringLiteral("li"));
    // Ctrl+2 picks the second row of the same "li" matches, 李明.
    QTest::keyClick(dialog.takerBox, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(dialog.takerBox->text(), QStringLiteral("李明"));

    dialog.takerBox->setFocus();
    // Ctrl+Enter accepts the dialog without arranging, so the taker box holding 李明 is never saved,
    // which the check on Taker confirms.
    QTest::keyClick(dialog.takerBox, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    checked = true;
    return dialog.result() == QDialog::Accepted;
  };
  page_->listDlg->OpenOrder(&open, RowOf(open, u"PR1800002"));
  EXPECT_TRUE(checked);
  EXPECT_EQ(Taker("PR1800002"), "") << "Ctrl+Enter saves nothing";
}

TEST_F(PickupDispatchStandIn, CustomerNoticeFromTheEditor) {
  page_->listDlg->ReloadBoth();
  CListGrid& open = *page_->listDlg->unassignedList;
  const int row = RowOf(open, u"PR1800002");
  ASSERT_GE(row, 0);
  // PR1800002 belongs to customer 1, whose messenger id fails the rule.
  page_->listDlg->runDialog = [](CPickupDispatchDlg& dialog) {
    EXPECT_FALSE(dialog.notifyCustomerButton->isVisibleTo(&dialog));
    dialog.OnNotifyCustomer();  // nothing happens
    return false;
  };
  page_->listDlg->OpenOrder(&open, row);

  // PR1800001 belongs to customer 2, whose id is valid.
  page_->services.runEditor = [](CWeChatSendDlg& editor) {
    EXPECT_EQ(editor.openIdBox->text(), QStringLiteral("oBR2customer0000000000000002"));
    EXPECT_EQ(editor.accountBox->text(), QStringLiteral("C002"));
    editor.show();
    QTest::keyClicks(editor.urlBox, QStringLiteral("https://depot.example/t/PR1800001"));
    Type(editor.statusBox, QStringLiteral("已安排"));
    // The pipe typed here is removed on sending, giving "Courieron the way" in the queued fields.
    QTest::keyClicks(editor.descriptionBox, QStringLiteral("Courier|on the way"));
    QTest::keyClick(editor.descriptionBox, Qt::Key_Return, Qt::ControlModifier);
    return editor.result() == QDialog::Accepted;
  };
  page_->listDlg->runDialog = [](CPickupDispatchDlg& dialog) {
    dialog.show();
    EXPECT_TRUE(dialog.notifyCustomerButton->isVisibleTo(&dialog));
    QTest::mouseClick(dialog.notifyCustomerButton, Qt::LeftButton);
    return false;
  };
  const size_t before = Queue().size();
  // (Another case may have dispatched the order already.)
  CListGrid& taken = *page_->listDlg->assignedList;
  if (RowOf(open, u"PR1800001") >= 0)
    page_->listDlg->OpenOrder(&open, RowOf(open, u"PR1800001"));
  else
    page_->listDlg->OpenOrder(&taken, RowOf(taken, u"PR1800001"));
  std::vector<Queued> queued = Queue();
  ASSERT_EQ(queued.size(), before + 1);
  queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(queued[0].kind, kCustomerNoticeKind);
  EXPECT_EQ(queued[0].icid, 2);
  EXPECT_EQ(queued[0].url, "https://depot.example/t/PR1800001");
  // The URL is stored in its own column; the fields carry the time, description, status, account
  // and company, each followed by "|".
  EXPECT_EQ(queued[0].fields, G(u"1-9 08:05|Courieron the way|已安排|C002|Shenzhen Bright Electronics|"));
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(22706));
}

TEST_F(PickupDispatchStandIn, ACourierWhoseOpenIdFailsThePrefixIsNeverNotified) {
  page_->listDlg->ReloadBoth();
  CListGrid& open = *page_->listDlg->unassignedList;
  const size_t before = Queue().size();
  page_->listDlg->runDialog = [](CPickupDispatchDlg& dialog) {
    // setText emits no editingFinished, so it is emitted here for the dialog to look the courier
    // up again before the button is read.
    dialog.takerBox->setText(QStringLiteral("王五"));
    emit dialog.takerBox->editingFinished();
    EXPECT_FALSE(dialog.notifyCourierButton->isVisibleTo(&dialog));
    dialog.OnNotifyCourier();  // nothing happens
    // Arranging still saves 王五 as taker; only the notice is withheld, as the unchanged queue size
    // shows.
    dialog.OnArrange();
    return dialog.result() == QDialog::Accepted;
  };
  page_->listDlg->OpenOrder(&open, RowOf(open, u"PR1800002"));
  EXPECT_EQ(Taker("PR1800002"), "王五");
  EXPECT_EQ(Queue().size(), before) << "no notice for an OpenID outside the prefix";

  // An empty courier is refused; cancelling takes the courier off again.
  CListGrid& taken = *page_->listDlg->assignedList;
  page_->listDlg->runDialog = [this](CPickupDispatchDlg& dialog) {
    EXPECT_TRUE(dialog.cancelPickupButton->isEnabled());
    // A taker of blanks only is treated as empty: OnArrange shows text 520030 and saves nothing,
    // and the cancel button then clears the courier.
    dialog.takerBox->setText(QStringLiteral("  "));
    dialog.OnArrange();
    EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(520030));
    QTest::mouseClick(dialog.cancelPickupButton, Qt::LeftButton);
    return dialog.result() == QDialog::Accepted;
  };
  page_->listDlg->OpenOrder(&taken, RowOf(taken, u"PR1800002"));
  EXPECT_EQ(Taker("PR1800002"), "");
}

TEST_F(PickupDispatchStandIn, TheEditorWantsADescriptionOfTenCharacters) {
  // Built directly, outside any page, with the customer notice definition from the loaded
  // configuration.
  CWeChatSendDlg editor(0, u"oBR2customer0000000000000002", u"C002", u"Shenzhen Bright Electronics", nullptr,
                        messages_.FindDefinition(kCustomerNoticeKind));
  editor.show();
  editor.statusBox->setFocus();
  QTest::keyClicks(editor.statusBox, QStringLiteral("ok"));
  // Down in the status box moves focus to the description box.
  QTest::keyClick(editor.statusBox, Qt::Key_Down);
  EXPECT_EQ(editor.focusWidget(), editor.descriptionBox) << "Down moves on";
  QTest::keyClicks(editor.descriptionBox, QStringLiteral("too short"));
  // "too short" has 9 characters, below the 10 required, so OK leaves result 0 and shows the
  // warning; one more "!" makes 10 and the second OK accepts.
  QTest::mouseClick(editor.okButton, Qt::LeftButton);
  EXPECT_EQ(editor.result(), 0);
  EXPECT_EQ(boxes_.LastText(), u"描述太短!");
  QTest::keyClicks(editor.descriptionBox, QStringLiteral("!"));
  ASSERT_NE(editor.preview, nullptr);
  EXPECT_NE(editor.preview->toHtml().indexOf(QStringLiteral("#ff0000"), 0, Qt::CaseInsensitive), -1);
  Save(editor, "CourierMessageDlg");
  QTest::mouseClick(editor.okButton, Qt::LeftButton);
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  // On acceptance the editor keeps the typed description and status as UTF-16 text.
  EXPECT_EQ(editor.description, u"too short!");
  EXPECT_EQ(editor.status, u"ok");
}

// The header of the order lists: the fixed caption in Chinese, English from
// the language data in English.
TEST_F(PickupDispatchStandIn, TheListHeaderFollowsTheLanguage) {
  // Language "00" from SetUp gives the fixed Chinese caption.
  EXPECT_EQ(page_->listDlg->listCount->text(), QStringLiteral("记录列表"));
  // A second page is built the same way with language "01" and the same services; only non-fatal
  // checks come before language "00" is loaded again, so the restore always runs.
  shelltest::LoadProgramLanguage("01");
  CPreInputPage english;
  english.host = &host_;
  english.index = 16;
  english.services = page_->services;
  english.servicesSet = true;
  english.CreatePageWindow(nullptr, QSize(1270, 700));
  english.OnPageCreated();
  english.resize(1270, 700);
  english.show();
  EXPECT_EQ(english.listDlg->listCount->text(), QStringLiteral("Order list"));
  QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
  EXPECT_TRUE(english.grab().save(QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/pickup_page_en.png")));
  shelltest::LoadProgramLanguage("00");
}

TEST_F(PickupDispatchStandIn, AutoRefreshRunsOnItsTimer) {
  // An interval of 3 seconds is below the 6-second minimum, so checking the box starts the timer
  // at 10000 ms.
  page_->listDlg->intervalBox->setText(QStringLiteral("3"));
  QTest::mouseClick(page_->listDlg->autoRefreshBox, Qt::LeftButton);
  ASSERT_TRUE(page_->listDlg->timer->isActive());
  EXPECT_EQ(page_->listDlg->timer->interval(), 10000) << "below 6 seconds: 10 seconds";
  EXPECT_EQ(page_->listDlg->ticks, 0);
  // OnTick is called directly rather than waiting for the timer; each call counts a tick and
  // refreshes the lists.
  page_->listDlg->OnTick();
  page_->listDlg->OnTick();
  EXPECT_EQ(page_->listDlg->ticks, 2);
  EXPECT_GE(page_->listDlg->unassignedList->RowCount(), 1);
  // While paused a tick is skipped and the count stays 2.
  page_->listDlg->paused = true;  // an order dialog is open
  page_->listDlg->OnTick();
  EXPECT_EQ(page_->listDlg->ticks, 2);
  page_->listDlg->paused = false;
  // A second click unchecks the box and stops the timer.
  QTest::mouseClick(page_->listDlg->autoRefreshBox, Qt::LeftButton);
  EXPECT_FALSE(page_->listDlg->timer->isActive());
  page_->listDlg->intervalBox->setText(QStringLiteral("6"));
  // 6 seconds is accepted as is (6000 ms); turning auto refresh off again leaves no timer running
  // at teardown.
  page_->listDlg->SetAutoRefresh(true);
  EXPECT_EQ(page_->listDlg->timer->interval(), 6000);
  page_->listDlg->SetAutoRefresh(false);
}

// Cancelling a pickup tells no courier, though the courier who had it can
// be notified; a notice the server does not queue says so (22700), where a
// queued one says it was queued (22706).
TEST_F(PickupDispatchStandIn, ACancelNotifiesNobodyAndARefusedNoticeIsSaid) {
  // PR1800003 is 李四's, whose OpenID is valid.
  page_->listDlg->ReloadBoth();
  CListGrid& taken = *page_->listDlg->assignedList;
  ASSERT_GE(RowOf(taken, u"PR1800003"), 0);
  const size_t before = Queue().size();
  page_->listDlg->runDialog = [](CPickupDispatchDlg& dialog) {
    dialog.show();
    EXPECT_TRUE(dialog.notifyCourierButton->isVisibleTo(&dialog)) << "李四 can be notified";
    Save(dialog, "PickupDispatchDlgBeforeCancel");
    // Cancelling takes 李四 off PR1800003 and, as checked below, queues nothing.
    QTest::mouseClick(dialog.cancelPickupButton, Qt::LeftButton);
    return dialog.result() == QDialog::Accepted;
  };
  page_->listDlg->OpenOrder(&taken, RowOf(taken, u"PR1800003"));
  EXPECT_EQ(Taker("PR1800003"), "");
  EXPECT_EQ(Queue().size(), before) << "no notice for a cancelled pickup";

  // The courier's notice written in the editor, the queue refusing it.
  ASSERT_TRUE(testsupport::ExecOnDatabase(
      server_->Database(),
      "CREATE TABLE IF NOT EXISTS wc_mess_queue(iid INTEGER PRIMARY KEY AUTOINCREMENT, icid INTEGER, "
      "nsecond INTEGER, nkind INTEGER, csender TEXT, copenid TEXT, cfields TEXT, curl TEXT, "
      "vfields BLOB, ddate TEXT, nstate INTEGER DEFAULT 0);"
      "CREATE TRIGGER refuse_notice BEFORE INSERT ON wc_mess_queue "
      "BEGIN SELECT RAISE(ABORT,'queue refused'); END;"));
  page_->services.runEditor = [](CWeChatSendDlg& editor) {
    editor.show();
    Type(editor.statusBox, QStringLiteral("取消"));
    QTest::keyClicks(editor.descriptionBox, QStringLiteral("Pickup cancelled"));
    QTest::keyClick(editor.descriptionBox, Qt::Key_Return, Qt::ControlModifier);
    return editor.result() == QDialog::Accepted;
  };
  CListGrid& open = *page_->listDlg->unassignedList;
  // After the cancel, PR1800003 is back in the open list.
  ASSERT_GE(RowOf(open, u"PR1800003"), 0);
  page_->listDlg->runDialog = [](CPickupDispatchDlg& dialog) {
    dialog.show();
    dialog.takerBox->setText(QStringLiteral("李四"));
    emit dialog.takerBox->editingFinished();
    EXPECT_TRUE(dialog.notifyCourierButton->isVisibleTo(&dialog));
    QTest::mouseClick(dialog.notifyCourierButton, Qt::LeftButton);
    return false;
  };
  // Cleared so LastText reports only what this notice attempt showed.
  boxes_.Clear();
  page_->listDlg->OpenOrder(&open, RowOf(open, u"PR1800003"));
  // The table is created if missing so the trigger can attach, and the trigger aborts every
  // insert; it is dropped right after the attempt so later reads and tests can queue again.
  ASSERT_TRUE(testsupport::ExecOnDatabase(server_->Database(), "DROP TRIGGER refuse_notice"));
  EXPECT_EQ(Queue().size(), before);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(22700));
  // A refused notice must end on text 22700, not on 21005.
  EXPECT_NE(boxes_.LastText(), AppLanguage().Text(21005));
}
