#pragma once
// Whether the program is ending: set once the operator gave the screen
// lock's close answer.  The close answer ends the modal windows and asks the
// application to quit, but the work it interrupted is still on the stack and
// runs on until it returns.  From then on nothing more is stored and no
// question is answered by nobody:
//   - every question gets its safe answer without being shown
//     (platform::ShowMessageBox answers with platform::SafeAnswer);
//   - a loop that stores item by item (a number list, a batch of prints,
//     an import) asks ProgramEnding() before each next item and stops there.
// What was stored before stays as it is.

#include "platform/MessageBox.h"

namespace platform {

bool ProgramEnding();
// Set by the main frame on the close answer; never cleared in the program
// (tests clear it again).
void SetProgramEnding(bool ending);

// The answers that agree to nothing, the first a box has being its safe
// answer: Cancel, else No, else Abort.
inline constexpr int kRefusingAnswers[] = {kIdCancel, kIdNo, kIdAbort};
// The safe answer of a box of the flags (kMbYesNo ...): the first of
// kRefusingAnswers it has, OK for a box with OK only.  The answer of a
// question asked while the program ends, and of a box that ended without
// a button; the screen lock's close answer ends an open question with it.
int SafeAnswer(unsigned flags);

}  // namespace platform
