// The default hooks' popup menus and drags, each run in a loop of the toolkit's own, and the
// ending of those that run now. Main thread only.
#include <cairo.h>
#include <gdk/gdk.h>
#include <glib.h>
#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ToolkitFunctions.h"
#include "platform/UiHooks.h"
#include "platform/UiHooksToolkit.h"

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
  if (NothingCanShow() || !window) return wxID_NONE;
  MenuChoice choice(menu);
  ++running.popups;
  window->PopupMenu(&menu, x, y);
  --running.popups;
  return choice.chosen();
}

namespace {

typedef void (*WidgetFn)(void* widget);

// What follows the pointer in a drag: a song card with a mark of the answer the place under
// the pointer gives, a green plus where the drop would land and a red bar where it would be
// refused, so the user knows before the release. The toolkit's own is a blank square
// whatever the answer. Made and read on the main thread, for one drag.
class DragPictures {
 public:
  static constexpr int kWidth = 46;
  static constexpr int kHeight = 28;

  DragPictures() : taken_(Draw(true)), refused_(Draw(false)) {}
  ~DragPictures() {
    cairo_surface_destroy(taken_);
    cairo_surface_destroy(refused_);
  }
  DragPictures(const DragPictures&) = delete;
  DragPictures& operator=(const DragPictures&) = delete;

  cairo_surface_t* For(bool taken) const { return taken ? taken_ : refused_; }

 private:
  static cairo_surface_t* Draw(bool taken) {
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(picture);
    // The card, with a light edge that stands out on the skin's dark panels.
    cairo_set_source_rgb(cr, 0.16, 0.17, 0.20);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.80, 0.82, 0.86);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, kWidth - 1.0, kHeight - 1.0);
    cairo_stroke(cr);
    // A note, clear of the pointer's arrow at the top left.
    cairo_set_source_rgb(cr, 0.93, 0.94, 0.96);
    cairo_save(cr);
    cairo_translate(cr, 13.0, 20.0);
    cairo_scale(cr, 3.6, 2.8);
    cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, 15.5, 7.0, 1.6, 13.0);
    cairo_fill(cr);
    cairo_move_to(cr, 17.1, 7.0);
    cairo_curve_to(cr, 20.0, 9.0, 22.0, 10.0, 21.0, 14.0);
    cairo_line_to(cr, 17.1, 10.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The answer's mark.
    const double cx = 34.0, cy = 14.0, r = 9.0;
    if (taken) {
      cairo_set_source_rgb(cr, 0.16, 0.70, 0.30);
    } else {
      cairo_set_source_rgb(cr, 0.85, 0.13, 0.13);
    }
    cairo_arc(cr, cx, cy, r, 0.0, 2.0 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_rectangle(cr, cx - 5.5, cy - 1.5, 11.0, 3.0);
    if (taken) cairo_rectangle(cr, cx - 1.5, cy - 5.5, 3.0, 11.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(picture);
    return picture;
  }

  cairo_surface_t* taken_;
  cairo_surface_t* refused_;
};

// The toolkit's drag, showing one of the pictures above for the answer the drag has now.
// The answer comes from the target (this process or another) as the drag context's action,
// and it changes while the pointer rests as well as when it moves. The picture is set once
// the toolkit's drag runs: the icon window the toolkit's own drag source sets up there stays
// blank on this toolkit, and never moves (its feedback never comes). Main thread only: all
// of it runs inside the toolkit's drag loop or around it.
class PicturedDrag : public wxDropSource {
 public:
  PicturedDrag(wxDataObject& data, wxWindow* source) : wxDropSource(data, source) {}
  ~PicturedDrag() override { Detach(); }

  wxDragResult DoDragDrop(int flags) override {
    // The drag's context exists only inside the toolkit's drag loop, which runs this first.
    pending_ = g_idle_add_full(G_PRIORITY_HIGH, &PicturedDrag::AttachOnce, this, nullptr);
    const wxDragResult result = wxDropSource::DoDragDrop(flags);
    Detach();
    return result;
  }

 private:
  typedef void* (*NewWidgetFn)();
  typedef void (*SizeFn)(void* widget, int width, int height);
  typedef void (*SetIconFn)(GdkDragContext* context, void* widget, int hotX, int hotY);

  // Where the picture sits from the pointer's tip: below and right of the arrow, which would
  // hide its mark.
  static constexpr int kBesideThePointer = 12;

  static gboolean AttachOnce(gpointer self) {
    auto* drag = static_cast<PicturedDrag*>(self);
    drag->pending_ = 0;
    drag->Attach();
    return G_SOURCE_REMOVE;
  }

  void Attach() {
    auto newArea = ToolkitFunction<NewWidgetFn>("gtk_drawing_area_new");
    auto size = ToolkitFunction<SizeFn>("gtk_widget_set_size_request");
    auto show = ToolkitFunction<WidgetFn>("gtk_widget_show");
    auto setIcon = ToolkitFunction<SetIconFn>("gtk_drag_set_icon_widget");
    if (!m_dragContext || !m_waiting || !newArea || !size || !show || !setIcon) return;
    context_ = GDK_DRAG_CONTEXT(g_object_ref(m_dragContext));
    picture_ = g_object_ref_sink(newArea());
    size(picture_, DragPictures::kWidth, DragPictures::kHeight);
    g_signal_connect(picture_, "draw", G_CALLBACK(&PicturedDrag::OnDraw), this);
    g_signal_connect(context_, "action-changed", G_CALLBACK(&PicturedDrag::OnActionChanged),
                     this);
    show(picture_);
    setIcon(context_, picture_, -kBesideThePointer, -kBesideThePointer);
  }

  void Detach() {
    if (pending_) g_source_remove(pending_);
    pending_ = 0;
    if (context_) {
      g_signal_handlers_disconnect_by_data(context_, this);
      g_object_unref(context_);
      context_ = nullptr;
    }
    if (picture_) {
      g_signal_handlers_disconnect_by_data(picture_, this);
      if (auto destroy = ToolkitFunction<WidgetFn>("gtk_widget_destroy")) destroy(picture_);
      g_object_unref(picture_);
      picture_ = nullptr;
    }
  }

  bool Taken() const { return context_ && gdk_drag_context_get_selected_action(context_) != 0; }

  static gboolean OnDraw(void*, cairo_t* cr, gpointer self) {
    auto* drag = static_cast<PicturedDrag*>(self);
    cairo_set_source_surface(cr, drag->pictures_.For(drag->Taken()), 0.0, 0.0);
    cairo_paint(cr);
    return TRUE;
  }

  static void OnActionChanged(GdkDragContext*, GdkDragAction, gpointer self) {
    auto* drag = static_cast<PicturedDrag*>(self);
    if (auto redraw = ToolkitFunction<WidgetFn>("gtk_widget_queue_draw")) redraw(drag->picture_);
  }

  DragPictures pictures_;
  guint pending_ = 0;
  GdkDragContext* context_ = nullptr;
  void* picture_ = nullptr;
};

}  // namespace

int UiHooks::DoDragDrop(wxWindow* source, wxDataObject& data) {
  if (NothingCanShow() || !source) return wxDragNone;
  PicturedDrag drag(data, source);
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
