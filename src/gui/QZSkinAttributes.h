#ifndef QZ_GUI_QZSKINATTRIBUTES_H
#define QZ_GUI_QZSKINATTRIBUTES_H

// Reading the attributes every skinned control shares from a skin element: texts (cut to a
// bounded buffer), colours, the font style and the picture offsets that fall back to the
// control's position.
//
// Threads: plain functions on the caller's list (main thread, while a skin is applied).

#include <wx/colour.h>

#include <string>

class CQZParameterList;

// Longest skin text a control keeps (font names, styles, alignments, colours).
constexpr size_t kQZSkinTextSize = 256;

// The attribute's text, cut at a character boundary to fit kQZSkinTextSize; "" when absent.
std::string ReadSkinText(CQZParameterList& params, const char* name);
// "#RRGGBB" as a colour; anything else (absent included) the toolkit's null colour.
wxColour ReadSkinColour(CQZParameterList& params, const char* name);
// The integer attribute, or fallback when it is absent (reads -1).
int ReadSkinInt(CQZParameterList& params, const char* name, int fallback);

// One style from "fontstyle" in lower case: exactly "bold", "italic" or "underline"; any
// other text, two styles at once included, is plain.
struct QZFontStyle {
  int italic = 0;
  bool underline = false;
  int bold = 0;
};
QZFontStyle ReadSkinFontStyle(CQZParameterList& params);

// A colour to draw with: the toolkit cannot draw with a null colour, so it becomes black.
wxColour DrawableColour(const wxColour& colour);

#endif  // QZ_GUI_QZSKINATTRIBUTES_H
