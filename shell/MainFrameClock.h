#pragma once
// Time sources of the main frame: the local time for the status-bar clock,
// a millisecond tick counter, and the tick of the last key or mouse event the
// program saw (for the idle lock).  Tests give the frame their own clock.
//
// The tick runs on while the machine is suspended (CLOCK_BOOTTIME): the time
// a desk slept counts as idle time, so a desk whose idle time, sleep
// included, reached its limit is locked on the first tick after it wakes.

#include <time.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include <QDateTime>
#include <QObject>

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  virtual QDateTime Now() const = 0;
  // Milliseconds of a monotonic clock, 64 bits wide: it never wraps.
  virtual uint64_t TickCount() const = 0;
  // TickCount() at the last user input.
  virtual uint64_t LastInputTick() const = 0;
};

// The clock the tick is read from: monotonic, and counting the time the
// machine was suspended.
inline constexpr clockid_t kIdleClock = CLOCK_BOOTTIME;

// Milliseconds of a kernel clock (clock_gettime), 64 bits wide.
uint64_t KernelClockTicks(clockid_t clock);
// Reads a kernel clock in milliseconds; tests give one they can move
// across a suspend.
using KernelClockReader = std::function<uint64_t(clockid_t clock)>;

// The millisecond tick of kIdleClock.
uint64_t MonotonicTickCount();

// Milliseconds from the last input to the tick.  The tick is 64 bits wide
// and never wraps, so any idle time, however long a sleep it holds, counts
// whole; a last input that lies ahead of the tick (taken after the tick
// was read) counts as no idle time.
uint64_t IdleMilliseconds(uint64_t tick, uint64_t lastInput);

// Watches every event of the application and keeps the tick of the last key,
// mouse, wheel or touch event.  Installed once on the application object.
class CUserInputMonitor : public QObject {
  Q_OBJECT

 public:
  // The monitor of the application, installed on first use; it reads the
  // kernel's kIdleClock.
  static CUserInputMonitor& Instance();
  // A monitor of its own over the given clocks, watching the application
  // for as long as it lives (tests).
  explicit CUserInputMonitor(KernelClockReader clocks);
  ~CUserInputMonitor() override;

  // The tick now, read from kIdleClock.
  uint64_t TickCount() const { return clocks_(kIdleClock); }
  uint64_t LastInputTick() const { return lastInput_.load(); }
  // True for the events that count as user input.
  static bool IsUserInput(int eventType);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KernelClockReader clocks_;
  std::atomic<uint64_t> lastInput_;
};

// The real clock: local time, and the tick and last input of an input
// monitor (the application's unless one is given).  The monitor is
// installed when the clock is made, so that it watches from before the
// frame's first tick.
class SystemFrameClock : public FrameClock {
 public:
  explicit SystemFrameClock(CUserInputMonitor* monitor = nullptr);
  QDateTime Now() const override;
  uint64_t TickCount() const override;
  uint64_t LastInputTick() const override;

 private:
  CUserInputMonitor& monitor_;
};
