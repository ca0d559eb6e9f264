/*
 * Keeps the table of mounted volumes and works out the ids of audio CDs. A rescan turns each
 * platform volume into a record through RecordOf, which calls getdiskid for an optical disc that
 * has a table-of-contents file. getdiskid empties the shared table of contents, has GetTOCData
 * walk the property list and append its entries, and computes the id from them. GetVolume and
 * IsPathOnAudioCD only read what the last rescan left. The tables are plain globals with no lock
 * here, so a rescan must not overlap with a reader.
 */
#include "common/QZDiskUtils.h"

#include <libxml/parser.h>

#include <cstdio>
#include <cstring>

#include "common/QZCommonUtils.h"
#include "common/QZXmlUtils.h"
#include "common/QZcddb.h"
#include "platform/MountedVolumes.h"

std::array<QZVolumeRecord, kMaxVolumes> FVolumes;
int FTotalVolumes = 0;

namespace {

const char kAudioCdSuffix[] = " (audio-CD)";
const char kTocFileName[] = ".TOC.plist";

std::string CutUtf8(const std::string& text, size_t bytes) {
  // The extra byte is for the terminator that CopyUtf8Bounded writes.
  std::vector<char> buffer(bytes + 1);
  CopyUtf8Bounded(buffer.data(), buffer.size(), text.c_str());
  return buffer.data();
}

// The value element of a plist key: the next sibling element that holds a value.
xmlNode* ValueOf(xmlNode* key) {
  // The comparison relies on the order of the node type constants: those from kPlistNodeInteger
  // upwards count as values, and siblings below it are passed over.
  for (xmlNode* n = key->next; n; n = n->next) {
    if (XMLGetNodeType(n) >= kPlistNodeInteger) return n;
  }
  return nullptr;
}

bool KeyIs(xmlNode* key, const char* name) {
  wxString text;
  XMLGetNodeContentString(key, text);
  return text == name;
}

// Calls visit(key, value) for every key of a dict element.
template <typename Visit>
void ForEachKey(xmlNode* dict, Visit visit) {
  for (xmlNode* n = dict ? dict->children : nullptr; n; n = n->next) {
    if (XMLGetNodeType(n) != kPlistNodeKey) continue;
    if (xmlNode* value = ValueOf(n)) visit(n, value);
  }
}

// Looks at direct children only; a null parent gives no visits.
template <typename Visit>
void ForEachOfType(xmlNode* parent, int type, Visit visit) {
  for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next) {
    if (XMLGetNodeType(n) == type) visit(n);
  }
}

int32_t IntegerOf(xmlNode* value) {
  return XMLGetNodeType(value) == kPlistNodeInteger ? XMLGetNodeContentInt(value) : 0;
}

// The two keys may come in either order, so both values are gathered first and the lead-out is
// appended after the tracks. getdiskid counts on it being the last entry. A session without a
// track array adds nothing, not even its lead-out.
void AddSession(xmlNode* session) {
  int32_t leadout = 0;
  xmlNode* tracks = nullptr;
  ForEachKey(session, [&](xmlNode* key, xmlNode* value) {
    if (KeyIs(key, "Leadout Block")) leadout = IntegerOf(value);
    if (KeyIs(key, "Track Array") && XMLGetNodeType(value) == kPlistNodeArray) tracks = value;
  });
  if (!tracks) return;
  ForEachOfType(tracks, kPlistNodeDict, [](xmlNode* track) {
    ForEachKey(track, [](xmlNode* key, xmlNode* value) {
      if (KeyIs(key, "Start Block")) AppendTocEntry(IntegerOf(value));
    });
  });
  AppendTocEntry(leadout);
}

QZVolumeRecord RecordOf(const kova::platform::MountedVolume& volume) {
  QZVolumeRecord record;
  record.name = CutUtf8(volume.name, kVolumeNameBytes - 1);
  record.path = volume.rootPath;
  record.kind = volume.optical ? kVolumeKindOptical : kVolumeKindOther;
  if (!volume.optical) return record;
  // The root path is dropped to an empty text so that the result is "/.TOC.plist" and not
  // "//.TOC.plist".
  const std::string toc = (volume.rootPath == "/" ? "" : volume.rootPath) + "/" + kTocFileName;
  FILE* probe = fopen(toc.c_str(), "rb");
  if (!probe) return record;  // a data disc
  fclose(probe);
  std::string id;
  if (getdiskid(toc, id)) {
    record.discId = id;
    record.hasDiscId = 1;
    // sizeof counts the suffix's terminator too: 256 - 12 leaves 244 bytes of name, and with the
    // 11 of the suffix the result is at most 255, plus its terminator.
    record.name = CutUtf8(record.name, kVolumeNameBytes - sizeof(kAudioCdSuffix)) + kAudioCdSuffix;
  }
  return record;
}

}  // namespace

void GetTOCData(const std::string& tocPath) {
  // A disc's table of contents is a property list, which names its document type.
  xmlDoc* doc = readWholeXMLFile(tocPath.c_str(), XmlDocumentType::kPropertyListExternalOnly);
  xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  xmlNode* top = nullptr;
  if (root && XMLGetNodeType(root) == kPlistNodePlist) {
    // Only the first dictionary directly under the plist element is used.
    for (xmlNode* n = root->children; n && !top; n = n->next) {
      if (XMLGetNodeType(n) == kPlistNodeDict) top = n;
    }
  }
  if (!top) {
    fprintf(stderr, "GetTOCData: %s is not a property list with a dictionary\n", tocPath.c_str());
  } else {
    ForEachKey(top, [](xmlNode* key, xmlNode* value) {
      if (KeyIs(key, "Sessions") && XMLGetNodeType(value) == kPlistNodeArray)
        ForEachOfType(value, kPlistNodeDict, AddSession);
    });
  }
  if (doc) xmlFreeDoc(doc);
}

int getdiskid(const std::string& tocPath, std::string& discId) {
  // GetTOCData only appends, so without this reset the entries of the disc read before would count
  // in this id.
  toc_tracks = 0;
  GetTOCData(tocPath);
  // The last entry is the lead-out, not a track: ten tracks make eleven entries and n = 10.
  const int n = toc_tracks - 1;
  if (n < 0) return 0;  // nothing to compute an id from
  // Eight hexadecimal digits and the terminator.
  char text[9];
  snprintf(text, sizeof text, "%08x", cddb_discid(n));
  discId = text;
  return 1;
}

int RescanAndGetTotalVolumes() {
  FTotalVolumes = 0;
  for (const kova::platform::MountedVolume& volume : kova::platform::GetVolumeSource().List()) {
    if (FTotalVolumes == kMaxVolumes) {
      printdebugstring("volumes: more than %d mounted, the rest are not listed", kMaxVolumes);
      break;
    }
    // The limit includes the terminator, so 255 bytes is the longest path listed. A skipped volume
    // leaves no gap, since the count moves only when a record is stored.
    if (volume.rootPath.size() >= static_cast<size_t>(kVolumePathBytes)) {
      printdebugstring("volumes: %s has too long a path to list", volume.rootPath.c_str());
      continue;
    }
    FVolumes[FTotalVolumes++] = RecordOf(volume);
  }
  return FTotalVolumes;
}

void GetVolume(int index, wxString& name, wxString& path, int& kind) {
  if (index < 0 || index >= FTotalVolumes) {
    kind = -1;
    return;
  }
  const QZVolumeRecord& record = FVolumes[index];
  name = wxString::FromUTF8(record.name.c_str());
  path = wxString::FromUTF8(record.path.c_str());
  kind = record.kind;
}

int IsPathOnAudioCD(const wxString& path, wxString* discId) {
  std::string probe = path.utf8_string();
  // The closing separator lets the volume's own root match: "/media/CD" becomes "/media/CD/",
  // which contains the folder text built below.
  if (probe.empty() || (probe.back() != '/' && probe.back() != '\\')) probe += '/';
  for (int i = 0; i < FTotalVolumes; ++i) {
    const QZVolumeRecord& record = FVolumes[i];
    // The volume's folder must end where a name ends: "/media/CD 2" is not on "/media/CD".
    const std::string folder = record.path == "/" ? record.path : record.path + "/";
    if (!record.hasDiscId || probe.find(folder) == std::string::npos) continue;
    if (discId) *discId = wxString::FromUTF8(record.discId.c_str());
    return 1;
  }
  return 0;
}
