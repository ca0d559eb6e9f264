#pragma once

#include <wx/gdicmn.h>

#include <vector>

class wxWindow;
typedef struct _cairo cairo_t;

// How the toolkit draws the children of a skinned window. Main thread only.
//
// GTK 3 draws a window's children by visiting every one of them at each frame, and orders the
// ones with a window of their own by looking each up in its parent's list of windows: with
// some five hundred skin controls that is a quarter of a million list steps, and a clip
// computed for each control, to draw the handful whose area changed. A window marked here
// draws, at each frame, only the children whose area meets what is being drawn, in the
// toolkit's own order; the others would have drawn nothing.
void DrawOnlyDamagedChildren(wxWindow& window);

// A child that puts its own picture into its parent's frame. For each child it draws, the
// toolkit computes the child's place from its windows, sets up and clips a context and sends
// the drawing through two layers of signals and events; for a control that copies one
// finished picture that costs several times the copy, at every frame.
class DrawnInParentFrame {
 public:
  // Draws the child into `cr`, which is moved to the child's corner and clipped to its area
  // and to what the frame paints. false, with nothing drawn, leaves it to the toolkit.
  virtual bool DrawInParentFrame(cairo_t* cr) = 0;

 protected:
  ~DrawnInParentFrame() = default;
};

// The frames of `child`'s parent, when the parent is marked by DrawOnlyDamagedChildren, ask
// `drawing` to draw the child, until StopParentFramesDrawing. Only a child with a window of its
// own is drawn so, and it must draw nothing outside that window.
void LetParentFramesDraw(wxWindow& child, DrawnInParentFrame& drawing);
void StopParentFramesDrawing(wxWindow& child);

// The whole pixels a rectangle in a canvas's coordinates touches.
wxRect PixelsCovering(double left, double top, double right, double bottom);
// The whole pixels that drawing into `cr` can reach: its clip's extents.
wxRect PaintedBox(cairo_t* cr);

// The rectangles the frame being painted covers in `window`, in its client coordinates, while
// it handles a paint event; the toolkit's own update region is only their bounding box. Empty
// when they are not known.
std::vector<wxRect> PartsBeingPainted(const wxWindow& window);

// The toolkit draws `child` in its parent's frames: shown, mapped and not held back.
bool IsDrawnWithItsParent(const wxWindow& child);
