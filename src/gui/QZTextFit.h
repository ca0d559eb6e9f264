#ifndef QZ_GUI_QZTEXTFIT_H
#define QZ_GUI_QZTEXTFIT_H

// How a text too wide for its place is shown: cut, with "..." after what is left, so the reader
// sees that it goes on. Every skinned text that is cut (list cells, labels) is cut this way.
//
// Threads: whichever thread owns the drawing that measures (the main thread for the controls).

#include <wx/string.h>

#include <functional>

// The text as it fits into maxWidth pixels as widthOf measures it: whole when it fits,
// otherwise its longest start that fits with "..." after it (blanks before the dots dropped);
// "..." alone when not even one character fits. Halving the length keeps the measurements
// few, even for the longest texts.
wxString FitTextToWidth(const wxString& text, int maxWidth,
                        const std::function<int(const wxString&)>& widthOf);

#endif  // QZ_GUI_QZTEXTFIT_H
