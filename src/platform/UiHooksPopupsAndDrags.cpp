// The default hooks' popup menus and drags, each run in a loop of the toolkit's own, and the
// ending of those that run now. Main thread only.
#include <glib.h>
#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <algorithm>
#include <vector>

#include "platform/ToolkitFunctions.h"
#include "platform/UiHooks.h"

namespace kova::platform {

namespace {

// The popup menus and drags the default hooks run now, each in a loop of the toolkit's own
// that only its end leaves.
struct RunningLoops {
  int popups = 0;
  std::vector<wxDropSource*> drags;
};
RunningLoops running;

// Notes the entry chosen from a popup menu. It listens on the menu and its submenus, where
// the toolkit sends an entry's command first, and not on the window the menu pops up over:
// that window goes on taking every command queued to it while the menu is open (the display
// tick, MIDI batches), which a listener on the window would take for the choice and swallow.
class MenuChoice {
 public:
  explicit MenuChoice(wxMenu& menu) { Listen(menu); }
  ~MenuChoice() {
    for (wxMenu* menu : menus_) menu->Unbind(wxEVT_MENU, &MenuChoice::OnChosen, this);
  }
  MenuChoice(const MenuChoice&) = delete;
  MenuChoice& operator=(const MenuChoice&) = delete;

  int chosen() const { return chosen_; }

 private:
  void Listen(wxMenu& menu) {
    menu.Bind(wxEVT_MENU, &MenuChoice::OnChosen, this);
    menus_.push_back(&menu);
    for (const wxMenuItem* item : menu.GetMenuItems()) {
      if (wxMenu* submenu = item->GetSubMenu()) Listen(*submenu);
    }
  }
  // Not skipped: the choice is answered to the caller, not run as a command as well.
  void OnChosen(wxCommandEvent& event) { chosen_ = event.GetId(); }

  std::vector<wxMenu*> menus_;
  int chosen_ = wxID_NONE;
};

}  // namespace

int UiHooks::PopupMenu(wxWindow* window, wxMenu& menu, int x, int y) {
  if (!wxTheApp || !window) return wxID_NONE;
  MenuChoice choice(menu);
  ++running.popups;
  window->PopupMenu(&menu, x, y);
  --running.popups;
  return choice.chosen();
}

int UiHooks::DoDragDrop(wxWindow* source, wxDataObject& data) {
  if (!wxTheApp || !source) return wxDragNone;
  wxDropSource drag(data, source);
  running.drags.push_back(&drag);
  const int result = drag.DoDragDrop(wxDrag_AllowMove);
  running.drags.erase(std::find(running.drags.begin(), running.drags.end(), &drag));
  return result;
}

namespace {

typedef unsigned long (*TypeFn)();
typedef int (*IsAFn)(void* instance, unsigned long type);
typedef GList* (*ListToplevelsFn)();
typedef int (*GetVisibleFn)(void* widget);
typedef void* (*GetChildFn)(void* bin);
typedef void (*WidgetFn)(void* widget);
typedef void (*CancelDragFn)(void* context);

// Pops down every popup menu the process shows: each sits alone in a popup window of its
// own. The toolkit's popup loop ends when it sees its menu hidden.
void PopDownMenus() {
  auto toplevels = ToolkitFunction<ListToplevelsFn>("gtk_window_list_toplevels");
  auto visible = ToolkitFunction<GetVisibleFn>("gtk_widget_get_visible");
  auto child = ToolkitFunction<GetChildFn>("gtk_bin_get_child");
  auto menuType = ToolkitFunction<TypeFn>("gtk_menu_get_type");
  auto isA = ToolkitFunction<IsAFn>("g_type_check_instance_is_a");
  auto popDown = ToolkitFunction<WidgetFn>("gtk_menu_popdown");
  if (!toplevels || !visible || !child || !menuType || !isA || !popDown) return;
  GList* windows = toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (!item->data || !visible(item->data)) continue;
    void* inside = child(item->data);
    if (inside && isA(inside, menuType())) popDown(inside);
  }
  g_list_free(windows);
}

// Cancels a drag as the Escape key would; its loop ends with the toolkit's drag-end.
void CancelDrag(wxDropSource* drag) {
#ifdef __WXGTK__
  auto cancel = ToolkitFunction<CancelDragFn>("gtk_drag_cancel");
  if (cancel && drag->m_dragContext) cancel(drag->m_dragContext);
  drag->m_waiting = false;
#else
  (void)drag;
#endif
}

}  // namespace

bool EndRunningPopupsAndDrags() {
  if (running.popups == 0 && running.drags.empty()) return false;
  if (running.popups > 0) PopDownMenus();
  for (wxDropSource* drag : running.drags) CancelDrag(drag);
  return true;
}

}  // namespace kova::platform
