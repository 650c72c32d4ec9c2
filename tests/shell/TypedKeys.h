#pragma once
// Typing into the focused widget as the keyboard would, for the window
// tests of the shell.

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

namespace shelltest {

// Each character of the text as one key to the widget that has the focus;
// characters beyond ASCII as text events, as an input method delivers them.
inline void TypeIntoFocus(const QString& text) {
  for (QChar c : text) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return;
    if (c.unicode() < 128) {
      QTest::keyClick(focus, c.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Press, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

}  // namespace shelltest
