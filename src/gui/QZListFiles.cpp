// A track list's files: ".twl" list files written and read, ".m3u" playlists read.
// Main thread.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <wx/string.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZXmlUtils.h"
#include "gui/QZAbstractList.h"
#include "tags/QZTags.h"

namespace {

const char kListRoot[] = "list";
const char kSongElement[] = "song";
const char kTempSuffix[] = ".tmp";
constexpr size_t kMaxColumnCharacters = 4096;
// The longest ".m3u" line taken, in bytes; longer lines are skipped. A path may be 4096
// bytes long, and as a file URL every byte of it may be written as a three-byte escape.
constexpr size_t kMaxPlaylistLineBytes = 3 * 4096;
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

void WriteAttribute(std::ofstream& out, const char* key, const wxString& value) {
  out << key << "=\"" << EscapeStrForXML(value) << "\" ";
}

void WriteAttribute(std::ofstream& out, const char* key, int value) {
  out << key << "=\"" << value << "\" ";
}

void WriteSong(std::ofstream& out, TQZListElement& line, int position, int withAux) {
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

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const wxString& path, std::string& bytes) {
  FILE* file = OpenFileFromWxUnicode(path, "rb");
  if (!file) return false;
  char block[65536];
  size_t n = 0;
  while ((n = fread(block, 1, sizeof(block), file)) > 0) bytes.append(block, n);
  const bool ok = !ferror(file);
  fclose(file);
  return ok;
}

bool IsFileUrl(const std::string& line) {
  static const char kScheme[] = "file://";
  constexpr size_t kSchemeLength = sizeof(kScheme) - 1;
  if (line.size() < kSchemeLength) return false;
  for (size_t i = 0; i < kSchemeLength; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != kScheme[i]) return false;
  }
  return true;
}

// The path one ".m3u" line names, or empty for a line that names none. Classic Mac paths
// (two or more colons) become paths under "/Volumes/"; file URLs become the path they
// name; a relative path is taken against the playlist's folder.
wxString PlaylistLinePath(std::string line, const wxString& playlistFolder) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() < 2 || line[0] == '#') return wxString();
  if (IsFileUrl(line)) {
    wxString path;
    ConvertURLToLocalFile(wxString::FromUTF8(line.c_str()), path);
    return path;
  }
  size_t colons = 0;
  for (char c : line) colons += c == ':' ? 1 : 0;
  if (colons >= 2) {
    for (char& c : line) {
      if (c == ':') c = '/';
    }
    return wxString::FromUTF8(("/Volumes/" + line).c_str());
  }
  const wxString path = wxString::FromUTF8(line.c_str());
  // Absolute paths, and drive-letter paths and addresses (one colon), stay as they are.
  if (path.empty() || path[0] == '/' || colons == 1) return path;
  return playlistFolder + "/" + path;
}

}  // namespace

int CQZAbstractList::SaveListContents(wxString path, int withAux) {
  const std::string target = Utf8(path);
  if (target.empty()) return 0;
  const std::string temp = target + kTempSuffix;
  std::ofstream out;
  if (!writeXmlHeaderUTF8(out, temp.c_str())) {
    printdebugstring("CQZAbstractList::SaveListContents -- cannot write '%s'", temp.c_str());
    return 0;
  }
  // Every line the list owns, also those a search or filter hides.
  Sequence& lines = MostCompleteSequence();
  out << "<" << kListRoot << " version=\"100\" ";
  WriteAttribute(out, "name", name);
  WriteAttribute(out, "imgfile", imgfile);
  WriteAttribute(out, "overrideduration", overrideduration);
  WriteAttribute(out, "shuffleonload", shuffleonload);
  out << "count=\"" << lines.size() << "\">\n";
  int position = 0;
  for (TQZListElement* line : lines) WriteSong(out, *line, ++position, withAux);
  out << "</" << kListRoot << ">\n";
  if (!finishXmlFileAndReplace(out, temp, target)) {
    printdebugstring("CQZAbstractList::SaveListContents -- writing '%s' failed", target.c_str());
    return 0;
  }
  return 1;
}

int CQZAbstractList::LoadListContents(wxString path, int clearFirst) {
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
  // No network, no DTD, no entity substitution.
  xmlDoc* doc = xmlReadFile(file.c_str(), nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    printdebugstring("CQZAbstractList::LoadListContents -- XML not parsed successfully");
    return 0;
  }
  xmlNode* root = xmlDocGetRootElement(doc);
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

int CQZAbstractList::LoadM3u(const wxString& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    printdebugstring("CQZAbstractList::LoadListContents -- file not read");
    return 0;
  }
  const wxString folder = path.Contains("/") ? path.BeforeLast('/') : wxString(".");
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();  // a last line without line feed
    if (end - start <= kMaxPlaylistLineBytes) {
      const wxString file = PlaylistLinePath(bytes.substr(start, end - start), folder);
      if (!file.empty()) AddFile(file, 1);
    }
    start = end + 1;
  }
  ClearSortState();
  return 1;
}
