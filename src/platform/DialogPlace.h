// Where the program's own dialogs stand: fitted to their contents and centred over the window
// they stand over, inside the work area of that window's screen. Main thread only.
#pragma once

#include <wx/gdicmn.h>

#include <functional>

class wxDialog;
class wxWindow;

namespace kova::platform {

// Where window stands on the screen, its window manager's frame included: a top-level window
// going full screen covers the screen it is on, even while the window manager has not yet told
// the toolkit its new place.
wxRect ScreenPlaceOf(const wxWindow* window);

// The work area of the screen window stands on, as the window manager announces it (what the
// desktop's panels leave of the screen), also while a window is full screen there; of the first
// screen when window is null or on none.
wxRect WorkAreaOf(const wxWindow* window);

// The work area of the screen that holds the middle of place (of the first screen when none
// does): for a window known by its place alone (a box of the toolkit's own).
wxRect WorkAreaAround(const wxRect& place);

// Where a window's frame of that place stands inside the work area: a frame that lies inside
// stays; one that does not moves as little as brings it inside whole, and one larger than the
// area keeps its top-left corner (its title bar) inside. The one rule every window of the
// program is placed by, as it opens and as the screen or the desktop's panels change.
wxPoint PlaceKeptInside(const wxRect& frame, const wxRect& area);

// Fits dialog with fit (the toolkit's fit to its sizer when fit is empty) and centres it over
// `over` (in the middle of the work area when over is null), its frame kept inside the work
// area: now, again as it shows, and again whenever the toolkit gives it another size while it
// shows. The toolkit shows a program's first dialog of a kind only once the window manager has
// told it how wide that kind's frame is, and a window shown that way comes on the screen where
// the window manager puts it (the top left), whatever place was asked before; and the size the
// toolkit gives a dialog as it shows (its frame counted, its texts measured again) is only
// known then. For dialogs a user cannot resize: a size the user gave would be re-centred.
void FitAndCentreOver(wxDialog* dialog, wxWindow* over, const std::function<void()>& fit = {});

// The same for a dialog the user can resize or move for later shows: fitted and centred now,
// again as it first shows, and again on each size the toolkit gives it then until its frame is
// counted. A size or a place that comes after that is the user's, and a later show leaves the
// dialog where the user left it.
void FitAndCentreOverAsItFirstShows(wxDialog* dialog, wxWindow* over,
                                    const std::function<void()>& fit = {});

// For a dialog the toolkit centres over its parent before it first shows, at the size it
// guesses then (the frame not counted, the contents' sizes as first measured): should the window
// manager put it elsewhere than asked as it first shows (it keeps a window that is higher at that
// size than the room below the place asked inside the screen), it is centred again over `over`,
// once, at the size it shows with, its frame counted. A dialog the window manager leaves where it
// was asked is not moved under a click made as it comes; later shows leave it where the user
// left it.
void CentreAgainIfFirstShownElsewhere(wxDialog* dialog, wxWindow* over);

}  // namespace kova::platform
