#include "platform/ProgramEnding.h"

#include <atomic>

namespace platform {
namespace {
// Read by workers as well as by the window's thread.
std::atomic<bool> ending{false};
}  // namespace

bool ProgramEnding() { return ending.load(std::memory_order_acquire); }

void SetProgramEnding(bool value) { ending.store(value, std::memory_order_release); }

int SafeAnswer(unsigned flags) {
  // The answers a box of each type has: its default button for each of
  // the three default-button flags.
  const unsigned type = flags & kMbTypeMask;
  const unsigned defaults[] = {0u, kMbDefButton2, kMbDefButton3};
  for (int answer : kRefusingAnswers) {
    for (unsigned def : defaults)
      if (DefaultAnswer(type | def) == answer) return answer;
  }
  return kIdOk;
}

}  // namespace platform
