// The main frame: toolbar captions, status bar panes, the clock, the idle
// lock on the timer tick, the camera command and the clipboard.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/LanguageTable.h"
#include "devices/ScaleReader.h"
#include "devices/SoundService.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnding.h"
#include "platform/QtMessageBox.h"
#include "refdata/RecordStores.h"
#include "server/ServerLink.h"
#include "shell/MainFrame.h"
#include "shell/ScreenLockDlg.h"
#include "tests/QtTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "ui/ScanStationDlg.h"

#ifndef CLONE_NEWTIME
#define CLONE_NEWTIME 0x00000080
#endif

namespace {

struct FakeClock : FrameClock {
  QDateTime now{QDate(2026, 12, 8), QTime(19, 30, 5)};
  uint64_t tick = 1000;
  uint64_t lastInput = 1000;
  QDateTime Now() const override { return now; }
  uint64_t TickCount() const override { return tick; }
  uint64_t LastInputTick() const override { return lastInput; }
};

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::LoadProgramLanguage("00");
    auto clock = std::make_unique<FakeClock>();
    clock_ = clock.get();
    frame_ = std::make_unique<CMainFrame>(link_, std::move(clock));
    frame_->Timer().stop();
    frame_->SetModalRunner([this](QDialog& dialog) {
      ++modalRuns_;
      lastDialog_ = &dialog;
      return onModal_ ? onModal_(dialog) : kLockUnlocked;
    });
  }
  // The close answer marks the program as ending; the next case starts anew.
  void TearDown() override { platform::SetProgramEnding(false); }
  QString ClockPane() const {
    auto* bar = frame_->ColorStatusBar();
    return bar->PaneText(bar->PaneIndexOf(kIndicatorClock));
  }

  CServerLink link_;
  FakeClock* clock_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  int modalRuns_ = 0;
  QDialog* lastDialog_ = nullptr;
  std::function<int(QDialog&)> onModal_;
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
};

TEST(MainFrameText, ToolbarCaptionsWiderThanSixAreCutToFourUnits) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"快速录", u"快速录"},           // width 6
      {u"Search", u"Search"},           // width 6
      {u"快速录入单据", u"快速录入"},   // width 12
      {u"快速录入单", u"快速录入"},     // width 10
      {u"Reprinted", u"Repr"},          // 9 letters
      {u"快录A", u"快录A"},             // width 5
      {u"快录ABC", u"快录AB"},          // width 7
      {u"???", u"???"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, CMainFrame::ToolbarCaption(c.in));
}

TEST(MainFrameText, ClockReadsDateTimeAndWeekday) {
  EXPECT_EQ(QStringLiteral("2026.12.08 19:30:05 Tue."),
            CMainFrame::ClockText(QDateTime(QDate(2026, 12, 8), QTime(19, 30, 5))));
  const char* names[] = {"Mon.", "Tue.", "Wed.", "Thur.", "Fri.", "Sat.", "Sun."};
  for (int day = 0; day < 7; ++day) {  // 2026-12-07 is a Monday
    QString text = CMainFrame::ClockText(QDateTime(QDate(2026, 12, 7 + day), QTime(0, 0, 0)));
    EXPECT_TRUE(text.endsWith(QString(" ") + names[day])) << text.toStdString();
  }
  EXPECT_EQ(QStringLiteral("2027.01.02 03:04:05 Sat."),
            CMainFrame::ClockText(QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5))));
}

TEST_F(MainFrameTest, TickShowsTheClockUntilTheIdleTimeRunsOut) {
  ASSERT_EQ(900000u, frame_->AutoLockMilliseconds());
  EXPECT_EQ(QStringLiteral("0000.00.00 00:00:00-00000"), ClockPane());
  frame_->OnTimer();
  EXPECT_EQ(QStringLiteral("2026.12.08 19:30:05 Tue."), ClockPane());
  EXPECT_EQ(0, modalRuns_);

  // One millisecond short of 15 minutes: still the clock.
  clock_->tick = clock_->lastInput + 899999;
  clock_->now = clock_->now.addSecs(1);
  frame_->OnTimer();
  EXPECT_EQ(QStringLiteral("2026.12.08 19:30:06 Tue."), ClockPane());
  EXPECT_EQ(0, modalRuns_);

  // Exactly 15 minutes: the lock dialog; while it is up, ticks only count.
  clock_->tick = clock_->lastInput + 900000;
  clock_->now = clock_->now.addSecs(1);
  onModal_ = [this](QDialog&) {
    EXPECT_TRUE(frame_->Locked());
    uint32_t ticks = frame_->TickCount();
    clock_->now = clock_->now.addSecs(1);
    frame_->OnTimer();
    frame_->OnTimer();
    frame_->OnLock();  // the lock command while locked does nothing
    EXPECT_EQ(ticks + 2, frame_->TickCount());
    EXPECT_EQ(QStringLiteral("2026.12.08 19:30:06 Tue."), ClockPane());
    clock_->lastInput = clock_->tick;  // the password was typed
    return kLockUnlocked;
  };
  frame_->OnTimer();
  EXPECT_EQ(1, modalRuns_);
  EXPECT_EQ(&frame_->ScreenLockDialog(), lastDialog_);
  EXPECT_FALSE(frame_->Locked());
  EXPECT_EQ(QStringLiteral("2026.12.08 19:30:06 Tue."), ClockPane());  // not updated on that tick
  frame_->OnTimer();
  EXPECT_EQ(1, modalRuns_);
  EXPECT_EQ(QStringLiteral("2026.12.08 19:30:08 Tue."), ClockPane());
}

TEST_F(MainFrameTest, IdleTimeIsMeasuredAcrossTwoToThe32) {
  frame_->SetAutoLockMilliseconds(60000);
  clock_->lastInput = 0xFFFFFF00u;
  clock_->tick = 0xFFFFFF00ull + 59000;  // 59 s after the input, past 2^32 ms
  frame_->OnTimer();
  EXPECT_EQ(0, modalRuns_);
  clock_->tick += 1000;
  frame_->OnTimer();
  EXPECT_EQ(1, modalRuns_);
}

// The idle time is the tick less the last input, 64 bits wide: a last
// input ahead of the tick (taken after the tick was read) is no idle time,
// and any idle time, however long, locks the desk once the lock time has
// passed: past 2^31 ms (24.8 days) and past 2^32 ms (49.7 days) as well.
TEST_F(MainFrameTest, IdleTimeNeverWrapsIntoALock) {
  frame_->SetAutoLockMilliseconds(60000);
  constexpr uint64_t kDay = 86400000;
  const struct {
    const char* what;
    uint64_t lastInput, tick;
    bool locks;
  } cases[] = {
      {"input one tick ahead", 1001, 1000, false},
      {"input one tick ahead, past 2^32", 0x100000000u, 0xFFFFFFFFu, false},
      {"input 2^31 - 1 ahead", 0x80000FFFu, 0x1000, false},
      {"input 2^31 behind", 0x1000, 0x80001000u, true},
      {"boot clock 25 days ahead", 1000, 1000 + 25 * kDay, true},
      {"boot clock 2^32 + 1 ms ahead", 1000, 1000 + 0x100000001u, true},
      {"59,999 ms across 2^32", 0xFFFFFF00u, 0xFFFFFF00ull + 59999, false},
      {"60,000 ms across 2^32", 0xFFFFFF00u, 0xFFFFFF00ull + 60000, true},
      {"60,000 ms short of 2^32", 0xFFFF0000u, 0xFFFF0000ull + 60000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    modalRuns_ = 0;
    clock_->lastInput = c.lastInput;
    clock_->tick = c.tick;
    frame_->OnTimer();
    EXPECT_EQ(c.locks ? 1 : 0, modalRuns_);
    EXPECT_FALSE(frame_->Locked());
  }
}

// The frame's first tick finds the input monitor already watching: it is
// installed when the frame is built, not made inside the first idle
// reading.
TEST(MainFrameInput, TheInputMonitorIsInstalledWhenTheFrameIsBuilt) {
  shelltest::LoadProgramLanguage("00");
  QCoreApplication* app = QCoreApplication::instance();
  // A monitor an earlier test made goes, so that the frame's own shows.
  qDeleteAll(app->findChildren<CUserInputMonitor*>(Qt::FindDirectChildrenOnly));
  ASSERT_TRUE(app->findChildren<CUserInputMonitor*>().isEmpty());
  const uint64_t before = MonotonicTickCount();
  CServerLink link;
  CMainFrame frame(link);
  frame.Timer().stop();
  const QList<CUserInputMonitor*> monitors = app->findChildren<CUserInputMonitor*>();
  ASSERT_EQ(1, monitors.size());
  EXPECT_EQ(&CUserInputMonitor::Instance(), monitors[0]);
  // It took its start as the last input, between the two readings.
  EXPECT_LE(monitors[0]->LastInputTick() - before, MonotonicTickCount() - before);
}

// The close answer asks the program to quit and leaves it covered and
// locked: the lock never ends without the password.  Should the program
// still run at the next tick, the lock comes up again.
TEST_F(MainFrameTest, ClosingFromTheLockEndsTheProgram) {
  QSignalSpy quit(frame_.get(), &CMainFrame::quitRequested);
  frame_->show();
  onModal_ = [](QDialog&) { return kLockCloseProgram; };
  frame_->ExecuteCommand(kCmdLock);
  EXPECT_EQ(1, modalRuns_);
  EXPECT_EQ(1, quit.count());
  EXPECT_TRUE(frame_->Locked());
  EXPECT_TRUE(frame_->LockCover()->isVisible());
  onModal_ = nullptr;
  frame_->ExecuteCommand(kCmdLock);  // locked already: nothing
  EXPECT_EQ(1, modalRuns_);
  frame_->OnTimer();
  EXPECT_EQ(2, modalRuns_);
  EXPECT_EQ(&frame_->ScreenLockDialog(), lastDialog_);
  EXPECT_FALSE(frame_->Locked()) << "the password unlocks it";
  EXPECT_FALSE(frame_->LockCover()->isVisible());
  EXPECT_EQ(1, quit.count());
}

// The modal dialog shown, if any.
QDialog* OpenModalDialog() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog != nullptr && dialog->isVisible() && dialog->isModal()) return dialog;
  }
  return nullptr;
}

// The idle lock comes up inside another window's modal loop: a Yes/No
// question whose box ignores its close, or the scan station, whose cancel
// does nothing.  The close answer ends that window first (the question
// answers No, never its default Yes), so that the quit is not refused, and
// the frame stays covered and locked meanwhile.
TEST_F(MainFrameTest, TheCloseAnswerEndsTheWindowTheLockCameUpIn) {
  CWaybillRecordTable store;
  CScaleReader reader;
  CSoundService sounds;
  struct Case {
    const char* name;
    std::function<int()> run;  // opens the window and returns when it ends
  };
  int answer = 0;
  const Case cases[] = {
      {"question",
       [&] {
         platform::QtMessageBoxService service;
         answer = service.Show(u"目的地为空，仍然保存吗？", u"提示",
                               platform::kMbYesNo | platform::kMbIconQuestion);
         return answer;
       }},
      {"scan station",
       [&] {
         CScanStationDlg station(store, reader, sounds, nullptr, frame_.get());
         return station.exec();
       }},
  };
  frame_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SetProgramEnding(false);
    QSignalSpy quit(frame_.get(), &CMainFrame::quitRequested);
    modalRuns_ = 0;
    answer = 0;
    bool raisedOver = false;
    onModal_ = [&](QDialog&) {
      EXPECT_TRUE(frame_->LockCover()->isVisible());
      return kLockCloseProgram;
    };
    // The idle time runs out while the window waits.
    QTimer::singleShot(0, frame_.get(), [&] {
      raisedOver = OpenModalDialog() != nullptr;
      clock_->tick = clock_->lastInput + frame_->AutoLockMilliseconds();
      frame_->OnTimer();
    });
    // A window the lock left open is ended here, so that the test fails
    // rather than waits for ever.
    bool leftOpen = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (QDialog* open = OpenModalDialog()) {
        leftOpen = true;
        open->QDialog::done(QDialog::Rejected);
      }
    });
    watchdog.start(static_cast<int>(testsupport::kWaitLimit.count()));
    c.run();
    watchdog.stop();
    EXPECT_TRUE(raisedOver) << "the lock came up over the window";
    EXPECT_FALSE(leftOpen) << "the window stayed open after the close answer";
    EXPECT_EQ(1, modalRuns_);
    EXPECT_EQ(1, quit.count());
    EXPECT_TRUE(frame_->Locked());
    EXPECT_TRUE(frame_->LockCover()->isVisible());
    if (std::string_view(c.name) == "question") {
      EXPECT_EQ(platform::kIdNo, answer);
    }
    // The program was not ended here: the next tick shows the lock again,
    // and the password ends it.
    onModal_ = nullptr;
    frame_->OnTimer();
    EXPECT_EQ(2, modalRuns_);
    EXPECT_FALSE(frame_->Locked());
    clock_->lastInput = clock_->tick;
  }
}

// A question asked after the close answer, while the interrupted work
// runs on, is not shown and gets its safe answer: Cancel, else No, else
// Abort, never a Yes nobody gave.  Before the close answer it is shown.
TEST_F(MainFrameTest, QuestionsAfterTheCloseAnswerGetTheirSafeAnswers) {
  platform::QtMessageBoxService service;
  int runs = 0;
  service.SetBoxRunner([&runs](QMessageBox& box) {
    ++runs;
    return static_cast<int>(box.defaultButton() ? box.standardButton(box.defaultButton())
                                                : QMessageBox::NoButton);
  });
  EXPECT_EQ(platform::kIdYes, service.Show(u"?", u"", platform::kMbYesNo));
  EXPECT_EQ(platform::kIdYes, platform::ShowMessageBox(u"?", u"", platform::kMbYesNo));
  EXPECT_EQ(1, runs);
  EXPECT_EQ(1u, boxes_.Count());
  EXPECT_FALSE(platform::ProgramEnding());

  onModal_ = [](QDialog&) { return kLockCloseProgram; };
  frame_->ExecuteCommand(kCmdLock);
  EXPECT_TRUE(platform::ProgramEnding());
  const struct {
    unsigned flags;
    int answer;
  } cases[] = {
      {platform::kMbYesNo | platform::kMbIconQuestion, platform::kIdNo},
      {platform::kMbYesNo | platform::kMbDefButton2, platform::kIdNo},
      {platform::kMbYesNoCancel, platform::kIdCancel},
      {platform::kMbOkCancel, platform::kIdCancel},
      {platform::kMbRetryCancel, platform::kIdCancel},
      {platform::kMbAbortRetryIgnore | platform::kMbDefButton2, platform::kIdAbort},
      {platform::kMbOk | platform::kMbIconError, platform::kIdOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(c.answer, platform::ShowMessageBox(u"仍然保存吗？", u"提示", c.flags));
    EXPECT_EQ(c.answer, service.Show(u"仍然保存吗？", u"提示", c.flags));
    EXPECT_EQ(c.answer, platform::SafeAnswer(c.flags));
  }
  EXPECT_EQ(1, runs) << "no box came up after the close answer";
  EXPECT_EQ(1u, boxes_.Count());
}

// After the unlock the focus is back in the field that had it before the
// lock; when that field went meanwhile, in the page's first field.
TEST_F(MainFrameTest, TheFocusReturnsAfterTheUnlock) {
  auto* page = new QWidget;
  auto* first = new QLineEdit(page);
  auto* second = new QLineEdit(page);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(first);
  layout->addWidget(second);
  frame_->setCentralWidget(page);
  frame_->show();
  QApplication::setActiveWindow(frame_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  second->setFocus();
  ASSERT_EQ(second, QApplication::focusWidget());
  onModal_ = [&](QDialog&) {
    EXPECT_NE(second, QApplication::focusWidget()) << "nothing of the page takes keys";
    return kLockUnlocked;
  };
  frame_->ExecuteCommand(kCmdLock);
  EXPECT_EQ(second, QApplication::focusWidget());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("BR1"));
  EXPECT_EQ(QStringLiteral("BR1"), second->text());

  // The field goes while the program is locked.
  onModal_ = [&](QDialog&) {
    delete second;
    return kLockUnlocked;
  };
  frame_->ExecuteCommand(kCmdLock);
  EXPECT_EQ(first, QApplication::focusWidget());
}

TEST_F(MainFrameTest, UnlockingPutsBackWhatTheLockCovered) {
  auto* centre = new QLineEdit(frame_.get());
  frame_->setCentralWidget(centre);
  frame_->show();
  frame_->ExecuteCommand(kCmdViewToolbar);  // the operator hid the toolbar
  ASSERT_TRUE(frame_->ToolBar()->isHidden());
  onModal_ = [&](QDialog&) {
    EXPECT_TRUE(frame_->LockCover()->isVisible());
    EXPECT_EQ(frame_->rect(), frame_->LockCover()->geometry());
    EXPECT_FALSE(centre->isVisible());
    EXPECT_FALSE(frame_->statusBar()->isEnabled());
    frame_->ExecuteCommand(kCmdViewToolbar);  // nothing runs while locked
    return kLockUnlocked;
  };
  frame_->ExecuteCommand(kCmdLock);
  EXPECT_EQ(1, modalRuns_);
  EXPECT_FALSE(frame_->LockCover()->isVisible());
  EXPECT_TRUE(centre->isVisible());
  EXPECT_TRUE(centre->isEnabled());
  EXPECT_TRUE(frame_->statusBar()->isEnabled());
  EXPECT_TRUE(frame_->ToolBar()->isHidden());
}

TEST_F(MainFrameTest, StatusBarHasSevenPanesAndAColouredOperationPane) {
  CColorStatusBar* bar = frame_->ColorStatusBar();
  EXPECT_EQ(7, bar->PaneCount());
  EXPECT_EQ(1, bar->PaneIndexOf(kIndicatorOperation));
  EXPECT_EQ(2, bar->PaneIndexOf(kIndicatorClock));
  EXPECT_EQ(QStringLiteral("100%"), bar->PaneText(3));
  EXPECT_EQ(1, bar->ColorPane());
  EXPECT_TRUE(bar->Pane(1)->OwnerDraw());
  EXPECT_FALSE(bar->Pane(2)->OwnerDraw());
  EXPECT_EQ(QString(), bar->PaneText(1));
  EXPECT_EQ(QColor(0, 128, 128), bar->Pane(1)->TextColor());
  // Each pane is at least as wide as its resource string.
  QFontMetrics metrics(bar->Pane(2)->font());
  EXPECT_GE(bar->Pane(2)->minimumWidth(),
            metrics.horizontalAdvance(QStringLiteral("0000.00.00 00:00:00-00000")));

  frame_->SetCurrentOperation(u"快速录入", QColor(255, 0, 0));
  EXPECT_EQ(QStringLiteral("快速录入"), bar->PaneText(1));
  EXPECT_EQ(QColor(255, 0, 0), bar->Pane(1)->TextColor());
}

TEST_F(MainFrameTest, ToolbarButtonsCarryTheirCutCaptions) {
  shelltest::LoadProgramLanguage(
      "00", {{10000, u"公司网站主页"}, {10002, u"Searching"}, {10003, u"刷新数据"}});
  CMainFrame frame(link_, std::make_unique<FakeClock>());
  QList<QAction*> buttons = frame.ToolBar()->actions();
  ASSERT_EQ(static_cast<qsizetype>(AppLanguage().ToolbarCommands().size()), buttons.size());
  EXPECT_EQ(32822, buttons[0]->data().toInt());
  EXPECT_EQ(QStringLiteral("公司网站"), buttons[0]->iconText());
  EXPECT_EQ(QStringLiteral("公司网站主页"), buttons[0]->toolTip());
  EXPECT_EQ(QStringLiteral("Sear"), buttons[2]->iconText());
  EXPECT_EQ(QStringLiteral("刷新"), frame.CommandAction(32808)->iconText().left(2));
  EXPECT_EQ(QStringLiteral("刷新数据"), buttons[3]->iconText());  // width 8: cut to 4 units
  // All buttons have the same size.
  QSize first = frame.ToolBar()->widgetForAction(buttons[0])->size();
  for (QAction* action : buttons)
    EXPECT_EQ(first, frame.ToolBar()->widgetForAction(action)->size());
}

TEST_F(MainFrameTest, ToolbarButtonsStandInTheToolbarOrder) {
  // The caption ids follow the language table's own command list, which
  // orders some commands differently from the toolbar.
  shelltest::LoadProgramLanguage("00", {{10021, u"甲"}, {10014, u"乙"}});
  CMainFrame frame(link_, std::make_unique<FakeClock>());
  std::vector<int> order;
  for (QAction* action : frame.ToolBar()->actions()) order.push_back(action->data().toInt());
  EXPECT_EQ((std::vector<int>{32822, 32782, 32790, 32808, 32772, 32783, 32784, 32785,
                              32837, 32780, 32836, 32778, 32838, 32810, 32789, 32832,
                              32821, 32792, 32817, 32818, 32819, 32806}),
            order);
  EXPECT_EQ(QStringLiteral("甲"), frame.CommandAction(32780)->iconText());
  EXPECT_EQ(QStringLiteral("乙"), frame.CommandAction(32838)->iconText());
}

TEST_F(MainFrameTest, MenuItemsCarryTheirResourceCaptions) {
  const struct {
    int command;
    const char* caption;
  } cases[] = {
      {32772, "保存(&S)\tCtrl+S F2"},   {32783, "删除(&X)"},
      {32784, "整体拷贝"},               {32785, "整体粘贴"},
      {32790, "信息查询(&F)\tF4"},      {32792, "报表文件导出"},
      {32806, "将列表记录全部选中"},     {32808, "刷新列表数据"},
      {32821, "打开Excel文件导入"},      {32817, "打印标签(&L)"},
      {32818, "打印面单(&T)"},           {32819, "打印形式发票(&P)"},
      {32820, "输出形式发票到文件(&F)"}, {32839, "清空当前主列表(&D)"},
      {32793, "设置常用提示输入"},       {32822, "打开公司网站"},
      {32823, "设置本机电子秤参数"},     {32832, "报价查询(&P)"},
      {32837, "快录-快速创建快递运单记录"}, {32789, "名录-收/发件人资料管理"},
      {32845, "封袋-封口，打印标签"},    {32852, "调度-预录取件调度"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(nullptr, frame_->CommandAction(c.command)) << c.command;
    EXPECT_EQ(QString::fromUtf8(c.caption), frame_->CommandAction(c.command)->text()) << c.command;
  }
}

TEST_F(MainFrameTest, AcceleratorsRunSaveQueryAndPrint) {
  QSignalSpy commands(frame_.get(), &CMainFrame::commandTriggered);
  frame_->show();
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  const struct {
    QKeyCombination key;
    int command;
  } cases[] = {
      {Qt::CTRL | Qt::Key_S, 32772},
      {QKeyCombination(Qt::Key_F2), 32772},
      {QKeyCombination(Qt::Key_F4), 32790},
      {Qt::CTRL | Qt::Key_P, kCmdFilePrint},
  };
  for (const auto& c : cases) {
    commands.clear();
    QTest::keyClick(frame_.get(), c.key.key(), c.key.keyboardModifiers());
    ASSERT_EQ(1, commands.count()) << QKeySequence(c.key).toString().toStdString();
    EXPECT_EQ(c.command, commands[0][0].toInt());
  }
}

TEST_F(MainFrameTest, ItemsTakeTheirStateFromTheUpdater) {
  std::vector<int> asked;
  frame_->SetCommandUiUpdater([&](int command, QAction* action) {
    asked.push_back(command);
    action->setEnabled(command != 32784);
    if (command == 32837) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  });
  // Opening a menu updates its items.
  QMenu* info = frame_->TopMenu(5);
  ASSERT_NE(nullptr, info);
  frame_->CommandAction(32784)->setEnabled(true);
  emit info->aboutToShow();
  EXPECT_FALSE(frame_->CommandAction(32784)->isEnabled());
  EXPECT_EQ(static_cast<size_t>(info->actions().size()), asked.size());
  // The idle update reaches every item, toolbar buttons among them, but
  // leaves a refused command off.
  frame_->RefuseCommand(32780);
  asked.clear();
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] { return std::find(asked.begin(), asked.end(), 32772) != asked.end(); }));
  EXPECT_TRUE(frame_->CommandAction(32837)->isChecked());
  EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), 32772));
  EXPECT_EQ(asked.end(), std::find(asked.begin(), asked.end(), 32780));
  EXPECT_FALSE(frame_->CommandAction(32780)->isEnabled());
}

class FakeCamera : public ICaptureWindow {
 public:
  FakeCamera(bool camera, std::vector<std::string>& log) : camera_(camera), log_(log) {}
  bool HasCaptureWindow() const override { return camera_; }
  bool IsShown() const override { return shown_; }
  void ShowAndStartPreview() override {
    shown_ = true;
    log_.push_back("show");
  }
  void StopPreviewAndHide() override {
    shown_ = false;
    log_.push_back("hide");
  }
  void SetCaptureKind(int kind) override { log_.push_back("kind " + std::to_string(kind)); }

 private:
  bool camera_;
  bool shown_ = false;
  std::vector<std::string>& log_;
};

TEST_F(MainFrameTest, CameraCommandTogglesTheWindowAndFollowsThePage) {
  std::vector<std::string> log;
  bool camera = false;
  int created = 0;
  QRect placed;
  frame_->SetCaptureWindowFactory([&](QWidget*, const QRect& place) {
    ++created;
    placed = place;
    return std::make_unique<FakeCamera>(camera, log);
  });
  int page = 3;
  frame_->SetCurrentPageSource([&] { return page; });
  // No camera: nothing is kept, the next command tries again.
  frame_->ExecuteCommand(kCmdCaptureWindow);
  EXPECT_EQ(nullptr, frame_->CaptureWindow());
  EXPECT_EQ(QSize(330, 288), placed.size());
  camera = true;
  frame_->ExecuteCommand(kCmdCaptureWindow);
  EXPECT_EQ(2, created);
  ASSERT_NE(nullptr, frame_->CaptureWindow());
  EXPECT_EQ((std::vector<std::string>{"kind 5", "show"}), log);
  frame_->NotifyPageShown(1);
  frame_->NotifyPageShown(7);
  frame_->ExecuteCommand(kCmdCaptureWindow);
  page = 0;
  frame_->ExecuteCommand(kCmdCaptureWindow);
  EXPECT_EQ(2, created);
  EXPECT_EQ((std::vector<std::string>{"kind 5", "show", "kind 4", "kind -1", "hide", "kind 3",
                                      "show"}),
            log);
}

TEST_F(MainFrameTest, OtherCommandsAreHandedOn) {
  QSignalSpy commands(frame_.get(), &CMainFrame::commandTriggered);
  frame_->CommandAction(32837)->trigger();
  frame_->CommandAction(kCmdAppAbout)->trigger();
  ASSERT_EQ(2, commands.count());
  EXPECT_EQ(32837, commands[0][0].toInt());
  EXPECT_EQ(kCmdAppAbout, commands[1][0].toInt());
  frame_->CommandAction(kCmdLock)->trigger();
  EXPECT_EQ(1, modalRuns_);
  EXPECT_EQ(2, commands.count());
  frame_->show();
  frame_->CommandAction(kCmdViewToolbar)->trigger();
  EXPECT_FALSE(frame_->ToolBar()->isVisible());
  EXPECT_FALSE(frame_->CommandAction(kCmdViewToolbar)->isChecked());
}

TEST_F(MainFrameTest, ClipboardTakesUnicodeText) {
  EXPECT_TRUE(CMainFrame::SetClipboardText(frame_.get(), u"运单 ZIZ001 €"));
  EXPECT_EQ(QStringLiteral("运单 ZIZ001 €"), QGuiApplication::clipboard()->text());
}

TEST(UserInputMonitor, KeyAndMouseEventsCountAsInput) {
  CUserInputMonitor& monitor = CUserInputMonitor::Instance();
  QLineEdit edit;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  // Lets the clock move on 20 ms, so that a new input tick tells from `tick`.
  auto clockPasses = [](uint64_t tick) {
    return testsupport::WaitUntil([tick] { return MonotonicTickCount() - tick >= 20; });
  };
  uint64_t before = monitor.LastInputTick();
  ASSERT_TRUE(clockPasses(before));
  QTest::keyClick(&edit, Qt::Key_A);
  uint64_t afterKey = monitor.LastInputTick();
  EXPECT_GE(afterKey - before, 20u);
  ASSERT_TRUE(clockPasses(afterKey));
  QTest::mouseClick(&edit, Qt::LeftButton);
  EXPECT_GE(monitor.LastInputTick() - afterKey, 20u);
  EXPECT_TRUE(CUserInputMonitor::IsUserInput(QEvent::MouseMove));
  EXPECT_FALSE(CUserInputMonitor::IsUserInput(QEvent::Paint));
  EXPECT_FALSE(CUserInputMonitor::IsUserInput(QEvent::Timer));
}

// The kernel's two clocks as a test moves them: the monotonic one stands
// still while the machine is suspended, the boot-time one runs on.
struct SleepingMachine {
  uint64_t monotonic = 5000;
  uint64_t boot = 5000;
  void Awake(uint64_t ms) {
    monotonic += ms;
    boot += ms;
  }
  void Asleep(uint64_t ms) { boot += ms; }
  uint64_t Read(clockid_t clock) const {
    EXPECT_TRUE(clock == CLOCK_MONOTONIC || clock == CLOCK_BOOTTIME) << clock;
    return clock == CLOCK_BOOTTIME ? boot : monotonic;
  }
};

// The idle time counts the time the machine was suspended: a desk whose
// idle time, sleep included, reaches the limit is locked on the first tick
// after it wakes; one that slept less is not.
TEST(MainFrameIdle, ADeskThatSleptPastItsLimitLocksOnTheFirstTickAfterItWakes) {
  shelltest::LoadProgramLanguage("00");
  SleepingMachine machine;
  CUserInputMonitor monitor([&machine](clockid_t clock) { return machine.Read(clock); });
  CServerLink link;
  CMainFrame frame(link, std::make_unique<SystemFrameClock>(&monitor));
  frame.Timer().stop();
  int locks = 0;
  frame.SetModalRunner([&locks](QDialog&) {
    ++locks;
    return kLockUnlocked;
  });
  QLineEdit edit;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  const struct {
    const char* name;
    uint64_t awakeBefore, asleep, awakeAfter;
    bool locks;
  } cases[] = {
      {"two hours asleep", 60000, 7200000, 0, true},
      {"asleep exactly to the limit", 300000, 600000, 0, true},
      {"one millisecond short", 300000, 599999, 0, false},
      {"asleep, then awake past the limit", 60000, 600000, 240000, true},
      {"awake only, short of the limit", 899999, 0, 0, false},
      // Past 2^31 ms (24.8 days): still idle time, not an input ahead.
      {"asleep 25 days", 60000, 25ull * 86400000, 0, true},
      {"asleep 50 days, past 2^32 ms", 60000, 50ull * 86400000, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    locks = 0;
    QTest::keyClick(&edit, Qt::Key_A);  // the operator's last key
    ASSERT_EQ(machine.boot, monitor.LastInputTick());
    machine.Awake(c.awakeBefore);
    machine.Asleep(c.asleep);
    machine.Awake(c.awakeAfter);
    frame.OnTimer();  // the first tick after waking
    EXPECT_EQ(c.locks ? 1 : 0, locks);
    EXPECT_FALSE(frame.Locked());
  }
}

// How far the tick stands ahead of the monotonic clock in a process whose
// clocks say the machine slept `sleptSeconds` since it booted (a time
// namespace with that boot-time offset); -1 when the machine gives a test
// no time namespace.
int64_t TickAheadAfterSleeping(int64_t sleptSeconds) {
  constexpr int64_t kNoNamespace = -1;
  int channel[2];
  if (::pipe(channel) != 0) return kNoNamespace;
  char offsets[64];
  const int length = std::snprintf(offsets, sizeof offsets, "boottime %lld 0\n",
                                   static_cast<long long>(sleptSeconds));
  const pid_t child = ::fork();
  if (child < 0) return kNoNamespace;
  if (child == 0) {
    // System calls only from here on: the parent has threads.
    ::close(channel[0]);
    int64_t result = kNoNamespace;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWTIME) == 0) {
      const int file = ::open("/proc/self/timens_offsets", O_WRONLY | O_CLOEXEC);
      if (file >= 0 && ::write(file, offsets, static_cast<size_t>(length)) == length) {
        ::close(file);
        // Only the children of this process live in the new namespace.
        const pid_t inside = ::fork();
        if (inside == 0) {
          const uint64_t tick = MonotonicTickCount();
          result = static_cast<int64_t>(tick - KernelClockTicks(CLOCK_MONOTONIC));
          ssize_t written = ::write(channel[1], &result, sizeof result);
          (void)written;
          ::_exit(0);
        }
        int status = 0;
        if (inside > 0) ::waitpid(inside, &status, 0);
        ::_exit(0);
      }
    }
    ssize_t written = ::write(channel[1], &result, sizeof result);
    (void)written;
    ::_exit(0);
  }
  ::close(channel[1]);
  int64_t ahead = kNoNamespace;
  const ssize_t got = ::read(channel[0], &ahead, sizeof ahead);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return got == static_cast<ssize_t>(sizeof ahead) ? ahead : kNoNamespace;
}

// The real tick is read from the clock that runs through a suspend, whole:
// in a process whose clocks say the machine slept two hours, or 60 days
// (past 2^32 ms), since it booted, the tick stands that far ahead of the
// monotonic clock.
TEST(MainFrameIdle, TheRealTickCountsTheTimeTheMachineSlept) {
  for (const int64_t slept : {int64_t{7200}, int64_t{60} * 86400}) {
    SCOPED_TRACE(slept);
    const int64_t ahead = TickAheadAfterSleeping(slept);
    if (ahead == -1) GTEST_SKIP() << "this machine gives a test no time namespace";
    EXPECT_GE(ahead, slept * 1000 - 50);
    EXPECT_LE(ahead, slept * 1000 + 1);
  }
}

}  // namespace
