#include "common/QZLanguages.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/QZActions.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZXmlUtils.h"

wxString CSTRING_TEXTS[kQZTotalTexts];
wxString CSTRING_LABELS[kQZTotalActions];
wxString CSTRING_HINTS[kQZTotalActions];

TQZFoundLanguage cfg_found_languages[kQZMaxLanguages];
int cfg_total_languages = 0;

namespace {

const char kRootName[] = "languagestrings";
// The action whose label and hint the second settings action shares.
const int kActionCfg = 55;
const int kActionCfg2 = 56;

// Attribute texts of a language file are at most this many bytes (4999 and the zero).
constexpr size_t kLoadBufferSize = 5000;
// Paths and attribute texts of the scan.
constexpr size_t kScanBufferSize = 4096;

enum FileCheck { kFileOk, kFileUnparsed, kFileNoRoot, kFileWrongRoot };

// Parses a file the one safe way (a language file has no document type) and checks its root.
// The document is returned only when the root is "languagestrings".
FileCheck ParseLanguageFile(const char* path, xmlDoc** docOut) {
  *docOut = nullptr;
  xmlDoc* doc = readWholeXMLFile(path);
  if (!doc) return kFileUnparsed;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root) {
    xmlFreeDoc(doc);
    return kFileNoRoot;
  }
  if (xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>(kRootName)) != 0) {
    xmlFreeDoc(doc);
    return kFileWrongRoot;
  }
  *docOut = doc;
  return kFileOk;
}

// An attribute's text cut to bufferSize - 1 bytes on a character boundary; false when
// the attribute is absent.
bool ReadAttribute(xmlNode* node, const char* name, size_t bufferSize, std::string& out) {
  xmlChar* value = decodeStrNode1(node, name);
  if (!value) return false;
  std::vector<char> buffer(bufferSize);
  CopyUtf8Bounded(buffer.data(), bufferSize, reinterpret_cast<const char*>(value));
  xmlFree(value);
  out.assign(buffer.data());
  return true;
}

bool IsElement(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The two characters '\' 'n' of a language text stand for a line break; they become a
// space and a line feed, so the text keeps its length.
wxString DecodeValue(std::string value) {
  for (size_t i = 0; i + 1 < value.size(); ++i) {
    if (value[i] == '\\' && value[i + 1] == 'n') {
      value[i] = ' ';
      value[i + 1] = '\n';
      ++i;
    }
  }
  return wxString::FromUTF8(value.c_str());
}

std::string PathBytes(const wxString& path) {
  const wxScopedCharBuffer utf8 = path.utf8_str();
  return utf8.data() ? std::string(utf8.data()) : std::string();
}

void StoreActionText(wxString* table, const std::string& actionName, const wxString& text) {
  const int action = GetActionIndex(actionName.c_str());
  if (action <= 0 || action >= kQZTotalActions) return;
  table[action] = text;
  if (action == kActionCfg) table[kActionCfg2] = text;
}

// Position of the first "%d", "%c" or "%s" of text (a "%%" pair is skipped whole), or
// wxString::npos; conversion gets its letter.
size_t FindConversion(const wxString& text, wxUniChar& conversion) {
  const size_t length = text.length();
  for (size_t i = 0; i + 1 < length; ++i) {
    if (text[i] != '%') continue;
    const wxUniChar next = text[i + 1];
    if (next == '%') {
      ++i;
      continue;
    }
    if (next == 'd' || next == 'c' || next == 's') {
      conversion = next;
      return i;
    }
  }
  return wxString::npos;
}

}  // namespace

wxString GetTextName(int textId) {
  if (textId < 0 || textId >= kQZTotalTexts) return wxString();
  return CSTRING_TEXTS[textId];
}

wxString GetTextByName(const char* name) { return GetTextName(GetTextIndex(name)); }

wxString GetLabelByName(const char* name) {
  const int action = GetActionIndex(name);
  return action > 0 ? GetLabelName(action) : wxString();
}

wxString GetLabelName(int actionId) {
  if (actionId < 0 || actionId >= kQZTotalActions) return wxString();
  return CSTRING_LABELS[actionId];
}

wxString GetHintName(int actionId) {
  if (actionId < 0 || actionId >= kQZTotalActions) return wxString();
  return CSTRING_HINTS[actionId];
}

int LoadLanguage(wxString path) {
  const std::string file = PathBytes(path);
  if (file.empty() || !FileExists(file.c_str())) return 0;
  xmlDoc* doc = nullptr;
  if (ParseLanguageFile(file.c_str(), &doc) != kFileOk) return 0;
  xmlNode* root = xmlDocGetRootElement(doc);

  std::string action;
  std::string value;
  for (xmlNode* node = root->children; node; node = node->next) {
    const bool isString = IsElement(node, "string");
    const bool isLabel = IsElement(node, "label");
    const bool isHint = IsElement(node, "hint");
    if (!isString && !isLabel && !isHint) continue;
    if (!ReadAttribute(node, "action", kLoadBufferSize, action)) continue;
    if (!ReadAttribute(node, "value", kLoadBufferSize, value)) continue;
    if (isString) {
      const int textId = GetTextIndex(action.c_str());
      if (textId > 0 && textId < kQZTotalTexts) CSTRING_TEXTS[textId] = DecodeValue(value);
    } else {
      StoreActionText(isLabel ? CSTRING_LABELS : CSTRING_HINTS, action, DecodeValue(value));
    }
  }
  xmlFreeDoc(doc);
  return 1;
}

int CheckLanguageFile(wxString path, int deleteIfBad) {
  const std::string file = PathBytes(path);
  if (file.empty() || !FileExists(file.c_str())) return 0;
  xmlDoc* doc = nullptr;
  switch (ParseLanguageFile(file.c_str(), &doc)) {
    case kFileOk:
      xmlFreeDoc(doc);
      return 1;
    case kFileUnparsed:
      printdebugstring("lang: xml is bad formed");
      break;
    case kFileNoRoot:
      printdebugstring("lang: xml root element does not exist");
      break;
    case kFileWrongRoot:
      printdebugstring("lang: xml root element is not languagestrings");
      break;
  }
  if (deleteIfBad) RemoveFileFromWxUnicode(path);
  return 0;
}

void ScanForLanguages(wxString folder, wxChoice* choice) {
  wxLogNull noLog;
  if (!folder.empty() && (folder.Last() == '/' || folder.Last() == '\\')) folder.RemoveLast();
  if (!wxDir::Exists(folder)) return;
  wxDir dir(folder);
  if (!dir.IsOpened()) return;

  // The listing's own order depends on the file system; names are sorted so the list
  // and the default choice are the same everywhere.
  std::vector<std::string> names;
  wxString name;
  for (bool more = dir.GetFirst(&name, "*.xml", wxDIR_FILES | wxDIR_HIDDEN); more;
       more = dir.GetNext(&name)) {
    names.push_back(PathBytes(name));
  }
  std::sort(names.begin(), names.end());

  cfg_total_languages = 0;
  if (choice) choice->Clear();
  int defaultSelection = 0;
  const std::string folderBytes = PathBytes(folder);

  for (const std::string& fileName : names) {
    // A table full of accepted files ignores the rest.
    if (cfg_total_languages >= kQZMaxLanguages) break;
    const std::string full = folderBytes + "/" + fileName;
    if (full.size() >= kScanBufferSize) continue;  // a shortened path names another file
    xmlDoc* doc = nullptr;
    if (ParseLanguageFile(full.c_str(), &doc) != kFileOk) continue;
    xmlNode* root = xmlDocGetRootElement(doc);

    std::string language;
    std::string locale;
    if (!ReadAttribute(root, "language", kScanBufferSize, language)) {
      xmlFreeDoc(doc);
      continue;
    }
    if (!ReadAttribute(root, "locale", kScanBufferSize, locale)) locale = language;
    const int targetVersion = decodeIntNode(root, "targetversion", nullptr);
    xmlFreeDoc(doc);

    // A file outside the range is not offered: in particular an "english" file the
    // program cannot use must not become the default choice.
    if (targetVersion < kQZLanguageMinVersion || targetVersion > kQZLanguageMaxVersion) continue;

    TQZFoundLanguage& entry = cfg_found_languages[cfg_total_languages];
    entry.language = wxString::FromUTF8(language.c_str());
    entry.locale = wxString::FromUTF8(locale.c_str());
    entry.path = wxString::FromUTF8(full.c_str());
    entry.targetVersion = targetVersion;
    if (language == "english") defaultSelection = cfg_total_languages;
    if (choice) choice->Append(entry.locale + " (" + entry.language + ")");
    ++cfg_total_languages;
  }

  if (choice && defaultSelection < static_cast<int>(choice->GetCount())) {
    choice->SetSelection(defaultSelection);
  }
}

wxString GetLanguageFilename(int n) {
  if (n < 0 || n >= cfg_total_languages) return wxString();
  return cfg_found_languages[n].path;
}

wxString SubstituteLanguageValue(const wxString& text, const wxString& value) {
  wxUniChar conversion;
  const size_t at = FindConversion(text, conversion);
  if (at == wxString::npos) return text;
  return text.substr(0, at) + value + text.substr(at + 2);
}

wxString SubstituteLanguageValue(const wxString& text, int value) {
  wxUniChar conversion;
  const size_t at = FindConversion(text, conversion);
  if (at == wxString::npos) return text;
  wxString inserted;
  if (conversion == 'c') {
    // Only a real character is inserted; 0 and values outside Unicode give nothing.
    const bool valid = value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    if (valid) inserted = wxString(wxUniChar(static_cast<wxUint32>(value)));
  } else {
    inserted << value;
  }
  return text.substr(0, at) + inserted + text.substr(at + 2);
}
