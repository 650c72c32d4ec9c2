/*
 * Reads the kernel's boot-time clock in milliseconds and keeps, in one application-wide event
 * filter, the tick of the last key, mouse, wheel, touch or tablet event.
 * CUserInputMonitor::Instance creates that filter on first use and parents it to the application
 * object. SystemFrameClock forwards its tick and last-input queries to a given monitor or to that
 * instance. IdleMilliseconds takes the difference of the two ticks.
 */
#include "shell/MainFrameClock.h"

#include <time.h>

#include <QCoreApplication>
#include <QEvent>

#include <utility>

uint64_t KernelClockTicks(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  // Seconds become milliseconds and nanoseconds are truncated: 12 s and 345678901 ns give 12345.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint64_t MonotonicTickCount() { return KernelClockTicks(kIdleClock); }

uint64_t IdleMilliseconds(uint64_t tick, uint64_t lastInput) {
  // With tick 5000 and last input 3000 the idle time is 2000; a last input of 5200 gives 0 instead
  // of an unsigned wrap.
  return tick > lastInput ? tick - lastInput : 0;
}

namespace {
// The application's monitor; owned by the application object.
CUserInputMonitor* installedMonitor = nullptr;
}  // namespace

CUserInputMonitor& CUserInputMonitor::Instance() {
  if (installedMonitor == nullptr) {
    installedMonitor = new CUserInputMonitor(KernelClockTicks);
    if (QCoreApplication* app = QCoreApplication::instance()) installedMonitor->setParent(app);
  }
  return *installedMonitor;
}

CUserInputMonitor::~CUserInputMonitor() {
  // Clearing the pointer makes the next Instance() call build a new monitor instead of returning a
  // deleted one.
  if (installedMonitor == this) installedMonitor = nullptr;
}

// lastInput_ starts at the construction tick, so idle time counts from when the monitor was made;
// it can read clocks_ because clocks_ is declared before it.
CUserInputMonitor::CUserInputMonitor(KernelClockReader clocks)
    : clocks_(std::move(clocks)), lastInput_(clocks_(kIdleClock)) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool CUserInputMonitor::IsUserInput(int eventType) {
  switch (eventType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

bool CUserInputMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserInput(event->type())) lastInput_ = TickCount();
  // The base filter returns false, so no event is swallowed.
  return QObject::eventFilter(watched, event);
}

SystemFrameClock::SystemFrameClock(CUserInputMonitor* monitor)
    : monitor_(monitor != nullptr ? *monitor : CUserInputMonitor::Instance()) {}

QDateTime SystemFrameClock::Now() const { return QDateTime::currentDateTime(); }
uint64_t SystemFrameClock::TickCount() const { return monitor_.TickCount(); }
uint64_t SystemFrameClock::LastInputTick() const { return monitor_.LastInputTick(); }
