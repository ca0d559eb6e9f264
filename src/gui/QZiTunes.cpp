/*
 * Reads an iTunes library, an XML property list, to list its playlists and to add its tracks to a
 * playlist view. Each reading step parses the file anew through LibraryDocument; only the path and
 * the playlist list are cached, until iTunesResetCache. Adding one playlist takes two readings:
 * ScanForPlaylists gathers its track ids, then iTunesAddListToPlaylist looks them up among the
 * library's tracks. Playlist id 0 stands for the whole library. The indexes that iTunesGetList
 * takes refer to the cached list, so iTunesScanLists has to run before it.
 */
#include "gui/QZiTunes.h"

#include <libxml/parser.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "common/QZXmlUtils.h"
#include "dsp/QZDataBase.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/DocumentsFolder.h"
#include "platform/UiHooks.h"
#include "tags/QZTags.h"

wxString iTunesXMLFilename;
std::vector<iTunesPlaylist> iTunesPlaylists;
// While this is null, ShowiTunesPlaylistSelector returns as cancelled without a dialog.
wxSizer* (*iTunesChooserLayout)(wxWindow* parent, bool call_fit, bool set_sizer) = nullptr;

namespace {

constexpr char kWholeLibraryEntry[] = "iTunes Library";
constexpr char kSmartListSuffix[] = " (smart list)";

const wxString& LibraryPath() {
  // Looked up on first use and then kept. Callers get a reference to the global itself, so
  // iTunesResetCache empties the path they hold.
  if (iTunesXMLFilename.empty()) iTunesXMLFilename = GetiTunesXMLFilename();
  return iTunesXMLFilename;
}

// The value element of a key: the next sibling element that holds a value.
xmlNode* ValueOf(xmlNode* key) {
  for (xmlNode* n = key->next; n; n = n->next) {
    // In a dict a value follows its key as a sibling, possibly after whitespace nodes. The test
    // leans on the order of the node type numbers: those from kPlistNodeInteger up count as
    // values.
    if (XMLGetNodeType(n) >= kPlistNodeInteger) return n;
  }
  return nullptr;
}

// Calls visit(key name, value) for every key of a dict from its first child on.
template <typename Visit>
void ForEachKey(xmlNode* first, Visit visit) {
  for (xmlNode* n = first; n; n = n->next) {
    // Values are passed over here and reached through their key; nested dicts are not entered,
    // which is left to visit. A key without a value is skipped.
    if (XMLGetNodeType(n) != kPlistNodeKey) continue;
    xmlNode* value = ValueOf(n);
    if (!value) continue;
    wxString name;
    XMLGetNodeContentString(n, name);
    visit(name, value);
  }
}

// The false makes the comparison ignore case.
bool Is(const wxString& key, const char* name) { return key.IsSameAs(name, false); }

wxString TextOf(xmlNode* value) {
  wxString text;
  XMLGetNodeContentString(value, text);
  return text;
}

// An open library: the parsed document and its root dict; the document is freed with the
// object. prefix names the operation in the debug lines of a failure.
class LibraryDocument {
 public:
  // A failure leaves dict_ null, and that is the one sign callers test. The document may still
  // have been parsed by then, and the destructor frees it all the same.
  LibraryDocument(const wxString& path, const char* prefix) {
    char fileName[kFileSystemPathSize];
    GetShortFilenameFromWxUnicode(path, fileName);
    // The music program names the property list's document type in every library it writes.
    doc_ = readWholeXMLFile(fileName, XmlDocumentType::kPropertyListExternalOnly);
    if (!doc_) {
      printdebugstring("%sXML not parsed successfully", prefix);
      return;
    }
    xmlNode* root = xmlDocGetRootElement(doc_);
    if (!root) {
      printdebugstring("%sXML is empty", prefix);
      return;
    }
    if (XMLGetNodeType(root) != kPlistNodePlist) {
      printdebugstring("%sXML root node not OK", prefix);
      return;
    }
    for (xmlNode* n = root->children; n && !dict_; n = n->next) {
      if (XMLGetNodeType(n) == kPlistNodeDict) dict_ = n;
    }
    if (!dict_) printdebugstring("%sXML root dict not found", prefix);
  }
  ~LibraryDocument() {
    // Nodes reached through dict() belong to the document and end with it, so texts and numbers
    // have to be copied out while the object lives.
    if (doc_) xmlFreeDoc(doc_);
  }
  LibraryDocument(const LibraryDocument&) = delete;
  LibraryDocument& operator=(const LibraryDocument&) = delete;

  // The root dict, null when the file is no library.
  xmlNode* dict() const { return dict_; }

 private:
  xmlDoc* doc_ = nullptr;
  xmlNode* dict_ = nullptr;
};

void ReportNotLoaded(const wxString& path) {
  showMessageDialog(GetTextByName("txt_file_not_loaded") + " - " + path, "");
}

bool Accepted(const wxString* columns) { return IsFileAccepted(columns[kColumnFileName], 1) != 0; }

void AddTrack(CQZPlaylist* view, wxString* columns) {
  view->AddLine(columns, -1, -1, -1, -1, 0);
}

}  // namespace

wxString GetiTunesXMLFilename() {
  const wxString home = wxString::FromUTF8(kova::platform::UserHomeFolder()) + "/";
  const wxString music = home + "Music/iTunes/iTunes Music Library.xml";
  if (wxFileExists(music)) return music;
  // Returned without a check that the file exists; iTunesIsInstalled and iTunesParseXML test that
  // themselves.
  return home + "Documents/iTunes/iTunes Music Library.xml";
}

int iTunesIsInstalled() { return wxFileExists(LibraryPath()) ? 1 : 0; }

void iTunesScanLists() {
  printdebugstring("iTunesScanLists starting");
  // A filled list is not read again. A scan that found nothing leaves it empty, so the next call
  // reads the file once more.
  if (!iTunesPlaylists.empty()) return;
  ScanForPlaylists(nullptr, LibraryPath(), -1, nullptr, &iTunesPlaylists);
}

int iTunesGetTotalLists() { return static_cast<int>(iTunesPlaylists.size()); }

void iTunesGetListDetails(int index, wxString* name, int* id) {
  // An index outside the list gives the name "-" and the id -1, which iTunesGetList then turns
  // away.
  const bool known = index >= 0 && index < iTunesGetTotalLists();
  if (name) *name = known ? iTunesPlaylists[index].name : wxString("-");
  if (id) *id = known ? iTunesPlaylists[index].playlistId : -1;
}

void iTunesGetList(int index, CQZPlaylist* view) {
  if (!view) return;
  int playlistId = -1;
  iTunesGetListDetails(index, nullptr, &playlistId);
  // A playlist without an id has no items to gather; reading it as the whole library
  // would fill the list with tracks it does not hold.
  if (playlistId < 1) return;
  std::vector<int> ids;
  ScanForPlaylists(nullptr, LibraryPath(), playlistId, &ids, nullptr);
  std::sort(ids.begin(), ids.end());
  // Refreshing is off only during the bulk add; keep any new return from slipping in between this
  // call and the one that turns it on again.
  view->AllowListRefreshWhileAdding(0);
  // The id also serves as the mode: being at least 1, it limits the add to ids, so an empty
  // playlist adds nothing instead of the whole library.
  iTunesAddListToPlaylist(view, &ids, playlistId);
  view->AllowListRefreshWhileAdding(1);
}

void iTunesParseXML(CQZPlaylist* view, int ask) {
  const wxString& path = LibraryPath();
  if (!wxFileExists(path)) {
    showMessageDialog(GetTextByName("txt_itunes_not_installed"), "");
    return;
  }
  std::vector<int> ids;
  // Stays 0 when nothing is asked, which makes the add below take every track.
  int playlistId = 0;
  if (ask) {
    int cancelled = 0;
    ShowiTunesPlaylistSelector(path, ids, &playlistId, cancelled);
    if (cancelled) return;
  }
  iTunesAddListToPlaylist(view, &ids, playlistId);
}

int ShowiTunesPlaylistSelector(const wxString& path, std::vector<int>& ids, int* playlistId,
                               int& cancelled) {
  // Set first, so that each early return below reads as cancelled; only an OK or Yes answer clears
  // it.
  cancelled = 1;
  if (!iTunesChooserLayout) return 0;
  wxDialog dialog(kova::platform::DialogOwner(), wxID_ANY, GetTextByName("txt_addsongs_title"), wxDefaultPosition,
                  wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
  iTunesChooserLayout(&dialog, true, true);
  wxChoice* choice = nullptr;
  for (wxWindow* child : dialog.GetChildren()) {
    // Takes the first choice control among the dialog's direct children; one nested in a panel
    // would not be found. After a loop without a match choice is null.
    if ((choice = dynamic_cast<wxChoice*>(child))) break;
  }
  if (!choice) return 0;
  if (!ScanForPlaylists(choice, path, -1, nullptr, nullptr)) {
    // Nothing to choose from a file that cannot be read; say so once, here.
    ReportNotLoaded(path);
    return 0;
  }
  dialog.Centre(wxBOTH);
  const int answer = kova::platform::GetUiHooks().RunModalDialog(&dialog);
  if (answer != wxID_OK && answer != wxID_YES) return 0;
  cancelled = 0;
  const int selection = choice->GetSelection();
  // The client data is the playlist id itself stored as a pointer value, not an address to follow.
  // No selection counts as 0, the whole library.
  const int chosen =
      selection == wxNOT_FOUND
          ? 0
          : static_cast<int>(reinterpret_cast<intptr_t>(choice->GetClientData(selection)));
  if (playlistId) *playlistId = chosen;
  // For the whole library ids stays empty, and the caller's playlist id of 0 tells
  // iTunesAddListToPlaylist to ignore it.
  if (chosen > 0) {
    ScanForPlaylists(nullptr, path, chosen, &ids, nullptr);
    std::sort(ids.begin(), ids.end());
  }
  return 1;
}

int ScanForPlaylists(wxChoice* choice, const wxString& path, int wanted, std::vector<int>* ids,
                     std::vector<iTunesPlaylist>* playlists) {
  // The three outputs are independent and may each be null: choice gets names for the dialog, ids
  // the tracks of the wanted playlist, playlists the details. The whole-library entry goes in
  // first, with the id 0.
  if (choice) {
    choice->Clear();
    choice->Append(kWholeLibraryEntry, reinterpret_cast<void*>(intptr_t{0}));
  }
  LibraryDocument library(path, "ScanForPlaylists - ");
  // 0 means the file could not be read as a library; one without playlists still gives 1.
  if (!library.dict()) return 0;
  ForEachKey(library.dict()->children, [&](const wxString& key, xmlNode* value) {
    if (!Is(key, "Playlists") || XMLGetNodeType(value) != kPlistNodeArray) return;
    for (xmlNode* n = value->children; n; n = n->next) {
      if (XMLGetNodeType(n) == kPlistNodeDict)
        XMLProcessPlaylistNode(n->children, choice, wanted, ids, playlists);
    }
  });
  if (choice) choice->SetSelection(0);
  return 1;
}

void XMLProcessPlaylistNode(xmlNode* first, wxChoice* choice, int wanted, std::vector<int>* ids,
                            std::vector<iTunesPlaylist>* playlists) {
  iTunesPlaylist playlist;
  bool folder = false;
  ForEachKey(first, [&](const wxString& key, xmlNode* value) {
    if (Is(key, "Name")) {
      playlist.name = TextOf(value);
    } else if (Is(key, "Playlist ID")) {
      playlist.playlistId = XMLGetNodeContentInt(value);
    } else if (Is(key, "Playlist Persistent ID")) {
      playlist.persistentId = TextOf(value);
    } else if (Is(key, "Visible")) {
      playlist.visible = XMLGetNodeContentBool(value);
    } else if (Is(key, "Master")) {
      // The key's presence is enough, its value is not read. This keeps the playlist out of the
      // list, where the dialog has its own entry for the whole library.
      playlist.visible = 0;
    } else if (Is(key, "Folder")) {
      folder = XMLGetNodeContentBool(value) != 0;
    } else if (Is(key, "Distinguished Kind")) {
      // Counts as smart too, but the distinguished mark keeps the suffix off its name below.
      playlist.distinguished = 1;
      playlist.smart = 1;
    } else if (Is(key, "Smart Info") || Is(key, "Smart Criteria")) {
      playlist.smart = 1;
    } else if (Is(key, "Playlist Items")) {
      // Keys are handled in file order, so the id is known here only if "Playlist ID" stands
      // before "Playlist Items". With wanted at -1 nothing is gathered.
      if (playlist.playlistId == wanted && wanted > 0 && ids &&
          XMLGetNodeType(value) == kPlistNodeArray)
        AddPlaylistItems(value->children, *ids);
    }
  });
  // Comes after the items were gathered, so a hidden playlist or a folder is not listed, yet its
  // tracks are still collected when its id is wanted.
  if (!playlist.visible || playlist.name.empty() || folder) return;
  // A user's smart list "Recent" is listed as "Recent (smart list)".
  if (playlist.smart && !playlist.distinguished) playlist.name += kSmartListSuffix;
  if (choice)
    choice->Append(playlist.name, reinterpret_cast<void*>(intptr_t{playlist.playlistId}));
  if (playlists) playlists->push_back(playlist);
}

void AddPlaylistItems(xmlNode* first, std::vector<int>& ids) {
  for (xmlNode* item = first; item; item = item->next) {
    if (XMLGetNodeType(item) != kPlistNodeDict) continue;
    for (xmlNode* n = item->children; n; n = n->next) {
      // The key's name is not looked at: every integer directly inside an item's dict is taken as
      // a track id. Repeats are kept here.
      if (XMLGetNodeType(n) == kPlistNodeInteger) ids.push_back(XMLGetNodeContentInt(n));
    }
  }
}

int iTunesAddListToPlaylist(CQZPlaylist* view, std::vector<int>* ids, int mode) {
  const wxString& path = LibraryPath();
  LibraryDocument library(path, "parseITunesXML - ");
  if (!library.dict()) {
    ReportNotLoaded(path);
    return 0;
  }
  // Either condition alone selects the whole library; a null ids does so even with a playlist's id
  // as mode.
  const bool everyTrack = mode < 1 || !ids;
  std::set<int> wanted;
  // The set drops repeats: ids 7, 12, 7 become 7 and 12, so a track that is in the playlist twice
  // is added once.
  if (!everyTrack) wanted.insert(ids->begin(), ids->end());
  // A playlist's tracks are gathered over the whole "Tracks" dict and added by id, so the
  // order of the dict's entries neither drops nor repeats one.
  std::map<int, std::vector<wxString>> found;
  ForEachKey(library.dict()->children, [&](const wxString& key, xmlNode* value) {
    if (!Is(key, "Tracks") || XMLGetNodeType(value) != kPlistNodeDict) return;
    for (xmlNode* n = value->children; n; n = n->next) {
      if (XMLGetNodeType(n) != kPlistNodeDict) continue;
      wxString columns[kColumnCount];
      int trackId = -1;
      XMLProcessTrackNode(n->children, columns, trackId);
      // A track without an id comes back as -1 and is passed over here unless -1 is among the
      // wanted ids.
      if (!everyTrack && (!wanted.count(trackId) || found.count(trackId))) continue;
      if (!view || !Accepted(columns)) continue;
      if (everyTrack) {
        // The whole library goes straight into the view in file order, with no copy of the columns
        // kept.
        AddTrack(view, columns);
      } else {
        found[trackId].assign(columns, columns + kColumnCount);
      }
    }
  });
  // Adds in ascending track id, the map's order. With a null view nothing was stored above, so the
  // loop does not run.
  for (auto& [trackId, columns] : found) AddTrack(view, columns.data());
  return 1;
}

void XMLProcessTrackNode(xmlNode* first, wxString* columns, int& trackId) {
  // Id and columns are reset first, so a key absent from this track leaves -1 or an empty column
  // and not an earlier track's value.
  trackId = -1;
  for (int i = 0; i < kColumnCount; ++i) columns[i].clear();
  ForEachKey(first, [&](const wxString& key, xmlNode* value) {
    const int type = XMLGetNodeType(value);
    // Other value types, such as dates and booleans, are dropped before their text is read.
    if (type != kPlistNodeInteger && type != kPlistNodeString) return;
    const wxString text = TextOf(value);
    if (Is(key, "Track ID")) {
      trackId = XMLGetNodeContentInt(value);
    } else if (Is(key, "Name")) {
      columns[kColumnTitle] = text;
    } else if (Is(key, "Artist")) {
      columns[kColumnArtist] = text;
    } else if (Is(key, "Genre")) {
      columns[kColumnGenre] = text;
    } else if (Is(key, "Comments")) {
      columns[kColumnComment] = text;
      RemoveHexaNumbersFromString(columns[kColumnComment]);
    } else if (Is(key, "Location")) {
      // The library stores the location as a URL, while the view and the file type test need a
      // local path. Without this key the file name stays empty.
      ConvertURLToLocalFile(text, columns[kColumnFileName]);
    } else if (Is(key, "Album")) {
      columns[kColumnAlbum] = text;
    } else if (Is(key, "Track Number")) {
      columns[kColumnTrack] = text;
    } else if (Is(key, "Year")) {
      columns[kColumnYear] = text;
    } else if (Is(key, "BPM")) {
      columns[kColumnBpm] = text;
    }
  });
}

void iTunesResetCache() {
  // Path and playlists go together, because the list was read from that path; the next use looks
  // up both again.
  iTunesXMLFilename.clear();
  iTunesPlaylists.clear();
}
