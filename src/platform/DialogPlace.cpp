// Where the program's own dialogs stand. Main thread only.
#include "platform/DialogPlace.h"

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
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
  if (fit) {
    fit();
  } else {
    dialog->Fit();
  }
  const wxSize fitted = dialog->GetSize();
  Centre(dialog, fitted, over);
  // A window it stood over that has gone by then leaves it in the middle of the work area.
  const wxWeakRef<wxWindow> stands(over);
  dialog->Bind(wxEVT_SHOW, [dialog, stands, fitted](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) Centre(dialog, fitted, stands.get());
  });
  dialog->Bind(wxEVT_SIZE, [dialog, stands](wxSizeEvent& event) {
    event.Skip();
    if (dialog->IsShown()) Centre(dialog, event.GetSize(), stands.get());
  });
}

}  // namespace kova::platform
