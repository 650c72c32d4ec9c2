#pragma once
// Telling a key's strokes from the presses a held key repeats.
//
// A key that saves, stores, deletes or sends acts once a stroke: a second
// save needs a second stroke.  Qt marks most repeated presses
// (QKeyEvent::isAutoRepeat), but not all of them: under X11 a held key sends
// a release and the next press with one timestamp, and when that press has
// not yet come in as the release is read, neither event carries the mark.
// The guard remembers when each key was last released and takes a press sent
// at that very time for a repeat.
//
// One guard serves the whole program (Shared()): an application event
// filter notes every key release before any window sees it, holds back the
// shortcut of an action or a QShortcut that does not repeat (autoRepeat
// false) when the press behind it is a repeat, which Qt alone judges by the
// mark, drops the repeated presses of Space and Enter on a button, so
// that a button is pushed once a stroke, and drops the repeated presses of
// a key whose stroke was a command (held with Ctrl, Alt or Meta) once that
// modifier has gone up first: holding Ctrl+S and letting Ctrl go types no
// row of s.  The forms ask it, on a press of
// one of their command keys, whether to act (IsHeldRepeat).

#include <QKeyCombination>
#include <QObject>

#include <cstdint>
#include <map>

class QKeyEvent;

namespace platform {

class CKeyStrokes : public QObject {
 public:
  CKeyStrokes() = default;

  // True for a press, or the shortcut override of a press, that a held key
  // repeats: marked as such, or sent at the time its key was last released.
  // A press of a stroke, and any event without a time (0), is not one.
  bool Repeated(const QKeyEvent& key) const;
  bool Repeated(int key, uint64_t timestamp, bool autoRepeatMark) const;
  // Takes note of a release (other events change nothing).
  void Note(const QKeyEvent& key);
  void NoteRelease(int key, uint64_t timestamp);

  // The program's guard, watching the application's events from its first
  // use on (the main frame and every page ask for it when they are made).
  static CKeyStrokes& Shared();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Takes note of whether a press that is a stroke is a command.
  void NoteStroke(const QKeyEvent& key);
  // A repeated press without a command modifier of a key whose stroke was
  // a command.
  bool TypesAfterCommand(const QKeyEvent& key) const;

  std::map<int, uint64_t> releases_;  // the time of each key's last release
  std::map<int, bool> commandStrokes_;  // each key's last stroke was a command
  // The key of the last shortcut override that a held key repeated.
  QKeyCombination repeatedOverride_;
};

// True when the press is a repeat of a held key (CKeyStrokes::Shared()).
bool IsHeldRepeat(const QKeyEvent& key);

}  // namespace platform
