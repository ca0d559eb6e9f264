#pragma once
// The display as a user's hands reach a program started as a child process (RunningProgram):
// which of its windows show and where, the pointer and the keys through XTest. Also a user's
// earlier run inside the test process, which leaves a library with one track and tells where
// the skin places a control. Threads: the test's main thread.
#include <wx/gdicmn.h>

#include <string>
#include <vector>

#include "RunningProgram.h"

struct _XDisplay;

namespace kova::test {

using XWindow = unsigned long;  // X11's Window
using XKeySym = unsigned long;  // X11's KeySym

// A dialog window of a program as the display server shows it.
struct ShownDialog {
  XWindow window = 0;
  std::string title;  // as the window manager would show it (UTF-8)
  wxRect where;
};

class Screen {
 public:
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The topmost window of the screen at (x, y); 0 for none.
  XWindow TopAt(int x, int y);
  // The process that made window, as the toolkit notes it on its windows; 0 when unknown.
  pid_t OwnerOf(XWindow window);
  // The dialogs of process pid that show, lowest first: a dialog that came earlier can lie
  // under the one a test waits for.
  std::vector<ShownDialog> DialogsOf(pid_t pid);
  // Whether a dialog of process pid shows, which and where: the lowest of DialogsOf.
  bool FirstDialogOf(pid_t pid, wxRect* where, XWindow* which);
  // The title of window as the window manager would show it; empty when it has none.
  std::string TitleOf(XWindow window);
  // The toolkit marks its dialogs (message boxes, choosers, the program's own) as such.
  bool IsDialog(XWindow window);
  // The window of process pid that fills the screen: the main window; 0 when none shows.
  XWindow FullScreenWindowOf(pid_t pid);
  // The windows that show, for a failure's message.
  std::string Describe();
  wxPoint Origin(XWindow window);
  // A window that no window manager would frame: a popup menu's.
  bool IsPopup(XWindow window);
  void Click(int x, int y);
  // A key typed into window, which gets the focus first, as a window manager gives it to
  // the window that comes up.
  void Key(XKeySym keysym, XWindow window, const wxPoint& pointer);
  // A key typed into dialog only while it still shows under its title: the display server
  // carries out no other program's requests meanwhile, so the key reaches that dialog or no
  // window at all, never the one a closing dialog leaves the focus to. False when it no
  // longer showed so.
  bool KeyIntoDialog(XKeySym keysym, const ShownDialog& dialog);

 private:
  _XDisplay* display_;
};

// A user's earlier run, in the program started here on the home folder of the current
// AppTestEnvironment: one track in the main list, so that the next start shows no add dialog.
// Answers where the skin places the middle of the control of the global or deck A action
// (deck 0, or -1 for a global one) in the main window on a 1440 x 900 screen;
// wxDefaultPosition when the run or the control did not come.
wxPoint EarlierRunWithATrack(const std::string& track, const char* action, int deck);

// Waits until the started program's main window shows alone, answering each notice of its
// start (there is no sound device here) with Return, as a user answers OK. 0 when it did not
// come within the patience.
XWindow MainWindowPastTheStartNotices(Screen& screen, RunningProgram& program);

}  // namespace kova::test
