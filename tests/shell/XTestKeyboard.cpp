#include "tests/shell/XTestKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace shelltest {

struct XTestKeyboard::Display {
  ::Display* x = nullptr;
  ~Display() {
    if (x != nullptr) XCloseDisplay(x);
  }
};

XTestKeyboard::XTestKeyboard() : display_(std::make_unique<Display>()) {
  display_->x = XOpenDisplay(nullptr);
  if (display_->x == nullptr) {
    error_ = "no X display";
    return;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_->x, &event, &error, &major, &minor)) {
    error_ = "the X server has no XTest extension";
    XCloseDisplay(display_->x);
    display_->x = nullptr;
  }
}

XTestKeyboard::~XTestKeyboard() = default;

bool XTestKeyboard::Ready() const { return display_->x != nullptr; }

bool XTestKeyboard::SetRepeat(int delayMs, int perSecond) {
  if (!Ready() || perSecond <= 0) return false;
  XAutoRepeatOn(display_->x);
  const bool set = XkbSetAutoRepeatRate(display_->x, XkbUseCoreKbd, static_cast<unsigned>(delayMs),
                                        static_cast<unsigned>(1000 / perSecond));
  XSync(display_->x, False);
  return set;
}

bool XTestKeyboard::Send(const char* keysym, bool press) {
  if (!Ready()) return false;
  const KeySym sym = XStringToKeysym(keysym);
  if (sym == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(display_->x, sym);
  if (code == 0) return false;
  const bool sent = XTestFakeKeyEvent(display_->x, code, press ? True : False, CurrentTime);
  XFlush(display_->x);
  return sent;
}

bool XTestKeyboard::Press(const char* keysym) { return Send(keysym, true); }
bool XTestKeyboard::Release(const char* keysym) { return Send(keysym, false); }

}  // namespace shelltest
