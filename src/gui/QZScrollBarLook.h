// A toolkit scroll bar drawn in a skin's colours rather than the desktop theme's, so that one
// the program shows over the skin looks like the skin's own controls.
//
// Threads: main thread only (the toolkit's).
#pragma once

class wxColour;
class wxScrollBar;

// The bar's trough in back, its thumb in thumb, and in thumbOver while the pointer is over it
// or drags it. Called again with the same colours it changes nothing; with new ones (a new
// skin) the bar takes them.
void DrawScrollBarInColours(wxScrollBar* bar, const wxColour& back, const wxColour& thumb,
                            const wxColour& thumbOver);
