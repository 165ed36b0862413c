// Answers a program's open-file dialog on the X display as a user does with the keyboard,
// for the end-to-end tests: it waits for a dialog window of the process (a viewable
// top-level window with the process id in _NET_WM_PID and a WM_TRANSIENT_FOR parent),
// gives it the keyboard focus, and types through the XTEST extension. There is no window
// manager in the test session, so the focus is set here.
//
//   korvanta_e2e_file_chooser <pid> open <path>    Ctrl+L, the path and Return
//   korvanta_e2e_file_chooser <pid> cancel         Escape
//
// Exit status 0 once the keys are sent, 1 when no dialog showed up within ten seconds or
// the display cannot be used, 2 for a wrong command line.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};

constexpr auto kDialogTimeout = 10s;
constexpr auto kKeyPause = 15ms;

// The process id in a window's _NET_WM_PID, when it has one.
std::optional<unsigned long> window_pid(Display* display, Window window) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &raw) != Success) {
    return std::nullopt;
  }
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (type != XA_CARDINAL || format != 32 || count != 1 || !data) return std::nullopt;
  return *reinterpret_cast<unsigned long*>(data.get());
}

// The first viewable dialog window of `pid` among the root window's children.
std::optional<Window> find_dialog(Display* display, unsigned long pid) {
  Window root_return = 0;
  Window parent = 0;
  Window* raw_children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &raw_children,
                 &count) == 0) {
    return std::nullopt;
  }
  std::unique_ptr<Window, XFreeDeleter> children(raw_children);
  for (unsigned int i = 0; i < count; ++i) {
    const Window window = raw_children[i];
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    Window owner = None;
    if (XGetTransientForHint(display, window, &owner) == 0 || owner == None) continue;
    if (window_pid(display, window) == pid) return window;
  }
  return std::nullopt;
}

void press(Display* display, KeyCode code, bool down) {
  XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(kKeyPause);
}

// Presses and releases the key of `symbol`, with Shift when the symbol is on the key's
// second level and with Control when asked; false when no key gives the symbol.
bool tap(Display* display, KeySym symbol, bool control = false) {
  const KeyCode code = XKeysymToKeycode(display, symbol);
  if (code == 0) return false;
  const bool shift = XkbKeycodeToKeysym(display, code, 0, 0) != symbol &&
                     XkbKeycodeToKeysym(display, code, 0, 1) == symbol;
  const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode control_code = XKeysymToKeycode(display, XK_Control_L);
  if (control) press(display, control_code, true);
  if (shift) press(display, shift_code, true);
  press(display, code, true);
  press(display, code, false);
  if (shift) press(display, shift_code, false);
  if (control) press(display, control_code, false);
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: korvanta_e2e_file_chooser <pid> open <path> | <pid> cancel\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  char* end = nullptr;
  const unsigned long pid = std::strtoul(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') return usage();
  const std::string action = argv[2];
  if (!(action == "open" && argc == 4) && !(action == "cancel" && argc == 3)) return usage();

  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "korvanta_e2e_file_chooser: cannot open the display\n");
    return 1;
  }
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "korvanta_e2e_file_chooser: the display has no XTEST extension\n");
    return 1;
  }

  const auto deadline = std::chrono::steady_clock::now() + kDialogTimeout;
  std::optional<Window> dialog;
  while (!(dialog = find_dialog(display.get(), pid))) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "korvanta_e2e_file_chooser: no dialog of process %lu\n", pid);
      return 1;
    }
    std::this_thread::sleep_for(100ms);
  }
  // The dialog fills itself in after it is mapped; give it a moment, then the focus.
  std::this_thread::sleep_for(300ms);
  XRaiseWindow(display.get(), *dialog);
  XSetInputFocus(display.get(), *dialog, RevertToParent, CurrentTime);
  XSync(display.get(), False);
  std::this_thread::sleep_for(200ms);

  if (action == "cancel") {
    tap(display.get(), XK_Escape);
    return 0;
  }
  tap(display.get(), XK_l, true);
  std::this_thread::sleep_for(200ms);
  // Whatever the location field holds is replaced by the path.
  tap(display.get(), XK_a, true);
  for (const char c : std::string(argv[3])) {
    const auto symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
    if (c < 0x20 || c > 0x7e || !tap(display.get(), symbol)) {
      std::fprintf(stderr, "korvanta_e2e_file_chooser: cannot type '%c'\n", c);
      return 1;
    }
  }
  std::this_thread::sleep_for(200ms);
  tap(display.get(), XK_Return);
  return 0;
}
