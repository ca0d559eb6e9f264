#ifndef QZ_GUI_QZMENUBARHEIGHT_H
#define QZ_GUI_QZMENUBARHEIGHT_H

// The height of the toolkit's menu bar above the skin, as the window that holds it has it.
//
// Threads: main thread only (the toolkit's widgets).

class wxMenuBar;

// The height the bar takes in its window: the height the toolkit gave it, or the one it will give
// it as the window shows where that is more (before the window's first show, as for the start's
// first skin, the toolkit's own guess falls short of it). Full screen keeps the height it gave
// the bar as it hides it. 0 without a bar.
int MenuBarHeightInItsWindow(const wxMenuBar* bar);

#endif  // QZ_GUI_QZMENUBARHEIGHT_H
