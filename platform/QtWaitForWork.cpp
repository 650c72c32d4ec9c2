#include "platform/QtWaitForWork.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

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

// Refuses the mouse of the waiting windows and keeps their keys, then
// delivers the kept keys once no wait is left (see the header).  One for the
// program, living with the application object, watching its events from
// the first wait on.
class KeyKeeper : public QObject {
 public:
  static KeyKeeper& Instance() {
    static QPointer<KeyKeeper> keeper;
    if (keeper.isNull()) {
      keeper = new KeyKeeper;
      keeper->setParent(QCoreApplication::instance());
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

  int KeptCount() const { return static_cast<int>(kept_.size()); }

  void EndWait() {
    waits_.pop_back();
    if (waits_.empty() && !kept_.empty()) PostStep();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (IsKeyInput(type)) {
      if (IsDelivered(type, event)) return false;
      if (!Keeps(watched)) return false;
      if (type == QEvent::ShortcutOverride) {
        // Taken, so that no shortcut runs now: the press itself comes next
        // and is kept, and its shortcut runs when it is delivered.
        event->accept();
        return true;
      }
      kept_.emplace_back(event->clone());
      if (QWindow* window = WindowOf(watched); window != nullptr && !keptFor_.contains(window))
        keptFor_.append(window);
      return true;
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
  static QWindow* WindowOf(QObject* object) {
    if (object == nullptr) return nullptr;
    if (object->isWidgetType()) return static_cast<QWidget*>(object)->window()->windowHandle();
    return object->isWindowType() ? static_cast<QWindow*>(object) : nullptr;
  }

  // A question (a modal window) that came up after the keys were typed:
  // they were not meant for it, and a scan's Enter must not answer it.
  bool QuestionSinceKept(QWindow* window) const {
    return window != nullptr && window->isModal() && !keptFor_.contains(window);
  }

  // A key is kept while a wait holds its window, and while no wait is left
  // but kept keys are still to be delivered (it queues behind them), unless
  // it answers a question asked since.
  bool Keeps(QObject* watched) const {
    if (!watched->isWidgetType() && !watched->isWindowType()) return false;
    if (waits_.empty()) return !kept_.empty() && !QuestionSinceKept(WindowOf(watched));
    for (const WaitingWindows& wait : waits_)
      if (wait.Hold(watched)) return true;
    return false;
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
  // goes back).
  void DeliverNext() {
    stepPosted_ = false;
    if (!waits_.empty() || kept_.empty()) return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && QuestionSinceKept(WindowOf(modal)))
      return;
    // A key goes where the keyboard's would go now: the focus widget, else
    // the active window.  With none (the program's window not active) the
    // keys wait until one takes the focus again.
    const bool typedText = kept_.front()->type() == QEvent::InputMethod;
    QObject* target = typedText ? QGuiApplication::focusObject() : QApplication::focusWidget();
    if (target == nullptr && !typedText) target = QApplication::activeWindow();
    if (target == nullptr) return;
    std::unique_ptr<QEvent> kept = std::move(kept_.front());
    kept_.pop_front();
    if (kept_.empty()) keptFor_.clear();
    else PostStep();
    if (typedText) {
      Deliver(target, *kept);
      return;
    }
    // Sent, not spontaneous, so that Qt offers a press to the shortcuts
    // first, as it does a typed one.
    const auto& k = static_cast<const QKeyEvent&>(*kept);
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

  std::vector<WaitingWindows> waits_;  // the waits under way, innermost last
  std::deque<std::unique_ptr<QEvent>> kept_;
  QList<QPointer<QWindow>> keptFor_;  // the windows the kept keys were typed into
  QEvent* delivering_ = nullptr;
  QEvent* deliveringOverride_ = nullptr;
  bool overridePending_ = false;
  bool stepPosted_ = false;
};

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
  return KeyKeeper::Instance().KeptCount();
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
