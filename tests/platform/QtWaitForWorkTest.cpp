// The window's wait for slow work: the work runs on a worker while the
// window thread keeps its event loop, takes no click, keeps the keys for
// after the wait and shows the busy cursor; a worker that needs the window
// thread meanwhile gets it.

#include "platform/QtWaitForWork.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/QtDispatcher.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtMessageBox.h"
#include "platform/QtMessages.h"
#include "tests/QtTestSupport.h"

using namespace platform;

namespace {

// Blocks the worker (it processes no events) until the condition holds or
// the limit has passed.
bool WorkerWaitsFor(const std::function<bool()>& condition) {
  return testsupport::WaitUntil(condition, testsupport::kWaitLimit);
}

class Answerer : public QObject {
 public:
  bool event(QEvent* e) override {
    if (auto* m = AsPrivateMessage(e)) {
      m->SetResult(static_cast<qintptr>(m->WParam()) * 2);
      return true;
    }
    return QObject::event(e);
  }
};

// Two scans ("12" Enter "34" Enter) typed into the edit while a wait runs.
void ScanTwiceDuringAWait(QLineEdit* edit) {
  std::atomic<bool> typed{false};
  QTimer::singleShot(0, [&] {
    QTest::keyClicks(edit, QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("34"));
    QTest::keyClick(edit, Qt::Key_Return);
    typed = true;
  });
  WaitForWork([&] { WorkerWaitsFor([&] { return typed.load(); }); });
}

}  // namespace

TEST(WaitForWork, TheWorkRunsOnAWorkerWhileTimersOfTheWindowThreadKeepFiring) {
  std::atomic<int> ticks{0};
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();
  QThread* workThread = nullptr;
  int depthInside = -1;
  QTimer::singleShot(0, [&] { depthInside = WaitForWorkDepth(); });
  std::string result = WaitForWork([&] {
    workThread = QThread::currentThread();
    // Returns only once the window thread has served its timer a few times.
    return WorkerWaitsFor([&] { return ticks.load() >= 5; }) ? std::string("done")
                                                             : std::string("frozen");
  });
  EXPECT_EQ("done", result);
  EXPECT_NE(QCoreApplication::instance()->thread(), workThread);
  EXPECT_EQ(1, depthInside);
  EXPECT_EQ(0, WaitForWorkDepth());
  // Work without a result, and an exception passed on to the caller.
  bool ran = false;
  WaitForWork([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_THROW(WaitForWork([]() -> int { throw std::runtime_error("refused"); }),
               std::runtime_error);
}

// The window thread waits for a worker that meanwhile needs the window
// thread: a call run there, a message sent to a window object, and a message
// box shown through the service and answered by a click.  Waiting by
// joining the worker would hang here for good.
TEST(WaitForWork, AWorkerThatNeedsTheWindowThreadMeanwhileFinishes) {
  QtMessageBoxService service;
  Qt::CursorShape cursorOverBox = Qt::BlankCursor;
  service.SetBoxRunner([&](QMessageBox& box) {
    if (QGuiApplication::overrideCursor())
      cursorOverBox = QGuiApplication::overrideCursor()->shape();
    QTimer::singleShot(0, &box, [&box] {
      QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
    });
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? static_cast<int>(box.standardButton(clicked)) : 0;
  });
  ScopedMessageBoxService scope(&service);
  Answerer answerer;
  QThread* ranOn = nullptr;
  int answer = 0;
  qintptr sent = 0;
  int total = WaitForWork([&] {
    RunOnUiThread([&] { ranOn = QThread::currentThread(); });
    int value = CallOnUiThread([] { return 40; });
    sent = SendPrivateMessage(&answerer, kWmUser + 1, 21, 0);
    // The default button is No; a click on the box answers Yes.
    answer = ShowMessageBox(u"Replace?", u"", kMbYesNo | kMbDefButton2);
    return value + 2;
  });
  EXPECT_EQ(42, total);
  EXPECT_EQ(QCoreApplication::instance()->thread(), ranOn);
  EXPECT_EQ(42, sent);
  EXPECT_EQ(kIdYes, answer);
  // The box wants an answer: the arrow over it, not the busy cursor.
  EXPECT_EQ(Qt::ArrowCursor, cursorOverBox);
  EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
}

// Meanwhile the busy cursor shows and the windows take no click; their keys
// are kept and, once the wait is over, typed where the focus is then, in
// the order typed, a shortcut among them run in its place (once).
TEST(WaitForWork, TheWindowsTakeNoClickAndTheirKeysComeAfterTheWait) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  auto* button = new QPushButton(QStringLiteral("OK"), &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(edit);
  layout->addWidget(button);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  auto* save = new QAction(&window);
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  window.addAction(save);
  std::vector<QString> saved;  // the text at each save
  QObject::connect(save, &QAction::triggered, [&] { saved.push_back(edit->text()); });
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->setFocus();
  // A click as the window system sends it: to the window.
  auto click = [&] {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(&window, button->rect().center()));
  };

  std::atomic<bool> typed{false};
  Qt::CursorShape cursor = Qt::BlankCursor;
  QTimer::singleShot(0, [&] {
    if (QGuiApplication::overrideCursor()) cursor = QGuiApplication::overrideCursor()->shape();
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    click();
    QTest::keyClick(button, Qt::Key_Space);  // typed where the focus is: the edit
    QTest::keyClicks(edit, QStringLiteral("c"));
    typed = true;
  });
  WaitForWork([&] { WorkerWaitsFor([&] { return typed.load(); }); });
  EXPECT_EQ(Qt::WaitCursor, cursor);
  EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
  // Nothing has reached the window yet: the caller finishes first.
  EXPECT_EQ(QString(), edit->text());
  EXPECT_TRUE(saved.empty());

  // Every kept key delivered, the release of "c" among them: a key typed
  // before that would rightly queue behind it.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return KeptKeyCount() == 0; })) << KeptKeyCount();
  EXPECT_EQ(QStringLiteral("ab c"), edit->text());
  EXPECT_EQ((std::vector<QString>{QStringLiteral("ab")}), saved);
  EXPECT_EQ(0, clicks);

  // Afterwards everything is as before.
  QTest::keyClicks(edit, QStringLiteral("d"));
  click();
  EXPECT_EQ(QStringLiteral("ab cd"), edit->text());
  EXPECT_EQ(1, clicks);
}

// Scans typed during a wait, as a scanner sends them (the number, Enter):
// each Enter's handler waits for the server again, and what comes during
// that wait queues behind the keys still kept.  Every number is taken, in
// order, each on its own, as though the window had blocked and left the
// keys queued.
TEST(WaitForWork, ScansTypedDuringWaitsAreTakenInOrder) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  (new QVBoxLayout(&window))->addWidget(edit);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->setFocus();

  std::vector<QString> taken;
  std::vector<int> depths;
  std::atomic<bool> secondTyped{false};
  QObject::connect(edit, &QLineEdit::returnPressed, [&] {
    const QString number = edit->text();
    depths.push_back(WaitForWorkDepth());
    if (taken.empty()) {
      // The third scan arrives while the first one's number is sent.
      QTimer::singleShot(0, [&] {
        QTest::keyClicks(edit, QStringLiteral("56"));
        QTest::keyClick(edit, Qt::Key_Return);
        secondTyped = true;
      });
      WaitForWork([&] { WorkerWaitsFor([&] { return secondTyped.load(); }); });
    } else {
      WaitForWork([] {});
    }
    taken.push_back(number);
    edit->selectAll();  // the next scan replaces the number
  });

  ScanTwiceDuringAWait(edit);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return taken.size() >= 3 && KeptKeyCount() == 0; })) << taken.size();
  EXPECT_EQ((std::vector<QString>{QStringLiteral("12"), QStringLiteral("34"), QStringLiteral("56")}), taken);
  EXPECT_EQ((std::vector<int>{0, 0, 0}), depths) << "each Enter delivered once no wait is left";
  EXPECT_EQ(QStringLiteral("56"), edit->selectedText());
}

// A scan whose handling asks a question (a modal box) after the wait: the
// keys of the next scan, typed before the box came up, do not answer it;
// the operator does, and the next scan is taken after.
TEST(WaitForWork, KeysTypedBeforeAQuestionDoNotAnswerIt) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  (new QVBoxLayout(&window))->addWidget(edit);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->setFocus();

  std::vector<std::pair<QString, bool>> taken;  // (number, handed over)
  QObject::connect(edit, &QLineEdit::returnPressed, [&] {
    const QString number = edit->text();
    WaitForWork([] {});
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("Hand over?"),
                    QMessageBox::Yes | QMessageBox::No, &window);
    box.setDefaultButton(QMessageBox::Yes);
    // The operator reads the question a moment, then answers No (Escape).
    int looks = 0;
    QTimer operatorAnswers;
    QObject::connect(&operatorAnswers, &QTimer::timeout, [&] {
      if (box.isVisible() && ++looks == 5) QTest::keyClick(&box, Qt::Key_Escape);
    });
    operatorAnswers.start(10);
    taken.emplace_back(number, box.exec() == QMessageBox::Yes);
    // The window manager gives the window back the focus (offscreen: the test).
    QApplication::setActiveWindow(&window);
    edit->selectAll();
  });

  ScanTwiceDuringAWait(edit);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return taken.size() >= 2 && KeptKeyCount() == 0; })) << taken.size();
  EXPECT_EQ((std::vector<std::pair<QString, bool>>{{QStringLiteral("12"), false}, {QStringLiteral("34"), false}}),
            taken);
}

// A kept key arrives with its own time: the held-key guard tells a repeat
// (a release and a press of one time, or one Qt marks) from a stroke just
// as it would have without the wait.
TEST(WaitForWork, KeptKeysKeepTheirTimes) {
  class Presses : public QLineEdit {
   public:
    std::vector<std::pair<uint64_t, bool>> seen;  // (time, repeat)
   protected:
    void keyPressEvent(QKeyEvent* e) override {
      if (e->key() == Qt::Key_F2) seen.emplace_back(e->timestamp(), platform::IsHeldRepeat(*e));
      QLineEdit::keyPressEvent(e);
    }
  };
  platform::CKeyStrokes::Shared();
  QWidget window;
  auto* edit = new Presses;
  (new QVBoxLayout(&window))->addWidget(edit);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->setFocus();
  auto send = [edit](QEvent::Type type, uint64_t time, bool marked) {
    QKeyEvent event(type, Qt::Key_F2, Qt::NoModifier, QString(), marked);
    event.setTimestamp(time);
    QApplication::sendEvent(edit, &event);
  };
  std::atomic<bool> typed{false};
  QTimer::singleShot(0, [&] {
    send(QEvent::KeyPress, 7000, false);    // a stroke
    send(QEvent::KeyRelease, 7660, false);  // held: X11's unmarked repeat
    send(QEvent::KeyPress, 7660, false);
    send(QEvent::KeyPress, 7693, true);     // a repeat Qt marks
    send(QEvent::KeyRelease, 7700, false);
    send(QEvent::KeyPress, 7900, false);    // the next stroke
    send(QEvent::KeyRelease, 7950, false);
    typed = true;
  });
  WaitForWork([&] { WorkerWaitsFor([&] { return typed.load(); }); });
  EXPECT_TRUE(testsupport::WaitUntil([&] { return edit->seen.size() >= 4 && KeptKeyCount() == 0; })) << edit->seen.size();
  EXPECT_EQ((std::vector<std::pair<uint64_t, bool>>{{7000, false}, {7660, true}, {7693, true}, {7900, false}}),
            edit->seen);
}

// A wait that starts while another waits (from a timer, a box): each
// returns its own result, and the outer one returns only after the inner one,
// whichever work ends first.
TEST(WaitForWork, NestedWaitsEndInOrder) {
  for (bool outerEndsFirst : {false, true}) {
    SCOPED_TRACE(outerEndsFirst ? "outer work ends first" : "inner work ends first");
    std::vector<std::string> order;
    std::atomic<bool> innerStarted{false};
    std::atomic<bool> innerWorkDone{false};
    std::atomic<bool> outerWorkDone{false};
    int innerDepth = 0;
    std::atomic<bool> innerDepthSeen{false};
    int innerResult = 0;
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, [&] {
        innerDepth = WaitForWorkDepth();
        innerDepthSeen = true;
      });
      innerResult = WaitForWork([&] {
        innerStarted = true;
        // The inner wait's loop records its depth before the inner work ends.
        WorkerWaitsFor([&] { return innerDepthSeen.load(); });
        if (outerEndsFirst) WorkerWaitsFor([&] { return outerWorkDone.load(); });
        innerWorkDone = true;
        return 2;
      });
      order.push_back("inner");
    });
    int outerResult = WaitForWork([&] {
      WorkerWaitsFor([&] { return innerStarted.load(); });
      if (!outerEndsFirst) WorkerWaitsFor([&] { return innerWorkDone.load(); });
      outerWorkDone = true;
      return 1;
    });
    order.push_back("outer");
    EXPECT_EQ(1, outerResult);
    EXPECT_EQ(2, innerResult);
    EXPECT_EQ(2, innerDepth);
    EXPECT_EQ((std::vector<std::string>{"inner", "outer"}), order);
    EXPECT_EQ(0, WaitForWorkDepth());
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
  }
}

TEST(WaitForWork, OnAWorkerTheWorkRunsDirectly) {
  QThread* ranOn = nullptr;
  QThread* caller = nullptr;
  int depth = -1;
  std::thread worker([&] {
    caller = QThread::currentThread();
    ranOn = WaitForWork([] { return QThread::currentThread(); });
    depth = WaitForWorkDepth();
  });
  worker.join();
  EXPECT_EQ(caller, ranOn);
  EXPECT_EQ(0, depth);
}

namespace {

// A desk whose Enter asks a question at once (a message box, Yes by
// default), as page 0's save does: the numbers taken with their answers.
// Keys reach it as typed keys do, through the window with the focus.
class QuestionDesk {
 public:
  QuestionDesk() {
    edit_ = new QLineEdit(&window_);
    (new QVBoxLayout(&window_))->addWidget(edit_);
    QObject::connect(edit_, &QLineEdit::returnPressed, [this] {
      const QString number = edit_->text();
      QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("Save %1?").arg(number),
                      QMessageBox::Yes | QMessageBox::No, &window_);
      box.setDefaultButton(QMessageBox::Yes);
      QTimer::singleShot(0, &box, [this, &box] {
        if (whileAsked) whileAsked(box);
      });
      // Not answered in time: a test fails rather than hangs.
      QTimer::singleShot(5000, &box, [this, &box] {
        ++unanswered;
        box.reject();
      });
      const int answer = box.exec();
      taken.emplace_back(number, answer == QMessageBox::Yes);
      // The window manager gives the window back the focus (offscreen: the test).
      QApplication::setActiveWindow(&window_);
      edit_->clear();
    });
    window_.show();
    QApplication::setActiveWindow(&window_);
    edit_->setFocus();
  }
  bool Ready() { return QTest::qWaitForWindowActive(&window_); }
  QLineEdit* Edit() const { return edit_; }

  std::function<void(QMessageBox&)> whileAsked;  // runs once each question is up
  std::vector<std::pair<QString, bool>> taken;    // (number, answered Yes)
  int unanswered = 0;                              // questions nobody answered

 private:
  QWidget window_;
  QLineEdit* edit_ = nullptr;
};

// Types a key as the keyboard does: through the window that has the focus,
// the question once one is up.
void TypeKey(Qt::Key key) {
  QWidget* question = QApplication::activeModalWidget();
  QWindow* window = question != nullptr ? question->windowHandle() : QGuiApplication::focusWindow();
  if (window != nullptr) QTest::keyClick(window, key);
}

Qt::Key KeyOf(QChar c) { return c == u'\n' ? Qt::Key_Return : static_cast<Qt::Key>(c.toUpper().unicode()); }

// A scanner: types the text a key every 2 ms, each from a timer of its own
// on the window thread (the next one set before a key is typed, so that it
// comes on time in whatever event loop a key's handler runs), into the
// window the keys go to as each key comes.
class Scanner {
 public:
  explicit Scanner(QString text) : text_(std::move(text)) {}
  void Start() { Next(); }
  bool Done() const { return next_ >= text_.size(); }

 private:
  void Next() {
    if (Done()) return;
    const QChar c = text_[next_++];
    QTimer::singleShot(2, Qt::PreciseTimer, &alive_, [this] { Next(); });
    TypeKey(KeyOf(c));
  }
  QString text_;
  qsizetype next_ = 0;
  QObject alive_;  // the timers set go with the scanner
};

}  // namespace

// Two scans back to back; the first one's Enter asks a question, which comes
// up while the second scan is typed.  The second scan does not answer it:
// it is kept, whole, and taken once the operator has answered (No, with
// Escape after reading).  Then its own question is asked and answered.
TEST(WaitForWork, ABurstUnderWayWhenAQuestionComesUpIsKeptForTheDesk) {
  QuestionDesk desk;
  ASSERT_TRUE(desk.Ready());
  int asked = 0;
  desk.whileAsked = [&](QMessageBox& box) {
    ++asked;
    QTimer::singleShot(kQuestionGuardMs + 200, &box, [] { TypeKey(Qt::Key_Escape); });
  };
  Scanner scanner(QStringLiteral("12\n34\n"));
  scanner.Start();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return desk.taken.size() >= 2 && scanner.Done() && KeptKeyCount() == 0; }))
      << desk.taken.size();
  EXPECT_EQ((std::vector<std::pair<QString, bool>>{{QStringLiteral("12"), false}, {QStringLiteral("34"), false}}),
            desk.taken);
  EXPECT_EQ(2, asked);
  EXPECT_EQ(0, desk.unanswered);
  EXPECT_EQ(QString(), desk.Edit()->text());
}

// Keys that reach a question that is up: a lone key within the guard time
// neither answers it nor reaches the desk afterwards; a key after the guard
// answers it, and so does a click at any time; a burst that begins after the
// guard is no answer either: it goes to the desk once the question has gone.
TEST(WaitForWork, AQuestionIsAnsweredOnlyByAKeyMeantForIt) {
  struct Case {
    const char* name;
    std::function<void(QMessageBox&)> operatorActs;
    std::vector<std::pair<QString, bool>> taken;
    QString leftInTheDesk;
  };
  auto after = [](int ms, QMessageBox& box, std::function<void()> act) { QTimer::singleShot(ms, &box, act); };
  auto clickNo = [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton); };
  std::unique_ptr<Scanner> scanner;
  const Case cases[] = {
      {"a lone Enter in the guard, then Escape after it",
       [&](QMessageBox& box) {
         after(100, box, [] { TypeKey(Qt::Key_Return); });
         after(kQuestionGuardMs + 200, box, [] { TypeKey(Qt::Key_Escape); });
       },
       {{QStringLiteral("7"), false}},
       QString()},
      {"Enter a second after the question came up",
       [&](QMessageBox& box) { after(1000, box, [] { TypeKey(Qt::Key_Return); }); },
       {{QStringLiteral("7"), true}},
       QString()},
      {"a click in the guard",
       [&](QMessageBox& box) { after(50, box, [&box, clickNo] { clickNo(box); }); },
       {{QStringLiteral("7"), false}},
       QString()},
      {"a scan after the guard, then a click",
       [&](QMessageBox& box) {
         after(kQuestionGuardMs + 200, box, [&] {
           scanner = std::make_unique<Scanner>(QStringLiteral("89"));
           scanner->Start();
         });
         after(kQuestionGuardMs + 600, box, [&box, clickNo] { clickNo(box); });
       },
       {{QStringLiteral("7"), false}},
       QStringLiteral("89")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuestionDesk desk;
    ASSERT_TRUE(desk.Ready());
    int asked = 0;
    desk.whileAsked = [&](QMessageBox& box) {
      if (++asked == 1) c.operatorActs(box);
      else clickNo(box);
    };
    desk.Edit()->setText(QStringLiteral("7"));
    TypeKey(Qt::Key_Return);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return KeptKeyCount() == 0 && (!scanner || scanner->Done()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(c.taken, desk.taken);
    EXPECT_EQ(c.leftInTheDesk, desk.Edit()->text());
    EXPECT_EQ(1, asked);
    EXPECT_EQ(0, desk.unanswered);
    scanner.reset();
  }
}

// A batch: a loop over three items, each waiting for the server, with a
// pause between them.  Two scans typed during the first item's wait are
// taken after the whole batch, never between two of its items.
TEST(WaitForWork, KeysKeptDuringABatchComeAfterIt) {
  QuestionDesk desk;  // its questions are not asked here: the scans are taken
  ASSERT_TRUE(desk.Ready());
  QLineEdit* edit = desk.Edit();
  std::vector<QString> done;
  QObject::disconnect(edit, &QLineEdit::returnPressed, nullptr, nullptr);
  QObject::connect(edit, &QLineEdit::returnPressed, [&] {
    done.push_back(QStringLiteral("scan ") + edit->text());
    edit->clear();
  });
  {
    ItemBatch batch;
    for (int item = 1; item <= 3; ++item) {
      if (item == 1) ScanTwiceDuringAWait(edit);
      else WaitForWork([] {});
      done.push_back(QStringLiteral("item %1").arg(item));
      ItemBatch::Pause(20);
    }
  }
  EXPECT_TRUE(testsupport::WaitUntil([&] { return done.size() >= 5 && KeptKeyCount() == 0; })) << done.size();
  EXPECT_EQ((std::vector<QString>{QStringLiteral("item 1"), QStringLiteral("item 2"), QStringLiteral("item 3"),
                                  QStringLiteral("scan 12"), QStringLiteral("scan 34")}),
            done);
}
