// The found-skins table: the skins of the resources folder and of the user's Skins folder, and
// the default skin for the screen.

#include <wx/ctrlsub.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <vector>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZXmlUtils.h"
#include "platform/DisplayModes.h"

TQZFoundSkin cfg_found_skins[kQZMaxFoundSkins];
int cfg_total_skins = 0;

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  const std::string end(suffix);
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The scanner's picture: every ".xml" of the path becomes ".bmp"; without such a file every
// ".bmp" of that becomes ".png". Empty when neither exists.
wxString ScannedPicturePath(const wxString& skinPath) {
  wxString picture = skinPath;
  picture.Replace(".xml", ".bmp", true);
  if (wxFileName::FileExists(picture)) return picture;
  picture.Replace(".bmp", ".png", true);
  return wxFileName::FileExists(picture) ? picture : wxString();
}

// The root of a skin file, or null (doc null too) when it is none. A quiet read prints
// nothing: the start-up guess leaves the reporting of bad files to the scan proper.
xmlNode* OpenSkinRoot(const wxString& path, xmlDoc** doc, bool quiet) {
  xmlNode* root = nullptr;
  if (!quiet) return openXMLFile(path.utf8_str(), "skin", doc, &root, 0) ? root : nullptr;
  *doc = readWholeXMLFile(path.utf8_str());
  root = *doc ? xmlDocGetRootElement(*doc) : nullptr;
  if (root && xmlStrcmp(root->name, BAD_CAST "skin") == 0) return root;
  closeXMLFile(*doc);
  *doc = nullptr;
  return nullptr;
}

// Reads one skin file's root; false for a file that is no listable skin.
bool ReadFoundSkin(const wxString& path, TQZFoundSkin& skin, bool quiet) {
  xmlDoc* doc = nullptr;
  xmlNode* root = OpenSkinRoot(path, &doc, quiet);
  if (!root) return false;
  int found = 0;
  const wxString name = decodeStrNode2(root, "skinname", &found);
  if (found) {
    skin.name = name;
    skin.path = path;
    skin.width = decodeIntNode(root, "screenwidth", nullptr);
    skin.height = decodeIntNode(root, "screenheight", nullptr);
  }
  closeXMLFile(doc);
  return found != 0;
}

// The listable skin of one entry of folder (a folder path without trailing separator).
bool ReadFolderEntrySkin(const wxString& folder, const TQZFolderEntry& entry, TQZFoundSkin& skin,
                         bool quiet) {
  if (entry.folder || !EndsWith(entry.name, ".xml")) return false;
  const wxString name = wxString::FromUTF8(entry.name.c_str());
  if (name.empty()) return false;
  const wxString path = folder + "/" + name;
  if (ScannedPicturePath(path).empty()) return false;
  return ReadFoundSkin(path, skin, quiet);
}

// The skin list's item of a found skin.
wxString FoundSkinLabel(const TQZFoundSkin& skin) {
  return wxString::Format("%s (%dx%d)", skin.name, skin.width, skin.height);
}

wxString WithoutTrailingSeparator(const wxString& folderPath) {
  wxString folder = folderPath;
  if (folder.EndsWith("/") || folder.EndsWith("\\")) folder.RemoveLast();
  return folder;
}

// The rule of getDefaultSkin over any list of skins.
int DefaultSkinIndex(const TQZFoundSkin* skins, int count, int displayWidth, int displayHeight) {
  using namespace kova::defaultskin;
  SkinSize target = kSmall;
  if (displayWidth < kCompact.width || displayHeight < kCompact.height) {
    target = kSmallest;
  } else if (displayWidth >= kWide.width) {
    target = kWide;
  } else if (displayWidth == kLaptop.width && displayHeight == kLaptop.height) {
    target = kLaptop;
  } else if (displayWidth < kSmall.width || displayHeight < kSmall.height) {
    target = kCompact;
  }
  for (int i = 0; i < count; ++i) {
    const TQZFoundSkin& skin = skins[i];
    if (skin.name.IsSameAs(kSkinName, false) && skin.width == target.width &&
        skin.height == target.height) {
      return i;
    }
  }
  return 0;
}

}  // namespace

void scanDirectoryForSkins(const wxString& folderPath, wxItemContainer* combo) {
  wxLogNull quiet;
  const wxString folder = WithoutTrailingSeparator(folderPath);
  std::vector<TQZFolderEntry> entries;
  if (!ListFolderEntries(std::string(folder.utf8_str()), entries)) return;
  for (const TQZFolderEntry& entry : entries) {
    if (entry.folder || !EndsWith(entry.name, ".xml")) continue;
    if (cfg_total_skins >= kQZMaxFoundSkins) {
      printdebugstring("skin list full (%d skins): %s and the rest are not listed",
                       kQZMaxFoundSkins, entry.name.c_str());
      return;
    }
    TQZFoundSkin skin;
    if (!ReadFolderEntrySkin(folder, entry, skin, false)) continue;
    if (combo) combo->Append(FoundSkinLabel(skin));
    cfg_found_skins[cfg_total_skins++] = skin;
  }
}

wxString FindStartSkinPath(const wxString& resourcesFolder, const wxString& skinsFolder,
                           int displayWidth, int displayHeight) {
  wxLogNull quiet;
  std::vector<TQZFoundSkin> skins;
  for (const wxString& folderPath : {resourcesFolder, skinsFolder}) {
    if (folderPath.empty()) continue;
    const wxString folder = WithoutTrailingSeparator(folderPath);
    std::vector<TQZFolderEntry> entries;
    if (!ListFolderEntries(std::string(folder.utf8_str()), entries)) continue;
    for (const TQZFolderEntry& entry : entries) {
      if (skins.size() >= static_cast<size_t>(kQZMaxFoundSkins)) break;
      TQZFoundSkin skin;
      if (ReadFolderEntrySkin(folder, entry, skin, true)) skins.push_back(skin);
    }
  }
  if (skins.empty()) return wxString();
  const int index = DefaultSkinIndex(skins.data(), static_cast<int>(skins.size()), displayWidth,
                                     displayHeight);
  return skins[index].path;
}

void scanAllSkins(wxItemContainer* combo) {
  if (combo) combo->Clear();
  if (cfg_total_skins > 0) {
    // The folders are read once a run; a list made later (the settings dialog made again after
    // its window was destroyed from outside) shows the skins the first one showed, at the same
    // indexes, so that the stored choice and a new one name the same skins.
    if (combo) {
      for (int i = 0; i < cfg_total_skins; ++i) combo->Append(FoundSkinLabel(cfg_found_skins[i]));
    }
    return;
  }
  // An empty folder name is no folder (it must not become the file system's root).
  wxString resources = GetResourcesDir();
  if (!resources.empty()) {
    if (!resources.EndsWith("/")) resources += "/";
    scanDirectoryForSkins(resources, combo);
  }
  const wxString skins = theSkinsDir;
  if (!skins.empty()) scanDirectoryForSkins(skins, combo);
}

int getDefaultSkin() {
  const kova::platform::DisplayMode mode = kova::platform::GetDisplays().CurrentMode(nullptr);
  return SkinThatShowsWholeInPlaceOf(
      DefaultSkinIndex(cfg_found_skins, cfg_total_skins, mode.width, mode.height));
}

void ForgetFoundSkins() {
  for (TQZFoundSkin& skin : cfg_found_skins) skin = TQZFoundSkin();
  cfg_total_skins = 0;
  currentSkinIndex = -1;
}
