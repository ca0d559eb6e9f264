// The found-skins table: the skins of the resources folder and of the user's Skins folder, and
// the default skin for the screen.

#include <wx/ctrlsub.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <vector>

#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZXmlUtils.h"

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

// Reads one skin file's root; false for a file that is no listable skin.
bool ReadFoundSkin(const wxString& path, TQZFoundSkin& skin) {
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  if (!openXMLFile(path.utf8_str(), "skin", &doc, &root, 0)) return false;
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

}  // namespace

void scanDirectoryForSkins(const wxString& folderPath, wxItemContainer* combo) {
  wxLogNull quiet;
  wxString folder = folderPath;
  if (folder.EndsWith("/") || folder.EndsWith("\\")) folder.RemoveLast();
  std::vector<TQZFolderEntry> entries;
  if (!ListFolderEntries(std::string(folder.utf8_str()), entries)) return;
  for (const TQZFolderEntry& entry : entries) {
    if (entry.folder || !EndsWith(entry.name, ".xml")) continue;
    if (cfg_total_skins >= kQZMaxFoundSkins) {
      printdebugstring("skin list full (%d skins): %s and the rest are not listed",
                       kQZMaxFoundSkins, entry.name.c_str());
      return;
    }
    const wxString name = wxString::FromUTF8(entry.name.c_str());
    if (name.empty()) continue;
    const wxString path = folder + "/" + name;
    if (ScannedPicturePath(path).empty()) continue;
    TQZFoundSkin skin;
    if (!ReadFoundSkin(path, skin)) continue;
    if (combo) {
      combo->Append(wxString::Format("%s (%dx%d)", skin.name, skin.width, skin.height));
    }
    cfg_found_skins[cfg_total_skins++] = skin;
  }
}

void scanAllSkins(wxItemContainer* combo) {
  if (cfg_total_skins > 0) return;
  if (combo) combo->Clear();
  const QZSkinHooks& hooks = GetSkinHooks();
  // An empty folder name is no folder (it must not become the file system's root).
  wxString resources = hooks.resourcesFolder();
  if (!resources.empty()) {
    if (!resources.EndsWith("/")) resources += "/";
    scanDirectoryForSkins(resources, combo);
  }
  const wxString skins = hooks.skinsFolder();
  if (!skins.empty()) scanDirectoryForSkins(skins, combo);
}

int getDefaultSkin() {
  using namespace kova::defaultskin;
  int width = 0, height = 0;
  GetSkinHooks().displayMode(nullptr, width, height);
  SkinSize target = kSmall;
  if (width >= kWide.width) {
    target = kWide;
  } else if (width == kLaptop.width && height == kLaptop.height) {
    target = kLaptop;
  }
  for (int i = 0; i < cfg_total_skins; ++i) {
    const TQZFoundSkin& skin = cfg_found_skins[i];
    if (skin.name.IsSameAs(kSkinName, false) && skin.width == target.width &&
        skin.height == target.height) {
      return i;
    }
  }
  return 0;
}

void ForgetFoundSkins() {
  for (TQZFoundSkin& skin : cfg_found_skins) skin = TQZFoundSkin();
  cfg_total_skins = 0;
}
