#pragma once
// Keys pressed and released on the X server itself through its XTest
// extension, as a keyboard presses them: the server sends them to the window
// with the input focus and repeats a key held down.  Kept apart from the
// tests because the X headers define names (KeyPress, None) that Qt uses.

#include <memory>
#include <string>

namespace shelltest {

class XTestKeyboard {
 public:
  // Connects to the display the environment names; Ready() tells whether
  // the display and its XTest extension are there.
  XTestKeyboard();
  ~XTestKeyboard();
  bool Ready() const;
  // Why it is not ready.
  const std::string& Error() const { return error_; }
  // Sets the server's key repeat: on, starting after `delayMs`, `perSecond`
  // times a second.
  bool SetRepeat(int delayMs, int perSecond);
  // Presses or releases the key of a keysym name ("F2", "Control_L", "s").
  bool Press(const char* keysym);
  bool Release(const char* keysym);
  // Types the text key by key, 2 ms apart, as a barcode scanner sends a
  // scan: a capital with Shift held, "\n" as Return (digits, letters and
  // "\n" only).
  bool Type(const std::string& text);
  // Returns once the X server has handled every key sent so far.
  bool Sync();

 private:
  bool Send(const char* keysym, bool press);
  struct Display;
  std::unique_ptr<Display> display_;
  std::string error_;
};

}  // namespace shelltest
