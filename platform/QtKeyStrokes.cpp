#include "platform/QtKeyStrokes.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QShortcutEvent>

namespace platform {

bool CKeyStrokes::Repeated(int key, uint64_t timestamp, bool autoRepeatMark) const {
  if (autoRepeatMark) return true;
  if (timestamp == 0) return false;
  const auto last = releases_.find(key);
  return last != releases_.end() && last->second == timestamp;
}

bool CKeyStrokes::Repeated(const QKeyEvent& key) const {
  return Repeated(key.key(), key.timestamp(), key.isAutoRepeat());
}

void CKeyStrokes::NoteRelease(int key, uint64_t timestamp) { releases_[key] = timestamp; }

namespace {
constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
}  // namespace

void CKeyStrokes::NoteStroke(const QKeyEvent& key) {
  if (!Repeated(key)) commandStrokes_[key.key()] = (key.modifiers() & kCommandModifiers) != 0;
}

bool CKeyStrokes::TypesAfterCommand(const QKeyEvent& key) const {
  if ((key.modifiers() & kCommandModifiers) != 0 || !Repeated(key)) return false;
  const auto stroke = commandStrokes_.find(key.key());
  return stroke != commandStrokes_.end() && stroke->second;
}

void CKeyStrokes::Note(const QKeyEvent& key) {
  if (key.type() == QEvent::KeyRelease) NoteRelease(key.key(), key.timestamp());
}

bool CKeyStrokes::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyRelease:
      // Seen once for each widget the release goes up through: noting it
      // again changes nothing.
      Note(*static_cast<QKeyEvent*>(event));
      break;
    case QEvent::ShortcutOverride: {
      auto* key = static_cast<QKeyEvent*>(event);
      repeatedOverride_ = Repeated(*key) ? key->keyCombination() : QKeyCombination();
      NoteStroke(*key);
      break;
    }
    case QEvent::KeyPress: {
      repeatedOverride_ = QKeyCombination();
      // A key whose stroke was a command (Ctrl+S) and that repeats on after
      // its Ctrl went up types nothing.
      if (TypesAfterCommand(*static_cast<QKeyEvent*>(event))) return true;
      NoteStroke(*static_cast<QKeyEvent*>(event));
      // A button is pushed once a stroke.  Qt clicks it on the release of
      // Space, so an X11 repeat (an unmarked release and press) would push
      // it again, and on every press of Enter, repeated or not.
      auto* key = static_cast<QKeyEvent*>(event);
      const int k = key->key();
      if ((k == Qt::Key_Space || k == Qt::Key_Select || k == Qt::Key_Return || k == Qt::Key_Enter) &&
          qobject_cast<QAbstractButton*>(watched) != nullptr && Repeated(*key))
        return true;
      break;
    }
    case QEvent::Shortcut: {
      // Qt sends the shortcut right after the override of its press.
      const auto* shortcut = static_cast<QShortcutEvent*>(event);
      bool repeats = true;
      if (auto* action = qobject_cast<QAction*>(watched)) repeats = action->autoRepeat();
      else if (auto* own = qobject_cast<QShortcut*>(watched)) repeats = own->autoRepeat();
      const QKeySequence& sequence = shortcut->key();
      if (!repeats && sequence.count() == 1 && repeatedOverride_ != QKeyCombination() &&
          sequence[0] == repeatedOverride_)
        return true;
      break;
    }
    default:
      break;
  }
  return false;
}

CKeyStrokes& CKeyStrokes::Shared() {
  static CKeyStrokes unwatched;  // without an application object
  static QPointer<CKeyStrokes> guard;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return unwatched;
  if (guard.isNull()) {
    guard = new CKeyStrokes;
    guard->setParent(app);
    app->installEventFilter(guard);
  }
  return *guard;
}

bool IsHeldRepeat(const QKeyEvent& key) { return CKeyStrokes::Shared().Repeated(key); }

}  // namespace platform
