#pragma once
// The main playlist view and the browser as controllers and scripts drive them: cursor
// steps, node expansion and the focus border that shows which of the two a controller's
// cursor keys move. Each does nothing while the view it needs is not in the control table.
//
// Threads: main thread only, like the views.

class CQZBrowser;
class CQZPlaylist;

// The views at their control-table entries (global), null when the window has none.
CQZPlaylist* MainPlaylistView();
CQZBrowser* MainBrowserView();

// Focus border on the browser in browser mode (1), on the playlist in list mode (0).
void SetListBrowserBorders(int browserMode);
// The browser's cursor one line down (down != 0) or up.
void MoveBrowserCursor(int down);
// The playlist's main cursor to its current line + step, line 0 when that is not above 0
// (a view without a list counts as line -1).
void MovePlaylistCursor(int step);
// Expands (or collapses) the browser node at its cursor.
void ExpandBrowserNodeAtCursor();
