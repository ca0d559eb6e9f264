// A track list's ".twl" list files, written and read; a list file's path ending in
// ".m3u" goes to the playlist reader (QZM3uPlaylist.cpp). Main thread.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <wx/string.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZStore.h"
#include "common/QZXmlUtils.h"
#include "dsp/QZDataBase.h"
#include "gui/QZAbstractList.h"
#include "tags/QZTags.h"

namespace {

const char kListRoot[] = "list";
const char kSongElement[] = "song";
constexpr size_t kMaxColumnCharacters = 4096;
constexpr int kDefaultOverrideDuration = 3600;

std::string Utf8(const wxString& text) {
  const wxScopedCharBuffer bytes = text.utf8_str();
  return (bytes.data() && bytes.length()) ? std::string(bytes.data(), bytes.length())
                                          : std::string();
}

int GenreIdOf(const TQZListElement& line) {
  if (line.gnr1 >= 0) return line.gnr1;
  wxString genre = line.columns[kColumnGenre];
  return GetGenreIdFromString(genre);
}

void WriteAttribute(std::ostream& out, const char* key, const wxString& value) {
  out << key << "=\"" << EscapeStrForXML(value) << "\" ";
}

void WriteAttribute(std::ostream& out, const char* key, int value) {
  out << key << "=\"" << value << "\" ";
}

void WriteSong(std::ostream& out, TQZListElement& line, int position, int withAux) {
  out << "<" << kSongElement << " ";
  WriteAttribute(out, CTagIDs[kColumnNumber], position);
  for (int column = kColumnArtist; column < kColumnCount; ++column) {
    wxString& text = line.columns[column];
    // Over-long texts are cut in the list too, so the list shows what its file holds.
    if (text.length() > kMaxColumnCharacters) text.Truncate(kMaxColumnCharacters);
    WriteAttribute(out, CTagIDs[column], text);
  }
  WriteAttribute(out, "gnr1", GenreIdOf(line));
  WriteAttribute(out, "gnr2", line.gnr2);
  WriteAttribute(out, "gnr3", line.gnr3);
  WriteAttribute(out, "duration_ms", line.duration);
  if (line.highlight >= 0) WriteAttribute(out, "highlight", line.highlight);
  if (line.mediatype >= 0) WriteAttribute(out, "mediatype", line.mediatype);
  if (withAux) WriteAttribute(out, "auxstr", line.auxstr);
  WriteAttribute(out, "isnew", line.isnew ? "true" : "false");
  WriteAttribute(out, "explicit", line.isexplicit ? "true" : "false");
  out << "/>\n";
}

bool NameIs(const xmlNode* node, const char* name) {
  return node->name && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool HasSong(const xmlNode* root) {
  for (const xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && NameIs(node, kSongElement)) return true;
  }
  return false;
}

TQZListElement* ReadSong(xmlNode* node) {
  TQZListElement* line = new TQZListElement();
  for (int column = 0; column < kColumnCount; ++column) {
    line->columns[column] = decodeStrNode2(node, CTagIDs[column], nullptr);
  }
  line->gnr1 = decodeIntNode(node, "gnr1", nullptr);
  line->gnr2 = decodeIntNode(node, "gnr2", nullptr);
  line->gnr3 = decodeIntNode(node, "gnr3", nullptr);
  line->duration = decodeIntNode(node, "duration_ms", nullptr);
  line->highlight = decodeIntNode(node, "highlight", nullptr);
  const int mediatype = decodeIntNode(node, "mediatype", nullptr);
  line->mediatype = mediatype < 0 ? kMediaTypeAudio : mediatype;
  line->isexplicit = decodeBooleanNode(node, "explicit", nullptr);
  line->isnew = decodeBooleanNode(node, "isnew", nullptr);
  line->auxstr = decodeStrNode2(node, "auxstr", nullptr);
  if (line->gnr1 < 0) line->gnr1 = GenreIdOf(*line);
  return line;
}

}  // namespace

int CQZAbstractList::SaveListContents(wxString path, int withAux) {
  const std::string target = Utf8(path);
  if (target.empty()) return 0;
  QZStore chosen;
  chosen.OpenToReplace(target);
  return SaveListContents(chosen, withAux);
}

int CQZAbstractList::SaveListContents(QZStore& store, int withAux) {
  // Every line the list owns, also those a search or filter hides.
  Sequence& lines = MostCompleteSequence();
  return store.Save([&](std::ostream& out) {
    out << "<" << kListRoot << " version=\"100\" ";
    WriteAttribute(out, "name", name);
    WriteAttribute(out, "imgfile", imgfile);
    WriteAttribute(out, "overrideduration", overrideduration);
    WriteAttribute(out, "shuffleonload", shuffleonload);
    out << "count=\"" << lines.size() << "\">\n";
    int position = 0;
    for (TQZListElement* line : lines) WriteSong(out, *line, ++position, withAux);
    out << "</" << kListRoot << ">\n";
  }) ? 1 : 0;
}

int CQZAbstractList::LoadListContents(wxString path, int clearFirst) {
  skippedPlaylistLines_ = 0;
  lastFileDamaged_ = false;
  char bytes[kFileSystemPathSize];
  if (!GetShortFilenameFromWxUnicode(path, bytes) || !FileExists(bytes)) {
    printdebugstring("CQZAbstractList::LoadListContents -- file not found");
    return 0;
  }
  if (path.Lower().EndsWith(".m3u")) return LoadM3u(path);
  return LoadTwl(path, clearFirst);
}

int CQZAbstractList::LoadTwl(const wxString& path, int clearFirst) {
  const std::string file = Utf8(path);
  // A damaged file still gives the songs written before the damage.
  bool damaged = false;
  xmlDoc* doc = readXMLFileUpToDamage(file.c_str(), &damaged);
  lastFileDamaged_ = damaged;
  xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  // A damaged file is read only when songs came whole before the damage; otherwise it
  // leaves the list as it was, as a file that does not parse.
  if (!doc || (damaged && !HasSong(root))) {
    printdebugstring("CQZAbstractList::LoadListContents -- XML not parsed successfully");
    if (doc) xmlFreeDoc(doc);
    return 0;
  }
  if (!root) {
    printdebugstring("CQZAbstractList::LoadListContents -- XML is empty");
    xmlFreeDoc(doc);
    return 0;
  }
  if (!NameIs(root, kListRoot)) {
    printdebugstring("CQZAbstractList::LoadListContents -- XML root node is NOT 'list'");
    xmlFreeDoc(doc);
    return 0;
  }
  // Only a file that parsed as a list replaces what the list holds.
  if (clearFirst) Clear();

  imgfile = decodeStrNode2(root, "imgfile", nullptr);
  const int duration = decodeIntNode(root, "overrideduration", nullptr);
  overrideduration = duration < 0 ? kDefaultOverrideDuration : duration;
  shuffleonload = decodeIntNode(root, "shuffleonload", nullptr);

  for (xmlNode* node = root->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || !NameIs(node, kSongElement)) continue;
    // A narrowed list takes the line into its backups and shows it only if it passes.
    AppendLine(ReadSong(node));
  }
  xmlFreeDoc(doc);
  ClearSortState();
  return 1;
}
