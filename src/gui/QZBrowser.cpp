// The browser's model: the tree of music sources, the table of lists it owns, the
// favourites, and the state files "lists.twx" and "favs.twx" (main thread).
#include <sys/stat.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/QZDiskUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "common/QZXmlUtils.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSkinAttributes.h"
#include "gui/QZiTunes.h"

namespace {

// Counts the default-named playlists of this run; never saved.
int listNameDefaultNumber = 0;

// Volume kinds from here up are optical media (CD, DVD, audio CD).
constexpr int kOpticalKindFloor = 200;

constexpr char kAllowedFileChars[] =
    "-_.() abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kMaxFileNameBytes = 255;
constexpr char kListExtension[] = ".twl";
// The most bytes of a list's name its file name keeps, the extension beside them.
constexpr size_t kListFileNameBytes = kMaxFileNameBytes - (sizeof(kListExtension) - 1);
constexpr int kStoredColumns = 12;
// A stored column width below this keeps the list's own width.
constexpr int kMinStoredColumnWidth = 11;

enum : int {
  kListTypeUser = 0,
  kListTypeDatabase = 1,
  kListTypeFolderView = 2,
  kListTypeHistory = 3,
  kListTypeAutoMix = 4,
};

wxString Text(const char* id) { return GetTextByName(id); }

wxString WithSlash(const wxString& folder) {
  return folder.EndsWith("/") ? folder : folder + "/";
}

std::string Utf8(const wxString& text) {
  const wxScopedCharBuffer bytes = text.utf8_str();
  return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

// The longest start of text, in whole characters, of at most bytes bytes of UTF-8.
wxString StartWithinBytes(const wxString& text, size_t bytes) {
  wxString start;
  size_t used = 0;
  for (const wxUniChar c : text) {
    used += Utf8(wxString(c)).size();
    if (used > bytes) break;
    start += c;
  }
  return start;
}

bool IsFolderLike(int type) { return type >= 100 && type <= 199; }

bool Expands(int type) {
  switch (type) {
    case kNodeExplorer:
    case kNodeFavorites:
    case kNodeVolume:
    case kNodeOpticalVolume:
    case kNodeFolderWithSubfolders:
    case kNodeFavoriteWithSubfolders:
    case kNodeLists:
    case kNodeITunes:
      return true;
    default:
      return false;
  }
}

bool ShowsList(int type) {
  return type == kNodeDatabase || type == kNodeHistory || type == kNodePlaylist ||
         type == kNodeAutoMix || type == kNodeITunesPlaylist;
}

TBrowserLine FixedLine(const wxString& caption, int type) {
  TBrowserLine line;
  line.caption = caption;
  line.type = type;
  line.expanded = 1;
  line.populated = 1;
  return line;
}

// The subfolders of folder, without hidden ones, in name order.
bool ListSubfolders(const wxString& folder, std::vector<wxString>& names) {
  wxDir dir;
  {
    wxLogNull quiet;
    if (!wxDir::Exists(folder) || !dir.Open(folder)) return false;
  }
  wxString name;
  for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more;
       more = dir.GetNext(&name)) {
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return true;
}

bool HasSubfolder(const wxString& folder) {
  wxDir dir;
  wxLogNull quiet;
  if (!wxDir::Exists(folder) || !dir.Open(folder)) return false;
  return dir.HasSubDirs();
}

void WriteAttribute(std::ostream& out, const char* name, const std::string& value) {
  out << ' ' << name << "=\"" << value << '"';
}

void WriteAttribute(std::ostream& out, const char* name, int value) {
  WriteAttribute(out, name, std::to_string(value));
}

// The name of a list's file (without ".twl") in a folder that keeps names so: its file-name
// form, cut to what the folder keeps beside the extension (every byte is ASCII).
wxString ListFileName(const wxString& name, const QZFolderNames& folder) {
  const size_t kept = folder.NameMax() - (sizeof(kListExtension) - 1);
  return getValidFilenameFromString(name).Left(kept);
}

// The name a list file says its list has; empty when it says none or is not a list file.
wxString ListNameIn(const std::string& path) {
  bool damaged = false;
  xmlDoc* doc = readXMLFileUpToDamage(path.c_str(), &damaged);
  xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  wxString name;
  if (root && xmlStrcmp(root->name, BAD_CAST "list") == 0) {
    name = decodeStrNode2(root, "name", nullptr);
  }
  closeXMLFile(doc);
  return name;
}

// The file names (without ".twl") of the list files in the folder that this program could
// have written: names that are their own file-name form.
std::set<wxString, QZFolderNames> ListFileNamesIn(const std::string& folder,
                                                  const QZFolderNames& order) {
  std::set<wxString, QZFolderNames> names(order);
  std::vector<TQZFolderEntry> entries;
  if (!ListFolderEntries(folder, entries)) return names;
  const std::string extension = kListExtension;
  for (const TQZFolderEntry& entry : entries) {
    if (entry.folder || entry.name.size() <= extension.size() ||
        entry.name.compare(entry.name.size() - extension.size(), extension.size(), extension) !=
            0) {
      continue;
    }
    const wxString stem =
        wxString::FromUTF8(entry.name.substr(0, entry.name.size() - extension.size()).c_str());
    if (!stem.empty() && ListFileName(stem, order) == stem) names.insert(stem);
  }
  return names;
}

}  // namespace

wxString getValidFilenameFromString(const wxString& text) {
  std::string bytes = Utf8(text);
  for (char& c : bytes) {
    if (c == 0 || !std::strchr(kAllowedFileChars, c)) c = '_';
  }
  // Every byte is ASCII now, so any cut is at a character boundary.
  if (bytes.size() > kListFileNameBytes) bytes.resize(kListFileNameBytes);
  return wxString::FromUTF8(bytes.c_str());
}

// ---- Construction ---------------------------------------------------------------------------

CQZBrowser::CQZBrowser(wxWindow* parent, int actionId, int deck, CQZPlaylist* main,
                       CQZPlaylist* second)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, wxWANTS_CHARS, -1),
      mainView(main),
      secondView(second) {
  homeFolder = wxGetHomeDir();
  while (homeFolder.length() > 1 && homeFolder.EndsWith("/")) homeFolder.RemoveLast();
  tree.userData = this;
  BuildMenus();
  InitialSystemScan();
  InstallDropTarget();
  browserInstance = this;
}

CQZBrowser::~CQZBrowser() {
  // The views are the browser's siblings on their page: the toolkit may have destroyed
  // them first.
  for (CQZPlaylist* view : {mainView, secondView}) {
    if (IsLivePlaylistView(view)) view->ChangeCurrentList(nullptr, 0);
  }
  for (TBrowserList& slot : lists) {
    delete slot.list;
    slot.list = nullptr;
  }
  if (browserInstance == this) browserInstance = nullptr;
  for (wxMenu* menu : menus_) delete menu;
}

void CQZBrowser::InitialSystemScan() {
  cursorRow = hoverRow = -1;
  rootNode = tree.AddNode(FixedLine(Text("txt_globalbrowser"), kNodeRoot), -1);
  TBrowserLine database = FixedLine(Text("txt_database"), kNodeDatabase);
  databaseSlot = AddNewList(database.caption, 1, rootNode, &database, &databaseNode);
  // A song is in the Database once: adding its folder again brings in only what is new.
  if (databaseSlot >= 0) lists[databaseSlot].list->SetHoldsEachFileOnce(true);
  listsNode = tree.AddNode(FixedLine(Text("txt_lists"), kNodeLists), rootNode);
  AddITunesNodes();
  favoritesNode = tree.AddNode(FixedLine(Text("txt_favorites"), kNodeFavorites), rootNode);
  TBrowserLine explorer = FixedLine(Text("txt_explorer"), kNodeExplorer);
  folderViewSlot = AddNewList(explorer.caption, 0, -1, nullptr, nullptr);
  explorer.listSlot = folderViewSlot;
  explorerNode = tree.AddNode(explorer, rootNode);
  if (folderViewSlot >= 0) lists[folderViewSlot].node = explorerNode;
  TBrowserLine autoMix = FixedLine(Text("txt_automixplaylist"), kNodeAutoMix);
  autoMixSlot = AddNewList(autoMix.caption, 1, listsNode, &autoMix, &autoMixNode);
  TBrowserLine history = FixedLine(Text("txt_history"), kNodeHistory);
  historySlot = AddNewList(history.caption, 1, listsNode, &history, &historyNode);
  RescanDisks();
}

void CQZBrowser::AddITunesNodes() {
  if (!iTunesIsInstalled()) return;
  iTunesScanLists();
  const int count = iTunesGetTotalLists();
  if (count <= 0) return;
  iTunesNode = tree.AddNode(FixedLine("iTunes", kNodeITunes), rootNode);
  for (int i = 0; i < count; ++i) {
    TBrowserLine playlist;
    iTunesGetListDetails(i, &playlist.caption, nullptr);
    playlist.type = kNodeITunesPlaylist;
    const int slot = AddNewList(playlist.caption, 0, iTunesNode, &playlist, nullptr);
    if (slot < 0) return;
    lists[slot].iTunesIndex = i;
    lists[slot].iTunesLoaded = 0;
  }
}

void CQZBrowser::RescanDisks() {
  cursorRow = hoverRow = -1;
  tree.DeleteNodeChildrenOnly(explorerNode);
  TBrowserLine desktop;
  desktop.caption = Text("txt_desktop");
  desktop.path = homeFolder + "/" + desktop.caption;
  desktop.type = kNodeFolderWithSubfolders;
  tree.AddNode(desktop, explorerNode);
  TBrowserLine home;
  home.caption = Text("txt_homefolder");
  home.path = homeFolder;
  home.type = kNodeFolderWithSubfolders;
  tree.AddNode(home, explorerNode);
  AddVolumeNodes();
  cursorRow = 1;
  if (mainView && databaseSlot >= 0) mainView->ChangeCurrentList(lists[databaseSlot].list, 0);
  if (secondView && autoMixSlot >= 0) secondView->ChangeCurrentList(lists[autoMixSlot].list, 0);
  RebuildDisplayedRows();
  Redraw();
}

void CQZBrowser::AddVolumeNodes() {
  const int count = RescanAndGetTotalVolumes();
  for (int i = 0; i < count; ++i) {
    TBrowserLine volume;
    int kind = -1;
    GetVolume(i, volume.caption, volume.path, kind);
    if (kind == -1) continue;
    volume.type = kind >= kOpticalKindFloor ? kNodeOpticalVolume : kNodeVolume;
    tree.AddNode(volume, explorerNode);
  }
}

// ---- Flat table and displayed rows ----------------------------------------------------------

void CQZBrowser::NodeCallback(const TBrowserLine& line, int id, int depth, void* browser) {
  if (browser) static_cast<CQZBrowser*>(browser)->BrowserLineCallback(line, id, depth);
}

void CQZBrowser::BrowserLineCallback(const TBrowserLine& line, int id, int depth) {
  // Nodes past the table are neither listed nor shown.
  if (static_cast<int>(flat.size()) >= kMaxFlatEntries) return;
  flat.push_back(TFlatEntry{id, depth, line});
}

void CQZBrowser::RebuildDisplayedRows() {
  flat.clear();
  tree.EnumerateNodesRecursive(tree.Root(), NodeCallback, 0);
  displayed.clear();
  int limit = 1000;
  const bool measure = GetCanvas() && listFont_.IsOk();
  if (measure) canvasDC_.SetFont(listFont_);
  for (int i = 0; i < static_cast<int>(flat.size()); ++i) {
    TFlatEntry& entry = flat[i];
    if (entry.depth > limit) continue;
    displayed.push_back(i);
    if (measure) {
      int w = 0, h = 0;
      GetTextExtentGDIplusOnWin(&canvasDC_, nullptr, nullptr, entry.line.caption, &w, &h);
      entry.line.textWidth = w;
      entry.line.textHeight = h;
    }
    limit = entry.line.expanded ? 1000 : entry.depth;
  }
}

int CQZBrowser::FlatIndexOfNode(int id) const {
  for (int i = 0; i < static_cast<int>(flat.size()); ++i) {
    if (flat[i].id == id) return i;
  }
  return -1;
}

int CQZBrowser::FlatIndexOfNodeOrCursor(int id) const {
  if (id != -1) return FlatIndexOfNode(id);
  if (cursorRow < 0 || cursorRow >= static_cast<int>(displayed.size())) return -1;
  return displayed[cursorRow];
}

int CQZBrowser::DisplayedRowOfNode(int id) const {
  for (int row = 0; row < static_cast<int>(displayed.size()); ++row) {
    if (flat[displayed[row]].id == id) return row;
  }
  return -1;
}

// ---- Expanding and selecting ----------------------------------------------------------------

void CQZBrowser::ExpandNode(int id) {
  RebuildDisplayedRows();
  const int index = FlatIndexOfNodeOrCursor(id);
  if (index < 0) return;
  const int nodeId = flat[index].id;
  TBrowserLine line = flat[index].line;
  if (!Expands(line.type)) return;
  if (!line.expanded) {
    if (!line.populated) {
      std::vector<wxString> names;
      if (!ListSubfolders(line.path, names)) return;
      const wxString base = line.path.EndsWith("/") ? line.path : line.path + "/";
      for (const wxString& name : names) {
        TBrowserLine child;
        child.caption = name;
        child.path = base + name;
        child.type = HasSubfolder(child.path) ? kNodeFolderWithSubfolders : kNodeFolder;
        tree.AddNode(child, nodeId);
      }
      line.populated = 1;
    }
    line.expanded = 1;
  } else {
    line.expanded = 0;
    if (line.type == kNodeOpticalVolume) {
      tree.DeleteNodeChildrenOnly(nodeId);
      line.populated = 0;
    }
  }
  tree.SetNode(nodeId, line);
  RebuildDisplayedRows();
  Redraw();
}

void CQZBrowser::ExpandAllParentNodesInPathToNode(int id) {
  RebuildDisplayedRows();
  const int index = FlatIndexOfNode(id);
  if (index < 0) return;
  int position = index;
  for (int depth = flat[index].depth - 1; depth >= 0; --depth) {
    int ancestor = -1;
    for (int i = position - 1; i >= 0; --i) {
      if (flat[i].depth == depth) {
        ancestor = i;
        break;
      }
    }
    if (ancestor < 0) return;
    position = ancestor;
    if (!flat[ancestor].line.expanded) {
      const int ancestorId = flat[ancestor].id;
      ExpandNode(ancestorId);
      position = FlatIndexOfNode(ancestorId);
    }
  }
}

void CQZBrowser::SelectNode(int id) {
  RebuildDisplayedRows();
  int row = DisplayedRowOfNode(id);
  if (row < 0) {
    ExpandAllParentNodesInPathToNode(id);
    RebuildDisplayedRows();
    row = DisplayedRowOfNode(id);
  }
  if (row < 0) return;
  cursorRow = row;
  MakeDisplayedLineVisible(row);
  const TBrowserLine line = flat[displayed[row]].line;
  if (ShowsList(line.type) && line.listSlot >= 0 && lists[line.listSlot].list && mainView) {
    TBrowserList& slot = lists[line.listSlot];
    mainView->ChangeCurrentList(slot.list, 0);
    if (line.type == kNodeITunesPlaylist && !slot.iTunesLoaded) {
      slot.iTunesLoaded = 1;
      iTunesGetList(slot.iTunesIndex, mainView);
    }
  } else if (IsFolderLike(line.type) && folderViewSlot >= 0 && lists[folderViewSlot].list) {
    CQZAbstractList* folderView = lists[folderViewSlot].list;
    folderView->Clear();
    folderView->AddDir(line.path, 0, 0);
    if (mainView) mainView->ChangeCurrentList(folderView, 1);
  }
  Redraw();
}

void CQZBrowser::MoveCursorUp() {
  RebuildDisplayedRows();
  if (displayed.empty()) return;
  cursorRow = std::clamp(cursorRow - 1, 0, static_cast<int>(displayed.size()) - 1);
  SelectNode(flat[displayed[cursorRow]].id);
}

void CQZBrowser::MoveCursorDown() {
  RebuildDisplayedRows();
  if (displayed.empty()) return;
  cursorRow = std::clamp(cursorRow + 1, 0, static_cast<int>(displayed.size()) - 1);
  SelectNode(flat[displayed[cursorRow]].id);
}

// ---- Lists ----------------------------------------------------------------------------------

int CQZBrowser::AddNewList(const wxString& name, int persistent, int parent, TBrowserLine* line,
                           int* nodeId) {
  if (nodeId) *nodeId = -1;
  int slot = -1;
  for (int i = 0; i < kListSlots; ++i) {
    if (!lists[i].list) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    showMessageDialog("no empty space found", "");
    return -1;
  }
  TBrowserList& entry = lists[slot];
  entry.list = new CQZAbstractList();
  entry.list->name = name;
  entry.persistent = persistent;
  entry.node = -1;
  if (parent >= 0 && line) {
    line->listSlot = slot;
    entry.node = tree.AddNode(*line, parent);
    if (nodeId) *nodeId = entry.node;
  }
  entry.iTunesIndex = -1;
  entry.iTunesLoaded = 0;
  listFiles_[slot] = QZStore();
  return slot;
}

int CQZBrowser::TypeOfSlot(int slot) const {
  if (slot == databaseSlot) return kListTypeDatabase;
  if (slot == folderViewSlot) return kListTypeFolderView;
  if (slot == historySlot) return kListTypeHistory;
  if (slot == autoMixSlot) return kListTypeAutoMix;
  return kListTypeUser;
}

wxString CQZBrowser::FileNameReadBy(int slot) const {
  if (slot < 0 || TypeOfSlot(slot) != kListTypeUser) return wxString();
  const QZStore& store = listFiles_[slot];
  if (store.GetState() != QZStore::State::Read) return wxString();
  const std::string file = std::filesystem::path(store.Path()).filename().string();
  const std::string extension = kListExtension;
  if (file.size() <= extension.size()) return wxString();
  return wxString::FromUTF8(file.substr(0, file.size() - extension.size()).c_str());
}

bool CQZBrowser::FileNameTaken(const wxString& fileName, int exceptSlot) const {
  // A file no list holds keeps songs that a new list would write over; the list that read
  // it may take its name back.
  if (filesNoListHolds_.count(fileName) &&
      !playlistNames_.Same(FileNameReadBy(exceptSlot), fileName)) {
    return true;
  }
  for (int i = 0; i < kListSlots; ++i) {
    if (i == exceptSlot || !lists[i].list || TypeOfSlot(i) != kListTypeUser) continue;
    if (lists[i].node < 0 || lists[i].iTunesIndex >= 0) continue;
    if (playlistNames_.Same(ListFileName(lists[i].list->name, playlistNames_), fileName)) {
      return true;
    }
  }
  return false;
}

wxString CQZBrowser::UniqueListName(const wxString& name, int exceptSlot) const {
  if (!FileNameTaken(ListFileName(name, playlistNames_), exceptSlot)) return name;
  // The file name keeps only the start of a long name: the number must lie within that
  // start, or every number would give the same file name again. The name gives up its end
  // where it and the number do not fit, so each number gives a file name of its own, and
  // of the file names taken (the lists, the files not read) there are only so many.
  for (int n = 2;; ++n) {
    const wxString number = wxString::Format(" (%d)", n);
    const size_t kept = playlistNames_.NameMax() - (sizeof(kListExtension) - 1);
    const size_t start = kept > number.length() ? kept - number.length() : 0;
    const wxString unique = StartWithinBytes(name, start) + number;
    if (!FileNameTaken(ListFileName(unique, playlistNames_), exceptSlot)) return unique;
  }
}

int CQZBrowser::AddList(const wxString& requested, int* nodeId) {
  wxString name = requested;
  if (name.empty()) {
    const wxString proposal = Text("txt_newplaylist_default_name");
    name = wxGetTextFromUser2(Text("txt_list_name"), Text("txt_enter_new_playlist_name"),
                              proposal, GetParent(), -1, -1, true);
    if (name == proposal) {
      ++listNameDefaultNumber;
      name = wxString::Format("%s%d", proposal, listNameDefaultNumber);
    }
    if (name.empty()) {
      if (nodeId) *nodeId = -1;
      return -1;
    }
  }
  name = UniqueListName(name, -1);
  TBrowserLine line;
  line.caption = name;
  line.type = kNodePlaylist;
  line.populated = 1;
  const int slot = AddNewList(name, 1, listsNode, &line, nodeId);
  RebuildDisplayedRows();
  const int listsIndex = FlatIndexOfNode(listsNode);
  if (listsIndex >= 0 && !flat[listsIndex].line.expanded) ExpandNode(listsNode);
  cursorRow = hoverRow = -1;
  Redraw();
  return slot;
}

void CQZBrowser::RenameList(int id, const wxString& requested) {
  RebuildDisplayedRows();
  const int index = FlatIndexOfNodeOrCursor(id);
  if (index < 0 || flat[index].line.type != kNodePlaylist) return;
  TBrowserLine line = flat[index].line;
  wxString name = requested;
  if (name.empty()) {
    name = wxGetTextFromUser2(Text("txt_edit_list_name"), Text("txt_enter_new_playlist_name"),
                              line.caption, GetParent(), -1, -1, true);
    if (name.empty()) return;
  }
  const int slot = line.listSlot;
  name = UniqueListName(name, slot);
  // The file the list read stays on the disk under its old name, with its songs: no other
  // list takes it. A name of that same file keeps it the list's own.
  const wxString read = FileNameReadBy(slot);
  if (!read.empty()) {
    if (playlistNames_.Same(ListFileName(name, playlistNames_), read)) {
      filesNoListHolds_.erase(read);
    } else {
      filesNoListHolds_.insert(read);
    }
  }
  line.caption = name;
  if (slot >= 0 && lists[slot].list) lists[slot].list->name = name;
  tree.SetNode(flat[index].id, line);
  RebuildDisplayedRows();
  Redraw();
}

void CQZBrowser::DeleteList(int id, int confirm) {
  RebuildDisplayedRows();
  const int index = FlatIndexOfNodeOrCursor(id);
  if (index < 0 || flat[index].line.type != kNodePlaylist) return;
  if (confirm && !showConfirmationDialog(Text("txt_confirm_delete_list"), "")) return;
  if (mainView && databaseSlot >= 0) mainView->ChangeCurrentList(lists[databaseSlot].list, 0);
  const int slot = flat[index].line.listSlot;
  if (slot >= 0) {
    // The list's file stays on the disk with its songs: no other list takes it.
    const wxString read = FileNameReadBy(slot);
    if (!read.empty()) filesNoListHolds_.insert(read);
    for (CQZPlaylist* view : {mainView, secondView}) {
      if (view && view->GetCurrentList() == lists[slot].list) view->ChangeCurrentList(nullptr, 0);
    }
    delete lists[slot].list;
    lists[slot] = TBrowserList();
    listFiles_[slot] = QZStore();
  }
  tree.DeleteNodeAndChildren(flat[index].id);
  cursorRow = 1;
  hoverRow = -1;
  RebuildDisplayedRows();
  Redraw();
}

void CQZBrowser::DeleteCurrentSelectedList() {
  RebuildDisplayedRows();
  if (cursorRow < 0 || cursorRow >= static_cast<int>(displayed.size())) return;
  const TFlatEntry& entry = flat[displayed[cursorRow]];
  if (entry.line.type == kNodePlaylist) DeleteList(entry.id, 1);
}

// ---- Favourites -----------------------------------------------------------------------------

void CQZBrowser::AddFavorite(const wxString& name, const wxString& path, int type, int,
                             int quiet) {
  for (TFavorite& favorite : favorites) {
    if (favorite.used) continue;
    TBrowserLine line;
    line.caption = name;
    line.path = path;
    line.type = type;
    tree.AddNode(line, favoritesNode);
    favorite = TFavorite{true, name, path, type};
    if (!quiet) {
      RebuildDisplayedRows();
      Redraw();
    }
    return;
  }
}

void CQZBrowser::RemoveFavorite(const wxString& path, int id, int) {
  tree.DeleteNodeAndChildren(id);
  cursorRow = hoverRow = -1;
  for (TFavorite& favorite : favorites) {
    if (favorite.used && favorite.path == path) {
      favorite = TFavorite();
      break;
    }
  }
  RebuildDisplayedRows();
  Redraw();
}

// ---- Updates from the decks and the analysis -----------------------------------------------

void CQZBrowser::RedrawViews() {
  for (CQZPlaylist* view : {mainView, secondView}) {
    if (!view) continue;
    view->UpdateCanvas();
    view->Refresh(false);
  }
}

void CQZBrowser::UpdateAllLists(wxString name, wxString path, float bpm, int duration, int played,
                                const char* key) {
  char keyText[8] = {};
  if (key) {
    // At most 7 bytes, cut at a character boundary.
    size_t n = std::min<size_t>(std::strlen(key), sizeof(keyText) - 1);
    while (n > 0 && key[n] != 0 && (static_cast<unsigned char>(key[n]) & 0xC0) == 0x80) --n;
    std::memcpy(keyText, key, n);
  }
  for (TBrowserList& slot : lists) {
    if (slot.list) slot.list->UpdateList(name, bpm, duration, played, keyText);
  }
  if (played == 1 && duration == -1 && historySlot >= 0 && lists[historySlot].list) {
    lists[historySlot].list->AddFile(path, 1);
  }
  RedrawViews();
}

void CQZBrowser::UpdateTimerCallback() {
  int moved = 0;
  for (TBrowserList& slot : lists) {
    if (slot.list && slot.list->UpdateTimerCallback()) moved = 1;
  }
  if (moved) RedrawViews();
}

void CQZBrowser::AdjustFont(int value, int relative) {
  fontAdjust = relative ? fontAdjust + value : value;
  if (value == 0) fontAdjust = 0;
  fontAdjust = std::clamp(fontAdjust, 0, 10);
  // The scrollers keep their sizes; metrics and fonts follow the adjustment.
  if (placed_) MakeFonts();
  Redraw();
}

// ---- State files ----------------------------------------------------------------------------

wxString CQZBrowser::ListFilePath(const wxString& folder, int slot) const {
  const wxString name = ListFileName(lists[slot].list->name, playlistNames_);
  const char* sub = TypeOfSlot(slot) == kListTypeUser ? "Playlists" : "Database";
  return WithSlash(folder) + sub + "/" + name + kListExtension;
}

bool CQZBrowser::FileOfAnotherList(const wxString& folder, const wxString& path, int slot) const {
  const std::filesystem::path file = std::filesystem::path(Utf8(path)).lexically_normal();
  for (int i = 0; i < kListSlots; ++i) {
    if (i == slot || !lists[i].list || !lists[i].persistent) continue;
    if (std::filesystem::path(Utf8(ListFilePath(folder, i))).lexically_normal() == file) {
      return true;
    }
  }
  return false;
}

// Fills the list of slot from its file. A file that is there and does not read whole (or
// a folder in its place) is kept aside and the user is told: the list starts with the
// songs read before the damage, and what it gets is saved at exit instead of being lost
// with every close. One that cannot be moved is never written over.
void CQZBrowser::LoadListFile(const wxString& folder, int slot) {
  CQZAbstractList* list = lists[slot].list;
  const wxString file = ListFilePath(folder, slot);
  const std::string bytes = Utf8(file);
  const bool playlist = TypeOfSlot(slot) == kListTypeUser;
  const wxString fileName = ListFileName(list->name, playlistNames_);
  if (playlist) filesNoListHolds_.erase(fileName);
  QZStore& store = listFiles_[slot];
  store.SetKnownAs(Utf8(list->name));
  if (store.Open(bytes)) {
    const bool read = list->LoadListContents(file, 1) == 1;
    if (read && !list->LastFileWasDamaged()) {
      store.MarkRead();
      return;
    }
    store.MarkDamaged(read ? list->GetCount() : -1);
  }
  if (playlist && !store.MayWrite()) filesNoListHolds_.insert(fileName);
}

bool CQZBrowser::IsOwnFileOf(const wxString& folder, int slot, const std::string& file) const {
  const std::filesystem::path own(Utf8(ListFilePath(folder, slot)));
  const std::filesystem::path other(file);
  // The same file however it was named: through a link, or in another case on a stick.
  if (SameFile(own.string(), other.string())) return true;
  // A file not written yet has no identity to compare: its folder and its name as that
  // folder compares names tell.
  if (!SameFile(own.parent_path().string(), other.parent_path().string())) return false;
  const QZFolderNames names =
      TypeOfSlot(slot) == kListTypeUser ? playlistNames_ : QZFolderNames();
  return names.Same(wxString::FromUTF8(own.filename().string().c_str()),
                    wxString::FromUTF8(other.filename().string().c_str()));
}

const CQZAbstractList* CQZBrowser::OtherListOfFile(const wxString& folder, const wxString& file,
                                                   const CQZAbstractList* except) const {
  const std::string path = Utf8(file);
  for (int slot = 0; slot < kListSlots; ++slot) {
    const CQZAbstractList* list = lists[slot].list;
    if (!list || list == except || !lists[slot].persistent) continue;
    if (IsOwnFileOf(folder, slot, path)) return list;
  }
  return nullptr;
}

void CQZBrowser::TakeFileTheDjSaved(const wxString& folder, const wxString& file,
                                    const CQZAbstractList* list) {
  const std::string saved = Utf8(file);
  bool changed = false;
  bool held = false;
  for (int slot = 0; slot < kListSlots; ++slot) {
    if (!lists[slot].list || !lists[slot].persistent) continue;
    if (!IsOwnFileOf(folder, slot, saved)) continue;
    held = true;
    if (lists[slot].list == list) {
      QZStore& store = listFiles_[slot];
      if (store.Open(Utf8(ListFilePath(folder, slot)))) store.MarkRead();
    } else {
      LoadListFile(folder, slot);
      changed = true;
    }
  }
  if (changed) RedrawViews();
  if (held) return;
  // The songs the DJ saved there are theirs to keep: a list made or renamed later that took
  // the name would find a file it never read and could not write at the close, and the next
  // start would show the saved songs under its name.
  const std::filesystem::path path(saved);
  const std::string extension = kListExtension;
  const std::string name = path.filename().string();
  std::error_code error;
  if (name.size() <= extension.size() ||
      name.compare(name.size() - extension.size(), extension.size(), extension) != 0 ||
      !std::filesystem::equivalent(path.parent_path(), Utf8(WithSlash(folder) + "Playlists"),
                                   error)) {
    return;
  }
  const wxString stem =
      wxString::FromUTF8(name.substr(0, name.size() - extension.size()).c_str());
  if (!stem.empty() && ListFileName(stem, playlistNames_) == stem) filesNoListHolds_.insert(stem);
}

void CQZBrowser::LoadPlaylistFilesOfFolder(const wxString& folder) {
  const auto names = filesNoListHolds_;
  for (const wxString& fileName : names) {
    filesNoListHolds_.erase(fileName);
    // The file keeps the list's whole name, which its file name holds only the ASCII of, cut.
    // A file whose name is not that name's (renamed by hand) is named after its file, so that
    // the list reads and writes the file it came from.
    const std::string path =
        Utf8(WithSlash(folder) + "Playlists/" + fileName + kListExtension);
    const wxString kept = ListNameIn(path);
    const bool itsOwn =
        !kept.empty() && playlistNames_.Same(ListFileName(kept, playlistNames_), fileName);
    const int slot = AddList(itsOwn ? kept : fileName, nullptr);
    if (slot >= 0 && lists[slot].list) LoadListFile(folder, slot);
  }
}

int CQZBrowser::SaveAllFavorites(const wxString& folder) {
  const std::string target = Utf8(WithSlash(folder) + "Database/favs.twx");
  favoritesFile_.OpenForSave(target);
  const bool saved = favoritesFile_.Save([this](std::ostream& out) {
    out << "<favs version=\"100\">\n";
    for (const TFavorite& favorite : favorites) {
      if (!favorite.used) continue;
      out << "<fav";
      WriteAttribute(out, "name", EscapeStrForXML(favorite.name));
      WriteAttribute(out, "path", EscapeStrForXML(favorite.path));
      WriteAttribute(out, "type", favorite.type);
      out << " />\n";
    }
    out << "</favs>\n";
  });
  for (TFavorite& favorite : favorites) {
    if (favorite.used) favorite = TFavorite();
  }
  return saved ? 1 : 0;
}

void CQZBrowser::LoadAllFavorites(const wxString& folder) {
  const std::string path = Utf8(WithSlash(folder) + "Database/favs.twx");
  if (!favoritesFile_.Open(path)) return;
  bool damaged = false;
  xmlDoc* doc = readXMLFileUpToDamage(path.c_str(), &damaged);
  xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  const bool read = root && xmlStrcmp(root->name, BAD_CAST "favs") == 0;
  int recovered = 0;
  if (read) {
    for (xmlNode* node = root->children; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "fav") != 0) continue;
      AddFavorite(decodeStrNode2(node, "name", nullptr), decodeStrNode2(node, "path", nullptr),
                  decodeIntNode(node, "type", nullptr), 0, 1);
      ++recovered;
    }
  }
  closeXMLFile(doc);
  if (!read || damaged) {
    favoritesFile_.MarkDamaged(read ? recovered : -1);
  } else {
    favoritesFile_.MarkRead();
  }
  RebuildDisplayedRows();
  Redraw();
}

int CQZBrowser::SaveAllLists(const wxString& folder) {
  // Each file is its own store: one that fails keeps its old version, and the others are
  // still written.
  bool failed = !SaveAllFavorites(folder);
  const std::string target = Utf8(WithSlash(folder) + "Database/lists.twx");
  for (CQZPlaylist* view : {mainView, secondView}) {
    if (view) view->ChangeCurrentList(nullptr, 0);
  }
  indexFile_.OpenForSave(target);
  const bool indexSaved = indexFile_.Save([this](std::ostream& out) {
    out << "<lists version=\"100\">\n";
    for (int slot = 0; slot < kListSlots; ++slot) {
      CQZAbstractList* list = lists[slot].list;
      if (!list || !lists[slot].persistent) continue;
      out << "<list";
      WriteAttribute(out, "name", EscapeStrForXML(list->name));
      WriteAttribute(out, "type", TypeOfSlot(slot));
      WriteAttribute(out, "maincursor", list->GetMainCursor());
      WriteAttribute(out, "nextcursor", list->GetNextCursor());
      WriteAttribute(out, "columnsortblocked", list->sortingLocked);
      WriteAttribute(out, "columnresizeblocked", list->sizesLocked);
      WriteAttribute(out, "sortcolumn", list->GetSortColumn());
      WriteAttribute(out, "sortascending", list->GetSortDirection());
      WriteAttribute(out, "sliderposhoriz", list->viewState[0]);
      WriteAttribute(out, "dataoffsethoriz", list->viewState[1]);
      WriteAttribute(out, "sliderposvert", list->viewState[2]);
      WriteAttribute(out, "dataoffsetvert", list->viewState[3]);
      for (int c = 0; c < kStoredColumns; ++c) {
        WriteAttribute(out, ("columnwidth" + std::to_string(c)).c_str(), list->columns[c].width);
        WriteAttribute(out, ("columnvisible" + std::to_string(c)).c_str(),
                       list->columns[c].visible);
      }
      out << " />\n";
    }
    out << "</lists>\n";
  });
  if (!indexSaved) failed = true;
  for (int slot = 0; slot < kListSlots; ++slot) {
    CQZAbstractList* list = lists[slot].list;
    if (!list || !lists[slot].persistent) continue;
    // A list renamed or made in this run has a file of its own to look at first.
    QZStore& store = listFiles_[slot];
    const std::string path = Utf8(ListFilePath(folder, slot));
    store.SetKnownAs(Utf8(list->name));
    store.OpenForSave(path);
    if (!keepHistory && slot == historySlot) list->Clear();
    if (!list->SaveListContents(store, 0)) failed = true;
  }
  return failed ? 0 : 1;
}

void CQZBrowser::LoadAllLists(const wxString& folder) {
  LoadAllFavorites(folder);
  auto showFixedLists = [this] {
    if (mainView && databaseSlot >= 0) mainView->ChangeCurrentList(lists[databaseSlot].list, 0);
    if (secondView && autoMixSlot >= 0) secondView->ChangeCurrentList(lists[autoMixSlot].list, 0);
  };
  showFixedLists();
  const int fixedSlots[] = {databaseSlot, historySlot, autoMixSlot};
  // Fixed lists whose files are not read below keep those files: their stores look at
  // them afresh when they are saved.
  for (int slot : fixedSlots) {
    if (slot >= 0 && lists[slot].list) listFiles_[slot] = QZStore();
  }
  // A folder not made yet lies on the data folder's file system.
  const std::string playlists = Utf8(WithSlash(folder) + "Playlists/");
  std::error_code noFolder;
  playlistNames_ = QZFolderNames::Of(
      std::filesystem::is_directory(playlists, noFolder) ? playlists : Utf8(folder));
  filesNoListHolds_ = ListFileNamesIn(playlists, playlistNames_);
  const std::string path = Utf8(WithSlash(folder) + "Database/lists.twx");
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  if (indexFile_.Open(path)) {
    if (openXMLFile(path.c_str(), "lists", &doc, &root, 0)) {
      indexFile_.MarkRead();
    } else {
      indexFile_.MarkDamaged();
    }
  }
  for (CQZPlaylist* view : {mainView, secondView}) {
    if (view) view->ChangeCurrentList(nullptr, 0);
  }
  bool named[kListSlots] = {};
  for (xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "list") != 0) continue;
    const wxString name = decodeStrNode2(node, "name", nullptr);
    const int type = decodeIntNode(node, "type", nullptr);
    int slot = -1;
    switch (type) {
      case kListTypeUser:
        // The playlist about to read its file does not yield it to itself.
        filesNoListHolds_.erase(ListFileName(name, playlistNames_));
        slot = AddList(name, nullptr);
        break;
      case kListTypeDatabase:
        slot = databaseSlot;
        break;
      case kListTypeFolderView:
        slot = folderViewSlot;
        break;
      case kListTypeHistory:
        slot = historySlot;
        break;
      case kListTypeAutoMix:
        slot = autoMixSlot;
        break;
      default:
        break;
    }
    if (slot < 0 || !lists[slot].list) continue;
    CQZAbstractList* list = lists[slot].list;
    if (type != kListTypeUser) {
      // One file, one list: a name whose file another list has leaves this list its own.
      const wxString before = list->name;
      list->name = name;
      if (FileOfAnotherList(folder, ListFilePath(folder, slot), slot)) {
        list->name = before;
        continue;
      }
    }
    named[slot] = true;
    LoadListFile(folder, slot);
    list->SetMainCursor(decodeIntNode(node, "maincursor", nullptr));
    list->SetNextCursor(decodeIntNode(node, "nextcursor", nullptr));
    list->sortingLocked = decodeIntNode(node, "columnsortblocked", nullptr);
    list->sizesLocked = decodeIntNode(node, "columnresizeblocked", nullptr);
    const int sortColumn = decodeIntNode(node, "sortcolumn", nullptr);
    const int direction = decodeIntNode(node, "sortascending", nullptr);
    list->viewState[0] = decodeIntNode(node, "sliderposhoriz", nullptr);
    list->viewState[1] = decodeIntNode(node, "dataoffsethoriz", nullptr);
    list->viewState[2] = decodeIntNode(node, "sliderposvert", nullptr);
    list->viewState[3] = decodeIntNode(node, "dataoffsetvert", nullptr);
    for (int c = 0; c < kStoredColumns; ++c) {
      const int width = decodeIntNode(node, ("columnwidth" + std::to_string(c)).c_str(), nullptr);
      const int visible =
          decodeIntNode(node, ("columnvisible" + std::to_string(c)).c_str(), nullptr);
      if (width < kMinStoredColumnWidth) {
        list->columns[c].visible = 1;
      } else {
        list->columns[c].width = width;
        list->columns[c].visible = visible;
      }
    }
    if (sortColumn >= 0 && sortColumn < kListColumnSlots) {
      list->RestoreSortState(sortColumn, direction);
    } else {
      list->ClearSortState();
    }
  }
  closeXMLFile(doc);
  // Without a readable index the playlists are found by their files, and a fixed list the
  // index does not name still has its own file, named after its caption: neither is hidden
  // nor lost at exit.
  if (!root) LoadPlaylistFilesOfFolder(folder);
  for (int slot : fixedSlots) {
    if (slot >= 0 && lists[slot].list && !named[slot]) LoadListFile(folder, slot);
  }
  showFixedLists();
  cursorRow = 1;
  RebuildDisplayedRows();
  Redraw();
}
