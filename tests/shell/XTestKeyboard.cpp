/*
 * Opens a connection to the X display named by the environment, checks that the server has the
 * XTest extension, and fakes key presses and releases on that server. The private Display struct
 * owns the raw connection and closes it when destroyed. A null connection means not ready: the
 * constructor records the reason in error_, and every method checks Ready() first. Send and Type
 * both turn a keysym name into a keycode through the server's current keymap before faking the
 * event; Send stamps it CurrentTime, while Type spaces its events 2 ms apart and wraps capitals in
 * Shift_L.
 */
#include "tests/shell/XTestKeyboard.h"

#include <string>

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
    // Closed and nulled here so the Display destructor does not close it a second time, and so
    // Ready() reports false.
    XCloseDisplay(display_->x);
    display_->x = nullptr;
  }
}

XTestKeyboard::~XTestKeyboard() = default;

bool XTestKeyboard::Ready() const { return display_->x != nullptr; }

bool XTestKeyboard::SetRepeat(int delayMs, int perSecond) {
  // The check on perSecond keeps the division below away from zero.
  if (!Ready() || perSecond <= 0) return false;
  XAutoRepeatOn(display_->x);
  const bool set = XkbSetAutoRepeatRate(display_->x, XkbUseCoreKbd, static_cast<unsigned>(delayMs),
                                        static_cast<unsigned>(1000 / perSecond));
  // XSync waits until the server has applied the rate, so a key held right after this call already
  // repeats at it.
  XSync(display_->x, False);
  return set;
}

bool XTestKeyboard::Send(const char* keysym, bool press) {
  if (!Ready()) return false;
  const KeySym sym = XStringToKeysym(keysym);
  if (sym == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(display_->x, sym);
  // Keycode 0 means no key in the current keymap produces this keysym.
  if (code == 0) return false;
  const bool sent = XTestFakeKeyEvent(display_->x, code, press ? True : False, CurrentTime);
  // XFlush only sends the request without waiting for the server; Sync() is the call that waits.
  XFlush(display_->x);
  return sent;
}

bool XTestKeyboard::Press(const char* keysym) { return Send(keysym, true); }
bool XTestKeyboard::Release(const char* keysym) { return Send(keysym, false); }

bool XTestKeyboard::Sync() {
  if (!Ready()) return false;
  XSync(display_->x, False);
  return true;
}

bool XTestKeyboard::Type(const std::string& text) {
  // A scanner sends a key every few milliseconds; keys sent here with no
  // pause would share one timestamp, and a stroke of Enter at the time of
  // the last Enter's release is what a held key's repeat looks like.
  const auto key = [this](const char* name, bool press) {
    const KeySym sym = XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_->x, sym);
    if (code == 0) return false;
    // XTest's last argument is a delay in milliseconds before the server handles the event, so
    // each press and release lands 2 ms after the one before.
    const bool sent = XTestFakeKeyEvent(display_->x, code, press ? True : False, 2);
    XFlush(display_->x);
    return sent;
  };
  if (!Ready()) return false;
  for (const char c : text) {
    // A capital is typed as its lowercase key with Shift_L held, e.g. 'Q' as Shift_L down, "q"
    // down and up, Shift_L up.
    const bool capital = c >= 'A' && c <= 'Z';
    std::string name;
    if (c == '\n') name = "Return";
    else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) name = std::string(1, c);
    else if (capital) name = std::string(1, static_cast<char>(c - 'A' + 'a'));
    else return false;
    if (capital && !key("Shift_L", true)) return false;
    if (!key(name.c_str(), true) || !key(name.c_str(), false)) return false;
    if (capital && !key("Shift_L", false)) return false;
  }
  return true;
}

}  // namespace shelltest
