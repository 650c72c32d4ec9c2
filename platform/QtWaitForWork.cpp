#include "platform/QtWaitForWork.h"

#include <QAbstractNativeEventFilter>
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#ifdef BRANTLE_XCB_KEYS
#include <xcb/xcb.h>
#endif

namespace platform {
namespace {

int waitDepth = 0;  // user-interface thread only

// Input the waiting windows refuse.  Their keys are not among it: they are
// kept (KeyKeeper).
bool IsRefusedInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    case QEvent::Close:
      // The close box; a window the program closes itself still closes.
      return event.spontaneous();
    default:
      return false;
  }
}

bool IsKeyInput(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride ||
         type == QEvent::InputMethod;
}

// The modifiers a key event was made with (QKeyEvent::modifiers() turns
// the bit of a modifier key's own press and release over).
Qt::KeyboardModifiers RawModifiers(const QKeyEvent& key) { return key.QInputEvent::modifiers(); }

// The windows open when one wait began.
struct WaitingWindows {
  QList<QPointer<QWidget>> widgets;
  QList<QPointer<QWindow>> windows;

  bool Hold(QObject* watched) const {
    if (watched->isWidgetType()) {
      QWidget* window = static_cast<QWidget*>(watched)->window();
      for (const QPointer<QWidget>& w : widgets)
        if (w == window) return true;
      return false;
    }
    if (watched->isWindowType()) {
      for (const QPointer<QWindow>& w : windows)
        if (w == watched) return true;
    }
    return false;
  }
};

// A modifier key: pressed with another, it begins no burst of its own.
bool IsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

// The window system's side of the keys a question blocks (X11; nothing
// elsewhere): a key typed was delivered, and a question is showing.
void TypedKeyDelivered(const QKeyEvent& key);
void QuestionShowing();

// Refuses the mouse of the waiting windows and keeps their keys, then
// delivers the kept keys once no wait is left; keeps the keys that are not
// meant for a question (see the header).  One for the program, living with
// the application object and watching its events from its start.
class KeyKeeper : public QObject {
 public:
  static KeyKeeper& Instance() {
    static QPointer<KeyKeeper> keeper;
    if (keeper.isNull()) {
      keeper = new KeyKeeper;
      keeper->setParent(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(keeper.data());
      // Kept keys held while a question was up, or while no window of the
      // program had the focus, go on once the focus is back.
      if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QApplication::focusChanged, keeper.data(), [k = keeper.data()] {
          if (k->waits_.empty() && !k->kept_.empty()) k->PostStep();
        });
      }
    }
    return *keeper;
  }

  void BeginWait(WaitingWindows windows) {
    waits_.push_back(std::move(windows));
    // (Again) the first of the application's filters: a key the wait keeps
    // reaches no other.
    QCoreApplication::instance()->installEventFilter(this);
    overridePending_ = false;
  }

  int KeptCount() const { return static_cast<int>(kept_.size() + pending_.events.size()); }

  void EndWait() {
    waits_.pop_back();
    if (waits_.empty() && !kept_.empty()) PostStep();
  }

  void BeginBatch() { ++batches_; }
  void EndBatch() {
    if (--batches_ == 0 && waits_.empty() && !kept_.empty()) PostStep();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (IsKeyInput(type)) return FilterKey(watched, event);
    if (type == QEvent::Show || type == QEvent::Hide) {
      NoteWindow(watched, type);
      return false;
    }
    if (!IsRefusedInput(*event)) return false;
    for (const WaitingWindows& wait : waits_) {
      if (wait.Hold(watched)) {
        event->ignore();
        return true;
      }
    }
    return false;
  }

 private:
  KeyKeeper() {
    clock_.start();
    pendingTimer_.setSingleShot(true);
    pendingTimer_.setTimerType(Qt::PreciseTimer);
    // Held a while longer than the pace: a busy machine may take the next
    // key of a burst late, though it was typed in time.
    pendingTimer_.setInterval(4 * kBurstPaceMs);
    QObject::connect(&pendingTimer_, &QTimer::timeout, this, [this] { ResolvePending(); });
  }

  // A run of keys kept from a question: keys at most the burst pace apart.
  struct Run {
    QPointer<QWidget> question;
    const QWidget* asked = nullptr;  // which question, also once it has gone
    int presses = 0;      // keys pressed, modifiers and repeats not counted
    bool joined = false;  // it goes on from keys typed before the question
  };
  struct Kept {
    std::unique_ptr<QEvent> event;
    int run = 0;  // 0: kept by a wait, or behind the keys kept
  };
  // What a question does with a typed key.
  enum class Verdict { kPass, kKeepInRun, kNewRun, kNewJoinedRun, kHold, kBurst };

  static QWindow* WindowOf(QObject* object) {
    if (object == nullptr) return nullptr;
    if (object->isWidgetType()) return static_cast<QWidget*>(object)->window()->windowHandle();
    return object->isWindowType() ? static_cast<QWindow*>(object) : nullptr;
  }

  qint64 Now() const { return clock_.elapsed(); }

  // How long after the last typed key this one was typed: by the times
  // the window system gave them where both have one (keys the program
  // takes late, in a bunch, were still typed apart), else by when they
  // came.
  qint64 SinceLastTyped(const QKeyEvent& key) const {
    const quint64 stamp = key.timestamp();
    if (stamp != 0 && lastTypedStamp_ != 0 && stamp >= lastTypedStamp_)
      return static_cast<qint64>(stamp - lastTypedStamp_);
    return Now() - lastTypedAt_;
  }

  // A modal window shows (a question came up) or hides.
  void NoteWindow(QObject* watched, QEvent::Type type) {
    if (!watched->isWidgetType()) return;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return;
    std::erase_if(questions_, [window](const Shown& s) { return s.window.isNull() || s.window == window; });
    if (type == QEvent::Show) {
      if (window->isModal()) {
        questions_.push_back({window, Now()});
        QuestionShowing();
      }
      return;
    }
    if (!pending_.events.empty() && pending_.question == window) ResolvePending();
    if (waits_.empty() && !kept_.empty()) PostStep();
  }

  // The modal window a key typed into `window` reaches, if it is one.
  static QWidget* QuestionAt(QWindow* window) {
    QWidget* modal = QApplication::activeModalWidget();
    return window != nullptr && modal != nullptr && modal->windowHandle() == window ? modal : nullptr;
  }

  qint64 ShownAt(const QWidget* question) const {
    for (const Shown& s : questions_)
      if (s.window == question) return s.at;
    return std::numeric_limits<qint64>::min() / 2;  // up since before the keeper watched
  }

  // A question (a modal window) that came up after the keys were typed:
  // they were not meant for it, and a scan's Enter must not answer it.
  bool QuestionSinceKept(QWindow* window) const {
    return window != nullptr && window->isModal() && !keptFor_.contains(window);
  }

  // A key is kept while a wait holds its window, and while no wait is left
  // but kept keys are still to be delivered or a batch runs (it queues
  // behind them), unless it goes to a question asked since.
  bool Keeps(QObject* watched) const {
    if (!watched->isWidgetType() && !watched->isWindowType()) return false;
    if (waits_.empty()) return (batches_ > 0 || !kept_.empty()) && !QuestionSinceKept(WindowOf(watched));
    for (const WaitingWindows& wait : waits_)
      if (wait.Hold(watched)) return true;
    return false;
  }

  bool FilterKey(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (IsDelivered(type, event) || OnItsWay(watched, event)) return false;
    // A press a shortcut takes is never delivered: its shortcut override
    // is.
    if (type == QEvent::ShortcutOverride ||
        (watched->isWindowType() && event->spontaneous() && (type == QEvent::KeyPress || type == QEvent::KeyRelease)))
      TypedKeyDelivered(static_cast<const QKeyEvent&>(*event));
    const bool taken = FilterFreshKey(watched, event);
    if (!taken && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) NotePassed(watched, event);
    return taken;
  }

  // A key that passed on its way: from the window to the focus widget and
  // up through its parents, after whatever its handlers did meanwhile (a
  // question answered, keys kept).  It is not judged again.
  struct Passed {
    const QEvent* event = nullptr;
    QEvent::Type type = QEvent::None;
    int key = 0;
    QPointer<QObject> stop;
  };
  static bool Beyond(QObject* watched, QObject* stop) {
    if (stop == nullptr || watched == stop || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (stop->isWindowType()) return widget->window()->windowHandle() == stop;
    if (!stop->isWidgetType()) return false;
    return widget->isAncestorOf(static_cast<QWidget*>(stop));
  }
  bool OnItsWay(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    for (Passed& p : passed_) {
      if (p.event == event && p.type == event->type() && p.key == key && Beyond(watched, p.stop)) {
        p.stop = watched;
        return true;
      }
    }
    return false;
  }
  void NotePassed(QObject* watched, QEvent* event) {
    const int key = static_cast<const QKeyEvent*>(event)->key();
    for (Passed& p : passed_) {
      if (p.event == event) {
        p = Passed{event, event->type(), key, watched};
        return;
      }
    }
    if (passed_.size() >= 16) passed_.pop_front();
    passed_.push_back(Passed{event, event->type(), key, watched});
  }

  bool FilterFreshKey(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Typed: the window system delivers the key to a window first.
    const bool typed = watched->isWindowType() && event->spontaneous() &&
                       (type == QEvent::KeyPress || type == QEvent::KeyRelease);
    typedStamp_ = typed ? static_cast<const QKeyEvent*>(event)->timestamp() : 0;
    if (Keeps(watched)) {
      if (type == QEvent::ShortcutOverride) {
        // Taken, so that no shortcut runs now: the press itself comes next
        // and is kept, and its shortcut runs when it is delivered.
        event->accept();
        return true;
      }
      if (typed) NoteTyped(0, nullptr);
      kept_.push_back({std::unique_ptr<QEvent>(event->clone()), 0});
      if (QWindow* window = WindowOf(watched); window != nullptr && !keptFor_.contains(window))
        keptFor_.append(window);
      return true;
    }
    if (type == QEvent::InputMethod) return false;
    QWidget* question = QuestionAt(WindowOf(watched));
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (type == QEvent::ShortcutOverride) {
      // Ahead of a press the question may keep: no shortcut of it runs.
      if (question == nullptr || Judge(key, question) == Verdict::kPass) return false;
      event->accept();
      return true;
    }
    if (!typed) return false;
    if (question == nullptr) {
      NoteTyped(0, nullptr);
      return false;
    }
    return Apply(Judge(key, question), *event, question);
  }

  // What the question does with the typed key now (no state changes).
  Verdict Judge(const QKeyEvent& key, QWidget* question) const {
    const qint64 now = Now();
    const bool box = qobject_cast<QMessageBox*>(question) != nullptr;
    const bool press = key.type() != QEvent::KeyRelease && !IsModifierKey(key.key()) && !key.isAutoRepeat();
    const qint64 gap = SinceLastTyped(key);
    if (!pending_.events.empty() && pending_.question == question)
      return press && gap <= kBurstPaceMs ? Verdict::kBurst : Verdict::kHold;
    if (key.type() == QEvent::KeyRelease && keptPresses_.contains(key.key())) return Verdict::kKeepInRun;
    if (gap <= kBurstPaceMs) {
      if (lastTypedRun_ > 0 && lastTypedQuestion_ == question) return Verdict::kKeepInRun;
      if (lastTypedAnswered_ != question) return Verdict::kNewJoinedRun;
    }
    if (box && now - ShownAt(question) < kQuestionGuardMs) return press ? Verdict::kNewRun : Verdict::kPass;
    return box && press ? Verdict::kHold : Verdict::kPass;
  }

  // Carries the verdict out; true when the key is taken from its way.
  bool Apply(Verdict verdict, const QEvent& event, QWidget* question) {
    const auto& key = static_cast<const QKeyEvent&>(event);
    const bool press = key.type() != QEvent::KeyRelease && !IsModifierKey(key.key()) && !key.isAutoRepeat();
    int run = 0;
    switch (verdict) {
      case Verdict::kPass:
        NoteTyped(0, question);
        return false;
      case Verdict::kHold:
        if (pending_.events.empty()) {
          pending_.question = question;
          pendingTimer_.start();
        }
        if (press) ++pending_.presses;
        pending_.events.emplace_back(event.clone());
        NoteTyped(0, nullptr);
        return true;
      case Verdict::kBurst:
        pendingTimer_.stop();
        run = KeepPending();
        break;
      case Verdict::kKeepInRun:
        run = key.type() == QEvent::KeyRelease && keptPresses_.contains(key.key()) ? keptPresses_[key.key()]
                                                                                    : lastTypedRun_;
        break;
      case Verdict::kNewRun:
      case Verdict::kNewJoinedRun:
        run = ++lastRun_;
        runs_[run] = Run{question, question, 0, verdict == Verdict::kNewJoinedRun};
        break;
    }
    if (press) {
      ++runs_[run].presses;
      keptPresses_[key.key()] = run;
    } else if (key.type() == QEvent::KeyRelease) {
      keptPresses_.remove(key.key());
    }
    kept_.push_back({std::unique_ptr<QEvent>(event.clone()), run});
    NoteTyped(run, question);
    return true;
  }

  // The keys held to see whether a burst begins are one: kept in a run.
  int KeepPending() {
    const int run = ++lastRun_;
    runs_[run] = Run{pending_.question, pending_.question.data(), 0, false};
    for (std::unique_ptr<QEvent>& e : pending_.events) {
      const auto& key = static_cast<const QKeyEvent&>(*e);
      if (key.type() == QEvent::KeyPress && !IsModifierKey(key.key()) && !key.isAutoRepeat()) {
        ++runs_[run].presses;
        keptPresses_[key.key()] = run;
      } else if (key.type() == QEvent::KeyRelease) {
        keptPresses_.remove(key.key());
      }
      kept_.push_back({std::move(e), run});
    }
    pending_ = Pending{};
    return run;
  }

  // No key followed within the pace: the held key answers the question;
  // with the question gone meanwhile, it goes behind the kept keys.
  void ResolvePending() {
    pendingTimer_.stop();
    if (pending_.events.empty()) return;
    if (pending_.presses >= 2) {
      lastTypedRun_ = KeepPending();
      lastTypedQuestion_ = runs_[lastTypedRun_].question;
      return;
    }
    QPointer<QWidget> question = pending_.question;
    std::vector<std::unique_ptr<QEvent>> events = std::move(pending_.events);
    pending_ = Pending{};
    // A key that answers nothing on the question (a letter no button is
    // named by) is not meant for it either: the head of a scan the machine
    // took late, say.
    if (question.isNull() || !question->isVisible() || !Answers(*question, events)) {
      for (std::unique_ptr<QEvent>& e : events) kept_.push_back({std::move(e), 0});
      if (waits_.empty()) PostStep();
      return;
    }
    lastTypedAnswered_ = question;
    for (const std::unique_ptr<QEvent>& e : events) {
      if (question.isNull()) break;
      QWidget* focus = question->focusWidget();
      SendKey(focus != nullptr ? focus : question.data(), *e);
    }
  }

  // Whether the held keys' press may answer the question: Enter, Escape,
  // Space, or the letter of one of its buttons.
  static bool Answers(QWidget& question, const std::vector<std::unique_ptr<QEvent>>& events) {
    for (const std::unique_ptr<QEvent>& e : events) {
      const auto& key = static_cast<const QKeyEvent&>(*e);
      if (key.type() != QEvent::KeyPress || IsModifierKey(key.key())) continue;
      switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Space:
          return true;
        default:
          break;
      }
      auto* box = qobject_cast<QMessageBox*>(&question);
      if (box == nullptr) return true;
      for (QAbstractButton* button : box->buttons()) {
        const QKeySequence shortcut = button->shortcut();
        if (!shortcut.isEmpty() && shortcut[0].key() == static_cast<Qt::Key>(key.key())) return true;
      }
      return false;
    }
    return true;
  }

  // The last typed key: when it came, the run a question kept it in (0:
  // none) and the question it went to, if one.
  void NoteTyped(int run, QWidget* answered) {
    lastTypedAt_ = Now();
    lastTypedStamp_ = typedStamp_;
    lastTypedRun_ = run;
    lastTypedQuestion_ = run > 0 ? runs_[run].question : QPointer<QWidget>();
    lastTypedAnswered_ = run == 0 ? answered : nullptr;
  }

  // A lone key kept from a question that has gone: it is dropped.  Not
  // when the question kept a burst too: a scan the machine took in pieces
  // (keys far apart while it was busy) is a scan all the same.
  bool IsLone(const Kept& kept) const {
    if (kept.run == 0) return false;
    const auto run = runs_.find(kept.run);
    if (run == runs_.end()) return false;
    const Run& r = run->second;
    if (r.joined || r.presses > 1 || (!r.question.isNull() && r.question->isVisible())) return false;
    for (const auto& [id, other] : runs_)
      if (other.asked == r.asked && (other.joined || other.presses > 1)) return false;
    return true;
  }

  // The key being delivered, on its way to the focus and up through its
  // parents; and the shortcut override Qt sends ahead of a press delivered
  // (the first that matches it, then that one on its way up).
  bool IsDelivered(QEvent::Type type, QEvent* event) {
    if (event == delivering_ || event == deliveringOverride_) return true;
    if (type == QEvent::ShortcutOverride && overridePending_ && delivering_ != nullptr &&
        delivering_->type() == QEvent::KeyPress) {
      const auto* press = static_cast<const QKeyEvent*>(delivering_);
      const auto* key = static_cast<const QKeyEvent*>(event);
      if (key->key() == press->key() && RawModifiers(*key) == RawModifiers(*press) &&
          key->timestamp() == press->timestamp()) {
        overridePending_ = false;
        deliveringOverride_ = event;
        return true;
      }
    }
    return false;
  }

  void PostStep() {
    if (stepPosted_) return;
    stepPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { DeliverNext(); }, Qt::QueuedConnection);
  }

  // Delivers the first kept key.  The next one is delivered by an event of
  // its own, posted first: should this key open a window with its own event
  // loop, the keys after it reach that window in order; should it start a
  // wait, they stay kept until that wait has ended; should it bring up a
  // question, they stay kept until the operator has answered it (the focus
  // goes back).  A batch holds them all until it has run.
  void DeliverNext() {
    stepPosted_ = false;
    if (!waits_.empty() || batches_ > 0 || kept_.empty()) return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && QuestionSinceKept(WindowOf(modal)))
      return;
    while (!kept_.empty() && IsLone(kept_.front())) kept_.pop_front();
    if (kept_.empty()) {
      Forget();
      return;
    }
    // A key goes where the keyboard's would go now: the focus widget, else
    // the active window.  With none (the program's window not active) the
    // keys wait until one takes the focus again.
    const bool typedText = kept_.front().event->type() == QEvent::InputMethod;
    QObject* target = typedText ? QGuiApplication::focusObject() : QApplication::focusWidget();
    if (target == nullptr && !typedText) target = QApplication::activeWindow();
    if (target == nullptr) return;
    std::unique_ptr<QEvent> kept = std::move(kept_.front().event);
    kept_.pop_front();
    if (kept_.empty()) Forget();
    else PostStep();
    SendKey(target, *kept);
  }

  // Nothing is kept any more: the windows and runs of the kept keys go.
  void Forget() {
    keptFor_.clear();
    if (!pending_.events.empty()) return;
    std::erase_if(runs_, [this](const auto& run) { return run.first != lastTypedRun_; });
  }

  void SendKey(QObject* target, const QEvent& kept) {
    if (kept.type() == QEvent::InputMethod) {
      std::unique_ptr<QEvent> text(kept.clone());
      Deliver(target, *text);
      return;
    }
    // Sent, not spontaneous, so that Qt offers a press to the shortcuts
    // first, as it does a typed one.
    const auto& k = static_cast<const QKeyEvent&>(kept);
    QKeyEvent key(k.type(), k.key(), RawModifiers(k), k.nativeScanCode(), k.nativeVirtualKey(),
                  k.nativeModifiers(), k.text(), k.isAutoRepeat(), k.count(), k.device());
    key.setTimestamp(k.timestamp());
    Deliver(target, key);
  }

  void Deliver(QObject* target, QEvent& event) {
    QEvent* const outer = delivering_;
    QEvent* const outerOverride = deliveringOverride_;
    delivering_ = &event;
    deliveringOverride_ = nullptr;
    overridePending_ = event.type() == QEvent::KeyPress;
    QCoreApplication::sendEvent(target, &event);
    delivering_ = outer;
    deliveringOverride_ = outerOverride;
    overridePending_ = false;
  }

  // The keys held to see whether they begin a burst.
  struct Pending {
    std::vector<std::unique_ptr<QEvent>> events;
    QPointer<QWidget> question;
    int presses = 0;
  };
  // A modal window up, and when it showed.
  struct Shown {
    QPointer<QWidget> window;
    qint64 at = 0;
  };

  std::vector<WaitingWindows> waits_;  // the waits under way, innermost last
  int batches_ = 0;                    // the batches under way
  std::deque<Kept> kept_;
  QList<QPointer<QWindow>> keptFor_;  // the windows the keys kept by waits were typed into
  QEvent* delivering_ = nullptr;
  QEvent* deliveringOverride_ = nullptr;
  bool overridePending_ = false;
  bool stepPosted_ = false;

  std::deque<Passed> passed_;  // the last keys that passed, on their way

  QElapsedTimer clock_;
  std::vector<Shown> questions_;
  std::map<int, Run> runs_;
  int lastRun_ = 0;
  QHash<int, int> keptPresses_;  // key → the run its press was kept in
  Pending pending_;
  QTimer pendingTimer_;
  qint64 lastTypedAt_ = std::numeric_limits<qint64>::min() / 2;
  quint64 lastTypedStamp_ = 0;  // the window system's time of the last typed key (0: none)
  quint64 typedStamp_ = 0;      // that of the key being judged
  int lastTypedRun_ = 0;
  QPointer<QWidget> lastTypedQuestion_;
  QPointer<QWidget> lastTypedAnswered_;
};

#ifdef BRANTLE_XCB_KEYS
// A question shows at once, but the X server moves the keyboard focus to it
// a moment later.  The keys typed meanwhile still go to the window behind
// it, and Qt drops them unseen, since the question blocks that window.  They
// are held here, in order, and sent back through the X server once the
// focus has moved (to the question, or, with the question gone first, back
// to that window); Qt then gives them to the window with the focus, where
// the keeper judges them as any key typed there.  The keys that come after
// them take the same way until the last key sent back has returned, so that
// none overtakes another.  Qt delivers a key a moment after this filter has
// seen it: the keys it let pass that are not yet delivered when a question
// shows would be dropped the same way, and are held then.
class KeysToTheQuestion : public QAbstractNativeEventFilter {
 public:
  static KeysToTheQuestion& Instance() {
    static KeysToTheQuestion keys;
    return keys;
  }

  // The keys held or on their way back.
  int Count() const { return static_cast<int>(held_.size()) + onTheirWay_; }
  // A new application: nothing is held for it.
  void Reset() {
    held_.clear();
    undelivered_.clear();
    onTheirWay_ = 0;
  }

  // Qt delivered a key: the keys let pass before it have been delivered
  // (or dropped) too.  One held at a question's showing that Qt delivered
  // after all is held no more.
  void Delivered(const QKeyEvent& key) {
    const auto same = [&key](const xcb_key_press_event_t& x) {
      return x.time == key.timestamp() && x.detail == key.nativeScanCode() &&
             ((x.response_type & 0x7f) == XCB_KEY_PRESS) == (key.type() != QEvent::KeyRelease);
    };
    if (const auto it = std::find_if(undelivered_.begin(), undelivered_.end(), [&](const Undelivered& p) { return same(p.key); });
        it != undelivered_.end()) {
      undelivered_.erase(undelivered_.begin(), it + 1);
    } else if (const auto held = std::find_if(held_.begin(), held_.end(), same); held != held_.end()) {
      held_.erase(held);
    }
  }

  // A question shows: the keys let pass and not yet delivered go to
  // windows it blocks (none to the question, which had no window when they
  // came), and are held with the others, in the order typed.  Keys an
  // input method took, which Qt never delivers, are left: only those let
  // pass within the last second are taken, Qt's queue holds no older one.
  void QuestionShowing() {
    const qint64 now = clock_.elapsed();
    for (const Undelivered& p : undelivered_)
      if (now - p.at <= 1000) held_.push_back(p.key);
    undelivered_.clear();
    std::stable_sort(held_.begin(), held_.end(), [](const xcb_key_press_event_t& a, const xcb_key_press_event_t& b) {
      return static_cast<int32_t>(a.time - b.time) < 0;
    });
    Watch();
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_FOCUS_IN) {
      // Qt moves its focus by this event, before any key sent back now
      // returns.
      const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
      if (focus->detail != XCB_NOTIFY_DETAIL_POINTER && !held_.empty() && Blocker(focus->event) == nullptr)
        SendBack();
      return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    const auto& key = *reinterpret_cast<const xcb_key_press_event_t*>(event);
    if ((event->response_type & 0x80) != 0 && onTheirWay_ > 0) {
      --onTheirWay_;  // one sent back
      return false;
    }
    if (!held_.empty() || Blocker(key.event) != nullptr) {
      Hold(key);
      return true;
    }
    if (onTheirWay_ > 0) {
      Hold(key);
      SendBack();
      return true;
    }
    if (undelivered_.size() >= 256) undelivered_.pop_front();
    undelivered_.push_back({key, clock_.elapsed()});
    return false;
  }

 private:
  KeysToTheQuestion() { clock_.start(); }

  // The question that blocks a window of the program, if one does.
  static QWindow* Blocker(xcb_window_t id) {
    QWindow* question = QGuiApplication::modalWindow();
    if (question == nullptr || !question->isVisible() || static_cast<xcb_window_t>(question->winId()) == id)
      return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->handle() == nullptr || static_cast<xcb_window_t>(window->winId()) != id) continue;
      return window != question && !question->isAncestorOf(window, QWindow::IncludeTransients) ? question
                                                                                                : nullptr;
    }
    return nullptr;
  }

  void Hold(const xcb_key_press_event_t& key) {
    held_.push_back(key);
    Watch();
  }

  // While keys are held or on their way: held keys whose window the
  // question no longer blocks (it went before the focus moved to it) go
  // back; keys sent back to a window that has gone meanwhile never return,
  // and are given up after a second.
  void Watch() {
    if (watch_.isNull()) {
      watch_ = new QTimer(QCoreApplication::instance());
      watch_->setInterval(10);
      QObject::connect(watch_, &QTimer::timeout, [this] {
        if (!held_.empty() && Blocker(held_.front().event) == nullptr) SendBack();
        if (held_.empty() && onTheirWay_ > 0 && sent_.elapsed() > 1000) onTheirWay_ = 0;
        if (held_.empty() && onTheirWay_ == 0) watch_->stop();
      });
    }
    if (!watch_->isActive()) watch_->start();
  }

  // Sends the held keys back, in order, each to the window it was typed
  // into.
  void SendBack() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
      held_.clear();
      return;
    }
    for (xcb_key_press_event_t& key : held_) {
      key.response_type &= 0x7f;
      // No event mask: the event goes to the client that made the window,
      // this program.
      xcb_send_event(connection, 0, key.event, 0, reinterpret_cast<const char*>(&key));
      ++onTheirWay_;
    }
    held_.clear();
    xcb_flush(connection);
    sent_.start();
    Watch();
  }

  std::deque<xcb_key_press_event_t> held_;
  // A key let pass, not yet seen delivered, and when.
  struct Undelivered {
    xcb_key_press_event_t key;
    qint64 at = 0;
  };
  std::deque<Undelivered> undelivered_;
  QElapsedTimer clock_;
  int onTheirWay_ = 0;
  QElapsedTimer sent_;  // since the last keys were sent back
  QPointer<QTimer> watch_;
};

int HeldByTheWindowSystem() { return KeysToTheQuestion::Instance().Count(); }
void TypedKeyDelivered(const QKeyEvent& key) { KeysToTheQuestion::Instance().Delivered(key); }
void QuestionShowing() { KeysToTheQuestion::Instance().QuestionShowing(); }
#else
int HeldByTheWindowSystem() { return 0; }
void TypedKeyDelivered(const QKeyEvent&) {}
void QuestionShowing() {}
#endif

// Watches the keys from the application's start: a question a key handler
// raises before any wait is covered too.
void StartKeyKeeper() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  KeyKeeper::Instance();
#ifdef BRANTLE_XCB_KEYS
  KeysToTheQuestion::Instance().Reset();
  if (qGuiApp->platformName() == QLatin1String("xcb"))
    QCoreApplication::instance()->installNativeEventFilter(&KeysToTheQuestion::Instance());
#endif
}
Q_COREAPP_STARTUP_FUNCTION(StartKeyKeeper)

// Holds the windows open when the wait began (KeyKeeper) and shows the busy
// cursor, for as long as it lives.
class InputBlock {
 public:
  InputBlock() {
    WaitingWindows windows;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
      for (QWindow* window : QGuiApplication::topLevelWindows()) windows.windows.append(window);
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
      cursorSet_ = true;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      for (QWidget* widget : QApplication::topLevelWidgets()) windows.widgets.append(widget);
    }
    KeyKeeper::Instance().BeginWait(std::move(windows));
  }
  ~InputBlock() {
    if (cursorSet_) QGuiApplication::restoreOverrideCursor();
    KeyKeeper::Instance().EndWait();
  }
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

 private:
  bool cursorSet_ = false;
};

struct DepthCount {
  DepthCount() { ++waitDepth; }
  ~DepthCount() { --waitDepth; }
};

}  // namespace

int WaitForWorkDepth() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || app->thread() != QThread::currentThread()) return 0;
  return waitDepth;
}

int KeptKeyCount() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || app->thread() != QThread::currentThread()) return 0;
  return KeyKeeper::Instance().KeptCount() + HeldByTheWindowSystem();
}

ItemBatch::ItemBatch() {
  if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && app->thread() == QThread::currentThread())
    KeyKeeper::Instance().BeginBatch();
}

ItemBatch::~ItemBatch() {
  if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && app->thread() == QThread::currentThread())
    KeyKeeper::Instance().EndBatch();
}

void ItemBatch::Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

namespace detail {

void WaitForWorkCore(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || app->thread() != QThread::currentThread()) {
    work();
    return;
  }
  DepthCount depth;
  InputBlock block;
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    done.store(true, std::memory_order_release);
    // Wakes the loop; the event is dropped with the loop should the waiting
    // side already have left it.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  if (!done.load(std::memory_order_acquire)) loop.exec();
  // The loop also ends when the application is told to quit; the work is
  // still waited for with the events flowing.
  while (!done.load(std::memory_order_acquire))
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace detail
}  // namespace platform
