#include "gui/QZChildDrawing.h"

// The frame's walk visits every child of the main window: its casts are of objects whose
// types are already known, and are left unchecked.
#define G_DISABLE_CAST_CHECKS
#include <gtk/gtk.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

GQuark DamagedChildrenOnlyMark() {
  static const GQuark mark = g_quark_from_static_string("kova-draw-damaged-children-only");
  return mark;
}

// The children that draw themselves, by their toolkit widget, in the widgets' order. A frame
// looks one up only for a window it has not met at that place before (see ChildrenWalk).
// Main thread only.
class ChildrenDrawingThemselves {
 public:
  static ChildrenDrawingThemselves& All() {
    static auto* all = new ChildrenDrawingThemselves();
    return *all;
  }
  void Add(GtkWidget* widget, DrawnInParentFrame* drawing) {
    ++generation_;
    const auto at = Position(widget);
    if (at != children_.end() && at->widget == widget) {
      at->drawing = drawing;
    } else {
      children_.insert(at, Child{widget, drawing});
    }
  }
  void Remove(GtkWidget* widget) {
    ++generation_;
    const auto at = Position(widget);
    if (at != children_.end() && at->widget == widget) children_.erase(at);
  }
  DrawnInParentFrame* Find(gconstpointer widget) const {
    const auto at = Position(widget);
    return at != children_.end() && at->widget == widget ? at->drawing : nullptr;
  }
  // Changes with every child added or taken away.
  uint64_t Generation() const { return generation_; }

 private:
  struct Child {
    gconstpointer widget;
    DrawnInParentFrame* drawing;
  };
  std::vector<Child>::const_iterator Position(gconstpointer widget) const {
    return std::lower_bound(children_.begin(), children_.end(), widget,
                            [](const Child& child, gconstpointer w) {
                              return std::less<gconstpointer>()(child.widget, w);
                            });
  }
  std::vector<Child>::iterator Position(gconstpointer widget) {
    const auto at = static_cast<const ChildrenDrawingThemselves&>(*this).Position(widget);
    return children_.begin() + (at - children_.cbegin());
  }
  std::vector<Child> children_;
  uint64_t generation_ = 0;
};

DrawnInParentFrame* DrawingOf(gconstpointer widget) {
  return ChildrenDrawingThemselves::All().Find(widget);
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

// Where the toolkit would put the child's corner in the container's frame: its window's
// place in the container's window.
bool ChildCorner(GtkWidget* child, const Frame& frame, int* x, int* y) {
  if (!gtk_widget_get_has_window(child)) return false;
  GdkWindow* own = gtk_widget_get_window(child);
  if (!own || gdk_window_get_parent(own) != gtk_widget_get_window(GTK_WIDGET(frame.container))) {
    return false;
  }
  gdk_window_get_position(own, x, y);
  return true;
}

bool DrawnByItself(GtkWidget* child, DrawnInParentFrame* drawing, const Frame& frame) {
  int x = 0, y = 0;
  if (!drawing || !gtk_widget_is_drawable(child) || !ChildCorner(child, frame, &x, &y))
    return false;
  GtkAllocation allocation, clip;
  gtk_widget_get_allocation(child, &allocation);
  gtk_widget_get_clip(child, &clip);
  cairo_save(frame.cr);
  cairo_translate(frame.cr, x, y);
  cairo_rectangle(frame.cr, clip.x - allocation.x, clip.y - allocation.y, clip.width, clip.height);
  cairo_clip(frame.cr);
  const bool drawn =
      !gdk_cairo_get_clip_rectangle(frame.cr, nullptr) || drawing->DrawInParentFrame(frame.cr);
  cairo_restore(frame.cr);
  return drawn;
}

void DrawIfDamaged(GtkWidget* child, DrawnInParentFrame* drawing, const Frame& frame) {
  GtkAllocation area;
  gtk_widget_get_clip(child, &area);
  if (!Meets(area, *frame.drawn) || DrawnByItself(child, drawing, frame)) return;
  gtk_container_propagate_draw(frame.container, child, frame.cr);
}

// The child of `container` that `window`, whose user data is `owner`, is the own window of.
GtkWidget* ChildOwning(GtkWidget* container, GdkWindow* window, gpointer owner) {
  if (!owner || !GTK_IS_WIDGET(owner)) return nullptr;
  auto* child = GTK_WIDGET(owner);
  if (gtk_widget_get_parent(child) != container) return nullptr;
  if (!gtk_widget_get_has_window(child) || gtk_widget_get_window(child) != window) return nullptr;
  return child;
}

// A child that draws itself puts nothing outside its window: whether the frame meets it is
// read from the window.
bool WindowMeets(GdkWindow* window, const cairo_rectangle_list_t& drawn) {
  if (!gdk_window_is_visible(window)) return false;
  GdkRectangle area;
  gdk_window_get_position(window, &area.x, &area.y);
  area.width = gdk_window_get_width(window);
  area.height = gdk_window_get_height(window);
  return Meets(area, drawn);
}

// What a marked container's frames learnt of its children, in the order of the last frame's
// walk. A frame that finds the same child at the same place takes what it learnt instead of
// reading the child's widget, which is not in the processor's cache; a child taken away
// forgets it all, so that a new child made where an old one was is not taken for it. Owned by
// the container it walks; main thread only.
class ChildrenWalk {
 public:
  explicit ChildrenWalk(GtkWidget* container) {
    g_signal_connect_swapped(container, "remove",
                             G_CALLBACK(+[](ChildrenWalk* walk) { walk->Forget(); }), this);
  }

  // Whether the `index`th child of the container's list has no window of its own.
  bool Windowless(size_t index, GtkWidget* child) {
    if (index >= listed_.size()) listed_.resize(index + 1);
    Listed& known = listed_[index];
    if (known.child != child) known = Listed{child, !gtk_widget_get_has_window(child)};
    return known.windowless;
  }
  void EndList(size_t count) { listed_.resize(count); }

  // The drawing of the owner of the `index`th window from the bottom, if it draws itself.
  DrawnInParentFrame* DrawingOwning(size_t index, GdkWindow* window, gpointer owner) {
    const uint64_t generation = ChildrenDrawingThemselves::All().Generation();
    if (generation != generation_) {
      stacked_.clear();
      generation_ = generation;
    }
    if (index >= stacked_.size()) stacked_.resize(index + 1);
    Stacked& known = stacked_[index];
    if (known.window != window || known.owner != owner) {
      known = Stacked{window, owner, DrawingOf(owner)};
    }
    return known.drawing;
  }
  void EndStack(size_t count) { stacked_.resize(count); }

 private:
  void Forget() {
    listed_.clear();
    stacked_.clear();
  }
  struct Listed {
    GtkWidget* child = nullptr;
    bool windowless = false;
  };
  struct Stacked {
    GdkWindow* window = nullptr;
    gpointer owner = nullptr;
    DrawnInParentFrame* drawing = nullptr;
  };
  std::vector<Listed> listed_;
  std::vector<Stacked> stacked_;
  uint64_t generation_ = 0;
};

// The toolkit's order: children without a window of their own first, as the container lists
// them, then those with one from the bottom of the window stack up.
void DrawDamagedChildren(GtkWidget* widget, ChildrenWalk& walk, const Frame& frame) {
  struct ListWalk {
    ChildrenWalk& walk;
    const Frame& frame;
    size_t index;
  } list{walk, frame, 0};
  gtk_container_forall(
      frame.container,
      [](GtkWidget* child, gpointer data) {
        auto& list = *static_cast<ListWalk*>(data);
        if (list.walk.Windowless(list.index++, child)) DrawIfDamaged(child, nullptr, list.frame);
      },
      &list);
  walk.EndList(list.index);
  GdkWindow* own = gtk_widget_get_window(widget);
  if (!own) return;
  size_t index = 0;
  for (GList* link = g_list_last(gdk_window_peek_children(own)); link; link = link->prev) {
    auto* window = GDK_WINDOW(link->data);
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    DrawnInParentFrame* drawing = walk.DrawingOwning(index++, window, owner);
    if (drawing && !WindowMeets(window, *frame.drawn)) continue;
    if (GtkWidget* child = ChildOwning(widget, window, owner)) DrawIfDamaged(child, drawing, frame);
  }
  walk.EndStack(index);
}

gboolean DrawContainer(GtkWidget* widget, cairo_t* cr) {
  if (auto* walk = static_cast<ChildrenWalk*>(
          g_object_get_qdata(G_OBJECT(widget), DamagedChildrenOnlyMark()))) {
    cairo_rectangle_list_t* drawn = cairo_copy_clip_rectangle_list(cr);
    const bool representable = drawn->status == CAIRO_STATUS_SUCCESS;
    if (representable) DrawDamagedChildren(widget, *walk, Frame{GTK_CONTAINER(widget), cr, drawn});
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
  if (g_object_get_qdata(G_OBJECT(drawingWidget), DamagedChildrenOnlyMark())) return;
  g_object_set_qdata_full(G_OBJECT(drawingWidget), DamagedChildrenOnlyMark(),
                          new ChildrenWalk(drawingWidget),
                          [](gpointer walk) { delete static_cast<ChildrenWalk*>(walk); });
}

wxRect PixelsCovering(double left, double top, double right, double bottom) {
  const wxPoint topLeft(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)));
  const wxPoint bottomRight(static_cast<int>(std::ceil(right)) - 1,
                            static_cast<int>(std::ceil(bottom)) - 1);
  return wxRect(topLeft, bottomRight);
}

wxRect PaintedBox(cairo_t* cr) {
  double left = 0, top = 0, right = 0, bottom = 0;
  cairo_clip_extents(cr, &left, &top, &right, &bottom);
  return PixelsCovering(left, top, right, bottom);
}

void LetParentFramesDraw(wxWindow& child, DrawnInParentFrame& drawing) {
  auto* widget = static_cast<GtkWidget*>(child.GetHandle());
  if (widget && gtk_widget_get_has_window(widget)) {
    ChildrenDrawingThemselves::All().Add(widget, &drawing);
  }
}

void StopParentFramesDrawing(wxWindow& child) {
  ChildrenDrawingThemselves::All().Remove(static_cast<GtkWidget*>(child.GetHandle()));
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
      parts.push_back(PixelsCovering(r.x, r.y, r.x + r.width, r.y + r.height));
    }
  }
  cairo_rectangle_list_destroy(drawn);
  return parts;
}
