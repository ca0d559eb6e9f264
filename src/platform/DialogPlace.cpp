// Where the program's own dialogs stand. Main thread only.
#include "platform/DialogPlace.h"

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/ToolkitFunctions.h"

namespace kova::platform {

namespace {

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
  dialog->Move(KeptBetween(around.x + (around.width - size.x) / 2, size.x, area.x, area.width),
               KeptBetween(around.y + (around.height - size.y) / 2, size.y, area.y, area.height));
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
  if (top && top->IsFullScreen()) return wxDisplay(ScreenOf(window)).GetGeometry();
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

wxRect WorkAreaOf(const wxWindow* window) {
  return wxDisplay(ScreenOf(window)).GetClientArea();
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

}  // namespace kova::platform
