#pragma once
// The one way the window waits for slow work.
//
// A server request, a file download or the start of the office suite can take
// seconds (a connection may take 40 s to fail, a reply 300 s to arrive).  The
// window must not freeze meanwhile, so every such call made from the
// user-interface thread goes through WaitForWork:
//
//   int result = platform::WaitForWork([&] { return link.Login(account, password, 0); });
//
// The work runs on a worker thread of its own while the user-interface
// thread keeps its event loop running: windows repaint, timers fire, and the
// work may itself ask the user-interface thread for something
// (platform::RunOnUiThread, a message box through the message-box service, a
// message the server link shows) without a deadlock.  Meanwhile the busy
// cursor shows and the windows that were open when the wait began take no
// mouse, wheel, touch or close-box input (a click would act on a screen the
// work is about to change).  Their keys are kept, as a blocking call leaves
// them queued: once the last wait has ended and the caller is back in an
// event loop, they are delivered one by one, in the order typed, to where
// the focus is then, with their shortcuts and their own times (the held-key
// guard, platform/QtKeyStrokes.h, tells repeats from strokes as it would
// have).  A key typed while kept keys are still being delivered queues
// behind them; a key whose delivery starts another wait leaves the keys
// after it kept until that wait has ended.  A window opened during the
// wait (a message box the work asks for) takes input as usual.
// WaitForWork returns the work's result, or passes on the exception it
// threw.
//
// Called on any other thread, or without an application object, it runs the
// work directly: there is no window to keep alive, and blocking is normal.
// Nested use works: work started by a timer or a message box during a wait
// waits the same way; an outer wait returns once everything inside it has
// returned.
//
// The work must not touch widgets (it runs on another thread); whatever it
// needs shown goes through RunOnUiThread or the message-box service.  Never
// wait for a worker on the user-interface thread in any other way (joining
// a thread, a future's get(), a blocking lock held by the worker): that
// worker may be waiting for the user-interface thread.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

namespace detail {
// Runs the work as described above and rethrows its exception.
void WaitForWorkCore(const std::function<void()>& work);
}  // namespace detail

template <typename Work>
auto WaitForWork(Work&& work) -> std::invoke_result_t<Work&> {
  using Result = std::invoke_result_t<Work&>;
  if constexpr (std::is_void_v<Result>) {
    detail::WaitForWorkCore([&work] { work(); });
  } else {
    std::optional<Result> result;
    detail::WaitForWorkCore([&work, &result] { result.emplace(work()); });
    return std::move(*result);
  }
}

// How many waits of WaitForWork the user-interface thread is inside right
// now (0 when none; more than 1 when they are nested).
int WaitForWorkDepth();

// How many key events the waits and the questions have kept and not yet
// delivered or dropped (0 when none).  A key press and its release count as
// two; a kept key is counted until its own posted delivery has run.
int KeptKeyCount();

// A question (a message box, or any other modal window) is answered only by
// a key meant for it.  Keys typed at the keyboard or a scanner (those the
// window system delivers) that reach a question are kept for the window
// behind it when they are
//   - the keys of a burst that was under way when the question came up:
//     keys at most kBurstPaceMs apart, the first of them typed before it
//     came up, however long the burst goes on;
//   - on a message box, any key that arrives within kQuestionGuardMs after
//     it showed;
//   - on a message box, a burst that begins after the guard: its first key
//     is held (4 * kBurstPaceMs) to see whether another follows within the
//     pace.
// A key pressed after the guard that begins no burst answers the message
// box, as does a click; on another modal window (a dialog the operator
// works in) every key outside a burst under way acts as usual.  Once the
// question has gone, the kept keys of a burst go to where the focus is,
// in order and whole, as the keys a wait kept do; a lone key kept in the
// guard (a single key, not part of a burst) is dropped: it neither
// answers the question nor reaches the window behind it.  Key events the
// program or a test sends a widget itself are not typed and pass.
inline constexpr int kQuestionGuardMs = 500;
inline constexpr int kBurstPaceMs = 50;

// A loop over items on the user-interface thread (a list of numbers handed
// over or checked, records printed) whose items wait for slow work.  While
// one lives, the keys kept meanwhile stay kept, through the pauses between
// the items too: they are delivered once the last batch has ended, so a
// scan typed during one item runs after the whole batch, never between two
// of its items.
class ItemBatch {
 public:
  ItemBatch();
  ~ItemBatch();
  ItemBatch(const ItemBatch&) = delete;
  ItemBatch& operator=(const ItemBatch&) = delete;
  // The pause between two items: the windows paint and timers fire; no
  // input is taken meanwhile.
  static void Pause(int ms);
};

}  // namespace platform
