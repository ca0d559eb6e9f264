/*
 * Bisects the cut length, relying on widthOf growing with the text.
 */
#include "gui/QZTextFit.h"

wxString FitTextToWidth(const wxString& text, int maxWidth,
                        const std::function<int(const wxString&)>& widthOf) {
  if (widthOf(text) <= maxWidth) return text;
  // Zero is never measured, so the dots alone may exceed maxWidth; ten characters are first tried
  // at five.
  size_t fits = 0, tooLong = text.length();
  while (tooLong - fits > 1) {
    const size_t middle = fits + (tooLong - fits) / 2;
    if (widthOf(text.Left(middle) + "...") <= maxWidth) {
      fits = middle;
    } else {
      tooLong = middle;
    }
  }
  wxString start = text.Left(fits);
  start.Trim(true);
  return start + "...";
}
