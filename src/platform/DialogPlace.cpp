// Where the program's own dialogs stand. Main thread only.
#include "platform/DialogPlace.h"

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ToolkitFunctions.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kova::platform {

namespace {

// The work area the window manager announces for the current desktop, on the toolkit's
// connection to the display server; false when it announces none (or the toolkit is not on
// one).
bool ReadAnnouncedWorkArea(wxRect& area) {
  using DefaultFn = void* (*)();
  using TypeNameFn = const char* (*)(void*);
  using XDisplayFn = Display* (*)(void*);
  using TrapFn = void (*)(void*);
  using InternFn = Atom (*)(Display*, const char*, Bool);
  using PropertyFn = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                             unsigned long*, unsigned long*, unsigned char**);
  using FreeFn = int (*)(void*);
  static const auto defaultDisplay = ToolkitFunction<DefaultFn>("gdk_display_get_default");
  static const auto typeName = ToolkitFunction<TypeNameFn>("g_type_name_from_instance");
  static const auto xdisplay = ToolkitFunction<XDisplayFn>("gdk_x11_display_get_xdisplay");
  static const auto push = ToolkitFunction<TrapFn>("gdk_x11_display_error_trap_push");
  static const auto pop = ToolkitFunction<TrapFn>("gdk_x11_display_error_trap_pop_ignored");
  static const auto intern = ToolkitFunction<InternFn>("XInternAtom");
  static const auto property = ToolkitFunction<PropertyFn>("XGetWindowProperty");
  static const auto release = ToolkitFunction<FreeFn>("XFree");
  if (!defaultDisplay || !typeName || !xdisplay || !push || !pop || !intern || !property ||
      !release) {
    return false;
  }
  void* toolkits = defaultDisplay();
  const char* kind = toolkits ? typeName(toolkits) : nullptr;
  if (!kind || std::string_view(kind) != "GdkX11Display") return false;
  Display* display = xdisplay(toolkits);
  const Window root = DefaultRootWindow(display);
  const auto cardinals = [&](const char* name) {
    std::vector<long> items;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    push(toolkits);
    const int read = property(display, root, intern(display, name, False), 0, 1024, False,
                              XA_CARDINAL, &type, &format, &count, &after, &data);
    pop(toolkits);
    if (read == Success && type == XA_CARDINAL && format == 32 && data) {
      const long* values = reinterpret_cast<const long*>(data);
      items.assign(values, values + count);
    }
    if (data) release(data);
    return items;
  };
  const std::vector<long> desktop = cardinals("_NET_CURRENT_DESKTOP");
  const std::vector<long> areas = cardinals("_NET_WORKAREA");
  const size_t at = 4 * static_cast<size_t>(desktop.empty() ? 0 : std::max(0L, desktop[0]));
  if (areas.size() < at + 4) return false;
  area = wxRect(static_cast<int>(areas[at]), static_cast<int>(areas[at + 1]),
                static_cast<int>(areas[at + 2]), static_cast<int>(areas[at + 3]));
  return !area.IsEmpty();
}

unsigned ScreenOf(const wxWindow* window) {
  const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
  return index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index);
}

// The first place at which a length fits between from and from + room, nearest to wanted.
int KeptBetween(int wanted, int length, int from, int room) {
  return std::max(from, std::min(wanted, from + room - length));
}

void Centre(wxDialog* dialog, const wxSize& size, const wxWindow* over) {
  const wxRect area = WorkAreaOf(over ? over : dialog);
  const wxRect around = over ? ScreenPlaceOf(over) : area;
  const wxPoint centred(around.x + (around.width - size.x) / 2,
                        around.y + (around.height - size.y) / 2);
  dialog->Move(PlaceKeptInside(wxRect(centred, size), area));
}

// The work area of that screen as the window manager announces it.
wxRect WorkAreaOfScreen(unsigned index) {
  const wxDisplay screen(index);
  // The toolkit's own account leaves the panels in while a window of the program's is full
  // screen on that screen (the main window often is): the window manager's word is read.
  wxRect announced;
  if (!ReadAnnouncedWorkArea(announced)) return screen.GetClientArea();
  const wxRect area = screen.GetGeometry().Intersect(announced);
  return area.IsEmpty() ? screen.GetClientArea() : area;
}

// Fits dialog and centres it now.
void FitAndCentre(wxDialog* dialog, wxWindow* over, const std::function<void()>& fit) {
  if (fit) {
    fit();
  } else {
    dialog->Fit();
  }
  Centre(dialog, dialog->GetSize(), over);
}

}  // namespace

wxRect ScreenPlaceOf(const wxWindow* window) {
  const auto* top = dynamic_cast<const wxTopLevelWindow*>(window);
  if (top && top->IsFullScreen()) {
    // Full screen puts the window at its display's corner. One that keeps to its own size (not
    // resizable: the main window with a skin smaller than the display) covers only that much.
    const wxRect display = wxDisplay(ScreenOf(window)).GetGeometry();
    if (top->GetWindowStyleFlag() & wxRESIZE_BORDER) return display;
    const wxSize own = top->GetSize();
    return wxRect(display.GetTopLeft(),
                  wxSize(std::min(display.width, own.x), std::min(display.height, own.y)));
  }
  // The toolkit's own record of a window's place can lag behind where the window manager has
  // put it (a window taller than the screen, held inside it): the display server knows.
  struct Rectangle {
    int x, y, width, height;
  };
  using WindowOfFn = void* (*)(void*);
  using FrameFn = void (*)(void*, Rectangle*);
  static const auto windowOf = ToolkitFunction<WindowOfFn>("gtk_widget_get_window");
  static const auto frameOf = ToolkitFunction<FrameFn>("gdk_window_get_frame_extents");
  void* shown = top && top->IsShown() && windowOf ? windowOf(top->GetHandle()) : nullptr;
  if (!shown || !frameOf) return window->GetScreenRect();
  Rectangle frame{};
  frameOf(shown, &frame);
  return wxRect(frame.x, frame.y, frame.width, frame.height);
}

wxRect WorkAreaOf(const wxWindow* window) { return WorkAreaOfScreen(ScreenOf(window)); }

wxRect WorkAreaAround(const wxRect& place) {
  const int index = wxDisplay::GetFromPoint(wxPoint(place.x + place.width / 2,
                                                    place.y + place.height / 2));
  return WorkAreaOfScreen(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
}

wxPoint PlaceKeptInside(const wxRect& frame, const wxRect& area) {
  return wxPoint(KeptBetween(frame.x, frame.width, area.x, area.width),
                 KeptBetween(frame.y, frame.height, area.y, area.height));
}

void FitAndCentreOver(wxDialog* dialog, wxWindow* over, const std::function<void()>& fit) {
  FitAndCentre(dialog, over, fit);
  // A window it stood over that has gone by then leaves it in the middle of the work area.
  const wxWeakRef<wxWindow> stands(over);
  // The size it has as it shows: an owner that measures its texts again as the dialog shows
  // may have given it another size since the fit, and may have done so before this runs.
  dialog->Bind(wxEVT_SHOW, [dialog, stands](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) Centre(dialog, dialog->GetSize(), stands.get());
  });
  dialog->Bind(wxEVT_SIZE, [dialog, stands](wxSizeEvent& event) {
    event.Skip();
    if (dialog->IsShown()) Centre(dialog, event.GetSize(), stands.get());
  });
}

void FitAndCentreOverAsItFirstShows(wxDialog* dialog, wxWindow* over,
                                    const std::function<void()>& fit) {
  FitAndCentre(dialog, over, fit);
  const wxWeakRef<wxWindow> stands(over);
  // Whether the toolkit counts the window manager's frame in the dialog's size yet: until it
  // does, its size is the dialog's own area only, and a later size of the toolkit's adds the
  // frame.
  const auto frameCounted = [dialog] { return dialog->GetSize() != dialog->GetClientSize(); };
  // What the handlers share: whether it has shown, and whether a size with the frame counted
  // is still to come from the toolkit while it first shows.
  struct Showing {
    bool shown = false;
    bool frameToCome = false;
  };
  auto showing = std::make_shared<Showing>();
  dialog->Bind(wxEVT_SHOW, [dialog, stands, showing, frameCounted](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) {
      showing->frameToCome = false;
      return;
    }
    if (showing->shown) return;
    showing->shown = true;
    Centre(dialog, dialog->GetSize(), stands.get());
    showing->frameToCome = !frameCounted();
  });
  dialog->Bind(wxEVT_SIZE, [dialog, stands, showing, frameCounted](wxSizeEvent& event) {
    event.Skip();
    if (!dialog->IsShown() || !showing->frameToCome) return;
    Centre(dialog, event.GetSize(), stands.get());
    if (frameCounted()) showing->frameToCome = false;
  });
}

void CentreAgainIfFirstShownElsewhere(wxDialog* dialog, wxWindow* over) {
  const wxWeakRef<wxWindow> stands(over);
  const wxPoint asked = dialog->GetPosition();
  // Whether its first show is still to bring a size with the frame counted: the place it has
  // then is the window manager's, read with its frame as it was asked.
  auto waiting = std::make_shared<bool>(true);
  dialog->Bind(wxEVT_SHOW, [waiting](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) *waiting = false;
  });
  dialog->Bind(wxEVT_SIZE, [dialog, stands, asked, waiting](wxSizeEvent& event) {
    event.Skip();
    if (!*waiting || !dialog->IsShown() || dialog->GetSize() == dialog->GetClientSize()) return;
    *waiting = false;
    if (dialog->GetPosition() != asked) Centre(dialog, event.GetSize(), stands.get());
  });
}

}  // namespace kova::platform
