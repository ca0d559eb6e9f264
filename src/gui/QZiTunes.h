// The host's iTunes library file, read (never written) for its playlists: the browser
// offers them as list nodes and the add dialog imports the whole library or one playlist
// into the main playlist view.
// Threads: main thread only; the path and the playlist cache are kept for the process's
// life (tests reset them with iTunesResetCache).
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

class CQZPlaylist;
class wxChoice;
class wxSizer;
class wxWindow;
struct _xmlNode;

struct iTunesPlaylist {
  wxString name;  // " (smart list)" appended for a smart playlist that is no built-in kind
  wxString persistentId;
  int32_t playlistId = -1;
  int32_t visible = 1;
  int32_t distinguished = 0;
  int32_t smart = 0;
};

// The library file's path; empty until first needed, then kept.
extern wxString iTunesXMLFilename;
// The visible playlists of the library, in file order; filled once.
extern std::vector<iTunesPlaylist> iTunesPlaylists;

// Builds the playlist chooser's controls (a choice and an OK button) inside the dialog. The
// application core fills it with its chooser layout; while it is empty the chooser cannot
// be shown and the import is cancelled.
extern wxSizer* (*iTunesChooserLayout)(wxWindow* parent, bool call_fit, bool set_sizer);

// The home folder's "Music/iTunes/iTunes Music Library.xml" when it exists, else its
// "Documents/iTunes/iTunes Music Library.xml".
wxString GetiTunesXMLFilename();
int iTunesIsInstalled();
void iTunesScanLists();
int iTunesGetTotalLists();
// name "-" and id -1 for an index outside the cache; either output may be null.
void iTunesGetListDetails(int index, wxString* name, int* id);
// Adds the tracks of the cached playlist at index to the view's list.
void iTunesGetList(int index, CQZPlaylist* view);
// The add dialog's import: with ask, the user picks the whole library or one playlist.
void iTunesParseXML(CQZPlaylist* view, int ask);
// 1 when the user confirmed (playlistId 0 for the whole library, else the playlist's id,
// whose track ids then fill ids in ascending order); 0 when cancelled.
int ShowiTunesPlaylistSelector(const wxString& path, std::vector<int>& ids, int* playlistId,
                               int& cancelled);

// One pass over the playlists of the file at path: the offered ones go to the choice (its
// entries cleared first, then "iTunes Library" and each playlist with its id as client
// data) and to playlists; the items of the playlist wanted (an id above 0) go to ids. 1
// when the file was read, 0 when it could not be parsed or is not a library.
int ScanForPlaylists(wxChoice* choice, const wxString& path, int wanted, std::vector<int>* ids,
                     std::vector<iTunesPlaylist>* playlists);
void XMLProcessPlaylistNode(_xmlNode* first, wxChoice* choice, int wanted, std::vector<int>* ids,
                            std::vector<iTunesPlaylist>* playlists);
void AddPlaylistItems(_xmlNode* first, std::vector<int>& ids);
// Adds tracks of the library to the view's list (none without a view): every accepted
// track in file order when mode is below 1 or ids is null; otherwise each accepted track
// whose id is in ids, once, in ascending id order. 1 when the file was read; 0, with the
// message "txt_file_not_loaded", when it could not be.
int iTunesAddListToPlaylist(CQZPlaylist* view, std::vector<int>* ids, int mode);
// Reads one track dict (its first child) into the twelve column texts of a track line and
// its "Track ID" (-1 without one).
void XMLProcessTrackNode(_xmlNode* first, wxString* columns, int& trackId);

// Forgets the path and the playlist cache (tests).
void iTunesResetCache();
