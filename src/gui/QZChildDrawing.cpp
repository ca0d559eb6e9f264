#include "gui/QZChildDrawing.h"

// The frame's walk visits every child of the main window: its casts are of objects whose
// types are already known, and are left unchecked.
#define G_DISABLE_CAST_CHECKS
#include <gtk/gtk.h>
#include <wx/window.h>

#include <cmath>

namespace {

GQuark DamagedChildrenOnlyMark() {
  static const GQuark mark = g_quark_from_static_string("kova-draw-damaged-children-only");
  return mark;
}

bool Meets(const GdkRectangle& area, const cairo_rectangle_list_t& drawn) {
  for (int i = 0; i < drawn.num_rectangles; ++i) {
    const cairo_rectangle_t& r = drawn.rectangles[i];
    if (area.x < r.x + r.width && r.x < area.x + area.width && area.y < r.y + r.height &&
        r.y < area.y + area.height) {
      return true;
    }
  }
  return false;
}

struct Frame {
  GtkContainer* container;
  cairo_t* cr;
  const cairo_rectangle_list_t* drawn;
};

void DrawIfDamaged(GtkWidget* child, const Frame& frame) {
  GtkAllocation area;
  gtk_widget_get_clip(child, &area);
  if (Meets(area, *frame.drawn)) gtk_container_propagate_draw(frame.container, child, frame.cr);
}

// The child of `container` that `window` is the own window of, if any.
GtkWidget* ChildOwning(GtkWidget* container, GdkWindow* window) {
  gpointer owner = nullptr;
  gdk_window_get_user_data(window, &owner);
  if (!owner || !GTK_IS_WIDGET(owner)) return nullptr;
  auto* child = GTK_WIDGET(owner);
  if (gtk_widget_get_parent(child) != container) return nullptr;
  if (!gtk_widget_get_has_window(child) || gtk_widget_get_window(child) != window) return nullptr;
  return child;
}

// The toolkit's order: children without a window of their own first, as the container lists
// them, then those with one from the bottom of the window stack up.
void DrawDamagedChildren(GtkWidget* widget, const Frame& frame) {
  gtk_container_forall(
      frame.container,
      [](GtkWidget* child, gpointer data) {
        if (!gtk_widget_get_has_window(child)) DrawIfDamaged(child, *static_cast<Frame*>(data));
      },
      const_cast<Frame*>(&frame));
  GdkWindow* own = gtk_widget_get_window(widget);
  if (!own) return;
  for (GList* link = g_list_last(gdk_window_peek_children(own)); link; link = link->prev) {
    if (GtkWidget* child = ChildOwning(widget, GDK_WINDOW(link->data))) {
      DrawIfDamaged(child, frame);
    }
  }
}

gboolean DrawContainer(GtkWidget* widget, cairo_t* cr) {
  if (g_object_get_qdata(G_OBJECT(widget), DamagedChildrenOnlyMark())) {
    cairo_rectangle_list_t* drawn = cairo_copy_clip_rectangle_list(cr);
    const bool representable = drawn->status == CAIRO_STATUS_SUCCESS;
    if (representable) DrawDamagedChildren(widget, Frame{GTK_CONTAINER(widget), cr, drawn});
    cairo_rectangle_list_destroy(drawn);
    if (representable) return FALSE;
  }
  gboolean handled = FALSE;
  g_signal_chain_from_overridden_handler(widget, cr, &handled);
  return handled;
}

// All the toolkit's client areas share one widget type; the container's default drawing is
// replaced for that type once, and windows not marked keep it.
void TakeOverContainerDrawing(GtkWidget* drawingWidget) {
  static GType takenOver = 0;
  const GType type = G_OBJECT_TYPE(drawingWidget);
  if (takenOver == type) return;
  g_signal_override_class_handler("draw", type, G_CALLBACK(DrawContainer));
  takenOver = type;
}

}  // namespace

void DrawOnlyDamagedChildren(wxWindow& window) {
  GtkWidget* drawingWidget = window.m_wxwindow;
  if (!drawingWidget || !GTK_IS_CONTAINER(drawingWidget)) return;
  TakeOverContainerDrawing(drawingWidget);
  g_object_set_qdata(G_OBJECT(drawingWidget), DamagedChildrenOnlyMark(), drawingWidget);
}

bool IsDrawnWithItsParent(const wxWindow& child) {
  auto* widget = static_cast<GtkWidget*>(child.GetHandle());
  return child.IsShown() && !child.IsFrozen() && widget && gtk_widget_is_drawable(widget);
}

std::vector<wxRect> PartsBeingPainted(const wxWindow& window) {
  std::vector<wxRect> parts;
  cairo_t* cr = window.GTKPaintContext();
  if (!cr) return parts;
  cairo_rectangle_list_t* drawn = cairo_copy_clip_rectangle_list(cr);
  if (drawn->status == CAIRO_STATUS_SUCCESS) {
    for (int i = 0; i < drawn->num_rectangles; ++i) {
      const cairo_rectangle_t& r = drawn->rectangles[i];
      parts.emplace_back(wxPoint(static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y))),
                         wxPoint(static_cast<int>(std::ceil(r.x + r.width)) - 1,
                                 static_cast<int>(std::ceil(r.y + r.height)) - 1));
    }
  }
  cairo_rectangle_list_destroy(drawn);
  return parts;
}
