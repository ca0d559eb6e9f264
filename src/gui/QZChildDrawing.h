#pragma once

#include <wx/gdicmn.h>

#include <vector>

class wxWindow;

// How the toolkit draws the children of a skinned window. Main thread only.
//
// GTK 3 draws a window's children by visiting every one of them at each frame, and orders the
// ones with a window of their own by looking each up in its parent's list of windows: with
// some five hundred skin controls that is a quarter of a million list steps, and a clip
// computed for each control, to draw the handful whose area changed. A window marked here
// draws, at each frame, only the children whose area meets what is being drawn, in the
// toolkit's own order; the others would have drawn nothing.
void DrawOnlyDamagedChildren(wxWindow& window);

// The rectangles the frame being painted covers in `window`, in its client coordinates, while
// it handles a paint event; the toolkit's own update region is only their bounding box. Empty
// when they are not known.
std::vector<wxRect> PartsBeingPainted(const wxWindow& window);

// The toolkit draws `child` in its parent's frames: shown, mapped and not held back.
bool IsDrawnWithItsParent(const wxWindow& child);
