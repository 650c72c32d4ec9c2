#include "platform/QtKeyStrokes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <vector>

using platform::CKeyStrokes;

namespace {

struct Step {
  bool release;  // else a press
  int key;
  uint64_t time;
  bool marked;
  bool repeat;   // what the guard says of a press
};

// Sequences of one key as the window systems send them.
TEST(KeyStrokesTest, TellsRepeatsFromStrokes) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a stroke, then a repeat Qt marks",
       {{false, Qt::Key_F2, 100, false, false}, {false, Qt::Key_F2, 760, true, true},
        {true, Qt::Key_F2, 800, false, false}}},
      {"X11 unmarked: the release and the next press of one time",
       {{false, Qt::Key_F2, 100, false, false}, {true, Qt::Key_F2, 760, false, false},
        {false, Qt::Key_F2, 760, false, true}, {true, Qt::Key_F2, 793, false, false},
        {false, Qt::Key_F2, 793, false, true}, {true, Qt::Key_F2, 800, false, false}}},
      {"two strokes", {{false, Qt::Key_S, 100, false, false}, {true, Qt::Key_S, 180, false, false},
                       {false, Qt::Key_S, 300, false, false}}},
      {"another key's release at the same time",
       {{true, Qt::Key_Return, 500, false, false}, {false, Qt::Key_F2, 500, false, false}}},
      {"events without a time (a test's)",
       {{false, Qt::Key_F2, 0, false, false}, {true, Qt::Key_F2, 0, false, false},
        {false, Qt::Key_F2, 0, false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CKeyStrokes guard;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.release) guard.NoteRelease(s.key, s.time);
      else EXPECT_EQ(s.repeat, guard.Repeated(s.key, s.time, s.marked)) << "step " << i;
    }
  }
}

// The program's guard on the application's events: a release it saw makes
// the press of the same time a repeat; a shortcut that does not repeat
// runs once a stroke; a button is pushed once a stroke.
TEST(KeyStrokesTest, TheProgramsGuardWatchesTheApplication) {
  QWidget window;
  auto* button = new QPushButton(QStringLiteral("OK"), &window);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  QAction action(&window);
  action.setShortcut(QKeySequence(Qt::Key_F5));
  action.setAutoRepeat(false);
  window.addAction(&action);
  int triggers = 0;
  QObject::connect(&action, &QAction::triggered, [&] { ++triggers; });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  button->setFocus();
  CKeyStrokes& guard = CKeyStrokes::Shared();
  EXPECT_EQ(&guard, &CKeyStrokes::Shared());

  auto send = [](QWidget* to, QEvent::Type type, Qt::Key key, uint64_t time) {
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    event.setTimestamp(time);
    QApplication::sendEvent(to, &event);
  };
  send(button, QEvent::KeyRelease, Qt::Key_F2, 7000);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
  press.setTimestamp(7000);
  EXPECT_TRUE(platform::IsHeldRepeat(press));
  press.setTimestamp(7001);
  EXPECT_FALSE(platform::IsHeldRepeat(press));

  // F5: a stroke, then a held key's release and press of one time.
  EXPECT_TRUE(qt_sendShortcutOverrideEvent(button, 8000, Qt::Key_F5, Qt::NoModifier));
  send(button, QEvent::KeyRelease, Qt::Key_F5, 8660);
  qt_sendShortcutOverrideEvent(button, 8660, Qt::Key_F5, Qt::NoModifier);
  send(button, QEvent::KeyRelease, Qt::Key_F5, 8700);
  EXPECT_EQ(1, triggers);
  EXPECT_TRUE(qt_sendShortcutOverrideEvent(button, 9000, Qt::Key_F5, Qt::NoModifier));
  EXPECT_EQ(2, triggers) << "the next stroke";

  // Space held on the button: pushed on the release of the stroke only.
  send(button, QEvent::KeyPress, Qt::Key_Space, 10000);
  send(button, QEvent::KeyRelease, Qt::Key_Space, 10660);
  send(button, QEvent::KeyPress, Qt::Key_Space, 10660);
  send(button, QEvent::KeyRelease, Qt::Key_Space, 10700);
  send(button, QEvent::KeyPress, Qt::Key_Space, 10700);
  send(button, QEvent::KeyRelease, Qt::Key_Space, 10750);
  EXPECT_EQ(1, clicks);
}

// A key held after a command stroke (Ctrl+S) whose Ctrl goes up first
// repeats as a plain key: it types nothing into the field, however the
// window system marks the repeats; a plain key held types on, and the next
// stroke of the key types.
TEST(KeyStrokesTest, AKeyHeldOnAfterItsCommandTypesNothing) {
  struct Event {
    QEvent::Type type;
    Qt::Key key;
    bool ctrl;
    uint64_t time;
    bool marked;
  };
  const QEvent::Type P = QEvent::KeyPress, R = QEvent::KeyRelease;
  const struct {
    const char* name;
    std::vector<Event> events;
    const char* text;
  } cases[] = {
      {"Ctrl+S held, Ctrl up first, repeats marked",
       {{P, Qt::Key_Control, true, 1000, false}, {P, Qt::Key_S, true, 1100, false},
        {R, Qt::Key_Control, false, 1300, false}, {P, Qt::Key_S, false, 1760, true},
        {P, Qt::Key_S, false, 1793, true}, {R, Qt::Key_S, false, 1800, false}},
       ""},
      {"Ctrl+S held, Ctrl up first, X11's unmarked repeats",
       {{P, Qt::Key_Control, true, 2000, false}, {P, Qt::Key_S, true, 2100, false},
        {R, Qt::Key_Control, false, 2300, false}, {R, Qt::Key_S, false, 2760, false},
        {P, Qt::Key_S, false, 2760, false}, {R, Qt::Key_S, false, 2793, false},
        {P, Qt::Key_S, false, 2793, false}, {R, Qt::Key_S, false, 2800, false}},
       ""},
      {"then a stroke of S types",
       {{P, Qt::Key_Control, true, 3000, false}, {P, Qt::Key_S, true, 3100, false},
        {R, Qt::Key_Control, false, 3300, false}, {P, Qt::Key_S, false, 3760, true},
        {R, Qt::Key_S, false, 3800, false}, {P, Qt::Key_S, false, 3900, false},
        {R, Qt::Key_S, false, 3950, false}},
       "s"},
      {"a plain S held types on",
       {{P, Qt::Key_S, false, 4000, false}, {R, Qt::Key_S, false, 4660, false},
        {P, Qt::Key_S, false, 4660, false}, {P, Qt::Key_S, false, 4693, true},
        {R, Qt::Key_S, false, 4700, false}},
       "sss"},
  };
  CKeyStrokes::Shared();
  QWidget window;
  auto* edit = new QLineEdit(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->setFocus();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit->clear();
    for (const Event& e : c.events) {
      const Qt::KeyboardModifiers modifiers = e.ctrl ? Qt::ControlModifier : Qt::NoModifier;
      const QString text = e.key == Qt::Key_S ? (e.ctrl ? QStringLiteral("\x13") : QStringLiteral("s")) : QString();
      QKeyEvent event(e.type, e.key, modifiers, text, e.marked);
      event.setTimestamp(e.time);
      QApplication::sendEvent(edit, &event);  // a press is offered as a shortcut first
    }
    EXPECT_EQ(QString::fromLatin1(c.text), edit->text());
  }
}

}  // namespace
