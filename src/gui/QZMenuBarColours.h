#ifndef QZ_GUI_QZMENUBARCOLOURS_H
#define QZ_GUI_QZMENUBARCOLOURS_H

// The toolkit's menu bar above a skin that is smaller than the screen, in the skin's colours.
//
// Threads: main thread only (the toolkit's styles).

class wxColour;
class wxMenuBar;

// Draws the bar on background with its entries' names in text, in every state of an entry.
// The window colours of the menu bar itself are set as well, so they read back as given.
void ColourMenuBar(wxMenuBar* bar, const wxColour& background, const wxColour& text);

#endif  // QZ_GUI_QZMENUBARCOLOURS_H
