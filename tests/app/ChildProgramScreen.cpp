/*
 * Drives another process's windows from outside, through a separate X connection that every Screen
 * method shares. Windows are found by walking the root window's direct children and matching each
 * one's _NET_WM_PID to the child's pid, so the lookups count on program windows lying directly
 * under the root, not inside a window manager's frame. Nothing is cached: each call asks the
 * server anew. Two free functions build on this: one runs the program in the test process to leave
 * a library and measure a control, the other answers the child's start dialogs until its main
 * window is left.
 */
#include "ChildProgramScreen.h"

#include <chrono>
#include <sstream>

#include "AppTestEnvironment.h"
#include "app/MainFunctions.h"
#include "app/StartupParts.h"
#include "common/QZActions.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

// Last: the X headers' macros would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kova::test {

using namespace std::chrono_literals;

// A null name takes the display from the DISPLAY variable. When that fails the pointer stays null,
// and the other methods use it unchecked, so ok() has to be asked first.
Screen::Screen() : display_(XOpenDisplay(nullptr)) {}

Screen::~Screen() {
  if (display_) XCloseDisplay(display_);
}

XWindow Screen::TopAt(int x, int y) {
  const Window root = DefaultRootWindow(display_);
  Window child = 0;
  int tx = 0, ty = 0;
  XSync(display_, False);
  // Translating from root to root leaves the coordinates as they are; the call is made for its
  // last result, the root's child that contains the point.
  if (!XTranslateCoordinates(display_, root, root, x, y, &tx, &ty, &child)) return 0;
  return child;
}

pid_t Screen::OwnerOf(XWindow window) {
  // True means the atom is only looked up: when no client has ever created it, no window can carry
  // the property.
  const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
  if (!window || pidAtom == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data && count == 1 && format == 32) {
    // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux, so the value is
    // read as a long and then narrowed.
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

std::vector<ShownDialog> Screen::DialogsOf(pid_t pid) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<ShownDialog> dialogs;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    return dialogs;
  }
  // XQueryTree lists children from the bottom of the stack to the top, which gives the result its
  // order.
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable ||
        a.override_redirect || !IsDialog(children[i]) || OwnerOf(children[i]) != pid) {
      continue;
    }
    // Attributes are relative to the parent; for a child of the root that makes them screen
    // coordinates.
    dialogs.push_back({children[i], TitleOf(children[i]), wxRect(a.x, a.y, a.width, a.height)});
  }
  if (children) XFree(children);
  return dialogs;
}

bool Screen::FirstDialogOf(pid_t pid, wxRect* where, XWindow* which) {
  const std::vector<ShownDialog> dialogs = DialogsOf(pid);
  // where and which keep their old values when no dialog shows.
  if (dialogs.empty()) return false;
  *where = dialogs.front().where;
  *which = dialogs.front().window;
  return true;
}

std::string Screen::TitleOf(XWindow window) {
  const Atom nameAtom = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8Atom = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so up to 4096 bytes of title are read; count is then in bytes,
  // as the format is 8.
  if (XGetWindowProperty(display_, window, nameAtom, 0, 1024, False, utf8Atom, &type, &format,
                         &count, &after, &data) == Success &&
      data && type == utf8Atom && format == 8) {
    title.assign(reinterpret_cast<const char*>(data), count);
  } else {
    // Without a UTF-8 _NET_WM_NAME, the older WM_NAME property supplies the title.
    char* name = nullptr;
    if (XFetchName(display_, window, &name) && name) title = name;
    if (name) XFree(name);
  }
  if (data) XFree(data);
  return title;
}

bool Screen::IsDialog(XWindow window) {
  const Atom typeAtom = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", True);
  const Atom dialogAtom = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", True);
  if (typeAtom == None || dialogAtom == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool dialog = false;
  if (XGetWindowProperty(display_, window, typeAtom, 0, 8, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    // A window may list several types in order of preference; the dialog type counts at any place
    // among the first eight.
    for (unsigned long i = 0; i < count; ++i) dialog = dialog || atoms[i] == dialogAtom;
  }
  if (data) XFree(data);
  return dialog;
}

XWindow Screen::FullScreenWindowOf(pid_t pid) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    return 0;
  }
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    // Width alone decides: 1440 is the width of the screen EarlierRunWithATrack sets up, so a 600
    // wide dialog is passed over. The lowest match wins.
    if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
        !a.override_redirect && a.width >= 1440 && OwnerOf(children[i]) == pid) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

std::string Screen::Describe() {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::ostringstream text;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    return "";
  }
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
    // One line per window, lowest first and of any process, such as "400x200+520+350 dialog".
    text << a.width << "x" << a.height << "+" << a.x << "+" << a.y
         << (a.override_redirect ? " popup" : "") << (IsDialog(children[i]) ? " dialog" : "")
         << "\n";
  }
  if (children) XFree(children);
  return text.str();
}

wxPoint Screen::Origin(XWindow window) {
  XWindowAttributes a;
  // A failed query gives (0, 0), the same as a window in the screen's corner.
  return XGetWindowAttributes(display_, window, &a) ? wxPoint(a.x, a.y) : wxPoint();
}

bool Screen::IsPopup(XWindow window) {
  XWindowAttributes attributes;
  return window && XGetWindowAttributes(display_, window, &attributes) &&
         attributes.override_redirect && attributes.map_state == IsViewable;
}

// The server carries out one client's requests in order and sends the program the events of
// each in that order: the motion's before the press's, the focus change's before the key's.
void Screen::Click(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  // Waits until the server has processed the input, not until the program has reacted to it;
  // callers have to wait for the effect themselves.
  XSync(display_, False);
}

void Screen::Key(XKeySym keysym, XWindow window, const wxPoint& pointer) {
  // Should window vanish, the focus falls to whatever lies under the pointer; KeyIntoDialog
  // reverts to none instead.
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XTestFakeMotionEvent(display_, -1, pointer.x, pointer.y, CurrentTime);
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

bool Screen::KeyIntoDialog(XKeySym keysym, const ShownDialog& dialog) {
  // The grab has to come before the check: otherwise the dialog could close between being seen and
  // receiving the key.
  XGrabServer(display_);
  XWindowAttributes a;
  const bool shown = XGetWindowAttributes(display_, dialog.window, &a) &&
                     a.map_state == IsViewable && TitleOf(dialog.window) == dialog.title;
  if (shown) {
    // The focus is the dialog's only while it shows: once it has gone, no key of anyone's
    // reaches the window under it.
    XSetInputFocus(display_, dialog.window, RevertToNone, CurrentTime);
    XTestFakeMotionEvent(display_, -1, a.x + 5, a.y + 5, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
  }
  XUngrabServer(display_);
  // Also flushes the ungrab, which would otherwise sit in Xlib's buffer while other programs stay
  // blocked.
  XSync(display_, False);
  return shown;
}

wxPoint EarlierRunWithATrack(const std::string& track, const char* action, int deck) {
  kova::platform::FakeDisplays display(kova::platform::DisplayMode{1440, 900, 24, 60});
  kova::test::ScriptedUiHooks hooks;
  if (!StartProgramUntilItsWindowShows()) return wxDefaultPosition;
  // Queued before FAddFiles, so that the answer is ready when the file chooser is asked for.
  hooks.QueueFileChoice(true, {wxString::FromUTF8(track.c_str())});
  FAddFiles(-1, -1, -1);
  PumpUntil([] { return !MainListIsEmpty(); }, 20000);
  wxPoint centre = wxDefaultPosition;
  if (auto* control = GetActionControl(GetActionIndex(action), deck)) {
    const wxSize size = control->GetClientSize();
    // Relative to the main window's corner: a 40 x 20 control at screen (310, 220) with the window
    // at (10, 20) gives (330, 230) - (10, 20) = (320, 210). Measured before the close, while the
    // windows still exist.
    centre =
        control->ClientToScreen(wxPoint(size.x / 2, size.y / 2)) - MainFrame->GetScreenPosition();
  }
  CloseStartedApplication(hooks);
  return centre;
}

XWindow MainWindowPastTheStartNotices(Screen& screen, RunningProgram& program) {
  XWindow main = 0;
  PollUntil([&] {
    // A program that has ended stops the wait at once, with main still 0.
    if (program.Ended()) return true;
    wxRect dialog;
    XWindow window = 0;
    // Dialogs are looked for before the main window, which may already show beneath one.
    if (screen.FirstDialogOf(program.pid(), &dialog, &window)) {
      screen.Key(XK_Return, window, dialog.GetPosition() + wxPoint(5, 5));
      // The key is typed again should the dialog still show after a while.
      PollUntil([&] { return !screen.FirstDialogOf(program.pid(), &dialog, &window); }, 10s);
      // Starts the round again, since another notice may follow the one just answered.
      return false;
    }
    main = screen.FullScreenWindowOf(program.pid());
    return main != 0;
  });
  return main;
}

}  // namespace kova::test
