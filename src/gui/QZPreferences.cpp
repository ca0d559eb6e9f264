#include "gui/QZPreferences.h"

#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <ostream>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "common/QZXmlUtils.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

const char kRootName[] = "preferences";

QZPreferenceValue EmptyValue(QZPreferenceType type) {
  QZPreferenceValue value;
  memset(&value, 0, sizeof(value));
  value.type = type;
  return value;
}

// A name attribute of the file, cut like a stored value (names longer than the file
// reader's buffer have no other use).
std::string NameFromAttribute(const xmlChar* text) {
  char name[kQZPreferenceStringSize];
  CopyUtf8Bounded(name, sizeof(name), reinterpret_cast<const char*>(text));
  return name;
}

}  // namespace

QZPreferences::QZPreferences(const char* path, QZPreferencesCallback callback)
    : dirty(0), filePath(nullptr), changeCallback(callback) {
  modifyCString(&filePath, path);
}

QZPreferences::~QZPreferences() {
  modifyCString(&filePath, nullptr);
}

void QZPreferences::storeAndNotify(const char* name, const QZPreferenceValue& value, int tag) {
  settings[name] = value;
  dirty = 1;
  if (changeCallback) {
    // The callback gets its own copy: it may change settings while it runs.
    const QZPreferenceValue record = value;
    changeCallback(this, name, static_cast<QZPreferenceType>(record.type), record.intValue,
                   record.floatValue, record.stringValue, tag);
  }
}

void QZPreferences::setValue(const char* name, int value, int onlyIfAbsent, int tag) {
  if (!name) return;
  if (onlyIfAbsent && settings.count(name)) return;
  QZPreferenceValue record = EmptyValue(QZ_PREFERENCE_INT);
  record.intValue = value;
  storeAndNotify(name, record, tag);
}

void QZPreferences::setValue(const char* name, float value, int onlyIfAbsent, int tag) {
  if (!name) return;
  if (onlyIfAbsent && settings.count(name)) return;
  QZPreferenceValue record = EmptyValue(QZ_PREFERENCE_FLOAT);
  record.floatValue = value;
  storeAndNotify(name, record, tag);
}

void QZPreferences::setValue(const char* name, const char* value, int onlyIfAbsent, int tag) {
  if (!name) return;
  if (onlyIfAbsent && settings.count(name)) return;
  QZPreferenceValue record = EmptyValue(QZ_PREFERENCE_STRING);
  // A cut inside a multi-byte character would leave a text that is not UTF-8 and that
  // the next load could not read back.
  CopyUtf8Bounded(record.stringValue, sizeof(record.stringValue), value ? value : "");
  printdebugstring("setting [string] '%s' changed to '%s'", name, value ? value : "");
  storeAndNotify(name, record, tag);
}

int QZPreferences::getValue(const char* name, char* dst, size_t dstSize) {
  if (!dst || dstSize == 0) return 0;
  dst[0] = '\0';
  if (!name) return 0;
  const auto it = settings.find(name);
  if (it == settings.end() || it->second.type != QZ_PREFERENCE_STRING) return 0;
  CopyUtf8Bounded(dst, dstSize, it->second.stringValue);
  return 1;
}

int QZPreferences::getValue(const char* name, int& value) {
  value = 0;
  if (!name) return 0;
  const auto it = settings.find(name);
  if (it == settings.end() || it->second.type != QZ_PREFERENCE_INT) return 0;
  value = it->second.intValue;
  return 1;
}

QZPreferenceType QZPreferences::getValueType(const char* name) {
  if (!name) return QZ_PREFERENCE_NONE;
  const auto it = settings.find(name);
  if (it == settings.end()) return QZ_PREFERENCE_NONE;
  return static_cast<QZPreferenceType>(it->second.type);
}

int QZPreferences::loadAll(const char* path) {
  const char* file = path ? path : filePath;
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  if (!file || !this->file.Open(file)) return 0;
  if (!openXMLFile(file, kRootName, &doc, &root, 0)) {
    // The settings start from the defaults; the DJ's file is kept, not written over.
    this->file.MarkDamaged();
    return 0;
  }
  this->file.MarkRead();

  // The version is read for completeness; every version so far has the same layout.
  decodeIntNode(root, "version", nullptr);

  settings.clear();
  dirty = 1;

  for (xmlNode* node = root->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("pref")) != 0) continue;
    const int type = decodeIntNode(node, "type", nullptr);
    xmlChar* nameAttr = decodeStrNode1(node, "name");
    if (!nameAttr) continue;
    const std::string name = NameFromAttribute(nameAttr);
    xmlFree(nameAttr);
    if (name.empty()) continue;

    switch (type) {
      case QZ_PREFERENCE_STRING: {
        xmlChar* value = decodeStrNode1(node, "value");
        if (value) {
          setValue(name.c_str(), reinterpret_cast<const char*>(value), 0, 0);
          xmlFree(value);
        }
        break;
      }
      case QZ_PREFERENCE_FLOAT:
        setValue(name.c_str(), decodeFloatNode(node, "value", nullptr), 0, 0);
        break;
      case QZ_PREFERENCE_INT:
        setValue(name.c_str(), decodeIntNode(node, "value", nullptr), 0, 0);
        break;
      default:
        break;
    }
  }
  closeXMLFile(doc);
  loaded = 1;
  return 1;
}

int QZPreferences::saveAll(const char* path) {
  if (!dirty) return 1;
  const char* target = path ? path : filePath;
  if (!target || !*target) return 0;
  file.OpenForSave(target);
  const bool saved = file.Save([this](std::ostream& out) {
    out << "<" << kRootName << " version=\"100\">\n";
    for (auto& entry : settings) {
      QZPreferenceValue& value = entry.second;
      // Names are plain identifiers, for which the escaping changes nothing; a name read
      // back from a file with entities in it must not break the file it is written to.
      out << "\t<pref name=\"" << EscapeStrForXML(entry.first.c_str()) << "\" value=\"";
      switch (value.type) {
        case QZ_PREFERENCE_INT:
          out << value.intValue;
          break;
        case QZ_PREFERENCE_FLOAT:
          out << value.floatValue;
          break;
        case QZ_PREFERENCE_STRING: {
          // The escaping also turns the stored text's control characters into spaces.
          char escaped[6 * kQZPreferenceStringSize + 1];
          EscapeStrForXML(value.stringValue, escaped);
          out << escaped;
          break;
        }
        default:
          break;
      }
      out << "\" type=\"" << value.type << "\" />\n";
    }
    out << "</" << kRootName << ">\n";
  });
  if (!saved) return 0;
  dirty = 0;
  return 1;
}

int SavePreferencesOrSay(QZPreferences* store) {
  if (!store) return 1;
  if (!store->wasLoaded() && !store->isDirty()) return 1;
  if (store->saveAll(nullptr)) return 1;
  const char* path = store->getFilePath() ? store->getFilePath() : "";
  kova::platform::UiMessageBox(
      GetTextByName("txt_store_one_not_saved") + "\n" + wxString::FromUTF8(path),
      kQZApplicationTitle, wxOK | wxICON_WARNING);
  return 0;
}
