#include "dsp/QZDataBase.h"

#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include <mutex>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZStore.h"
#include "common/QZSyncObjects.h"
#include "common/QZXmlUtils.h"

// ---- Song database -----------------------------------------------------------------------

namespace {

typedef std::unordered_map<std::wstring, TQZDatabaseItem> CQZDatabaseHashMap;

const char kRootName[] = "songdatabase";
const char kSongName[] = "song";

// The map exists between InitSongDatabase and DeinitSongDatabase. Every use of it, and of
// the flag, holds the lock: the main thread, the list workers, the analysis thread and the
// decks' and sampler's threads all read and update it.
CQZDatabaseHashMap* theSongsDatabaseHashMap = nullptr;
// The file, opened and read by InitSongDatabase and written by DeinitSongDatabase, on the
// thread that starts and ends the database (the main thread).
QZStore databaseFile;
// Something was stored or cleared since InitSongDatabase.
bool databaseChanged = false;

QZCriticalSection& DatabaseLock() {
  // Made on first use, so it exists whenever any thread first asks for the database.
  static QZCriticalSection lock;
  return lock;
}

class DatabaseGuard : public std::lock_guard<QZCriticalSection> {
 public:
  DatabaseGuard() : std::lock_guard<QZCriticalSection>(DatabaseLock()) {}
};

float SaneBpm(float bpm) {
  // Also catches NaN, which fails both comparisons.
  return (bpm >= kDatabaseMinBpm && bpm <= kDatabaseMaxBpm) ? bpm : 0.0f;
}

float FiniteOrZero(float value) {
  return std::isfinite(value) ? value : 0.0f;
}

std::string Utf8Path(const wxString& path) {
  const wxScopedCharBuffer utf8 = path.utf8_str();
  return (utf8.data() && utf8.length()) ? std::string(utf8.data(), utf8.length()) : std::string();
}

// One "song" element into item; false when it has no name.
bool ReadSong(xmlNode* node, TQZDatabaseItem& item) {
  ResetDatabaseItem(item);
  int found = 0;
  item.name = decodeStrNode2(node, "name", &found).ToStdWstring();
  if (!found) return false;

  item.bpm = SaneBpm(decodeFloatNode(node, "bpm", nullptr));
  item.pgain = FiniteOrZero(decodeFloatNode(node, "pgain", &found));
  item.pgain_present = found;
  item.ugain = FiniteOrZero(decodeFloatNode(node, "ugain", &found));
  item.ugain_present = found;
  item.eql = FiniteOrZero(decodeFloatNode(node, "eql", nullptr));
  item.eqm = FiniteOrZero(decodeFloatNode(node, "eqm", nullptr));
  item.eqh = FiniteOrZero(decodeFloatNode(node, "eqh", nullptr));

  // Older files have the duration in seconds; a file of ours has only milliseconds, which
  // read back as written (0 and the unknown -1 too).
  int msFound = 0;
  const int durationMs = decodeIntNode(node, "duration_ms", &msFound);
  int secondsFound = 0;
  const int seconds = decodeIntNode(node, "duration", &secondsFound);
  if (durationMs > 0 || (msFound && !secondsFound)) {
    item.duration = durationMs;
  } else if (secondsFound) {
    item.duration = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{seconds} * 1000, INT_MIN, INT_MAX));
  } else {
    item.duration = -1;
  }

  const int currentcue = decodeIntNode(node, "currentcue", nullptr);
  item.currentcue = (currentcue >= 1 && currentcue <= 20) ? currentcue - 1 : 0;
  for (int i = 0; i < kDatabaseCueCount; ++i) {
    char attribute[32];
    snprintf(attribute, sizeof(attribute), "cue%d", i + 1);
    item.cues[i] = std::max(decodeIntNode(node, attribute, nullptr), 0);
  }
  item.cue_in = std::max(decodeIntNode(node, "cue_in", nullptr), 0);
  item.cue_out = decodeIntNode(node, "cue_out", nullptr);
  for (int i = 0; i < kDatabaseLoopCount; ++i) {
    char attribute[32];
    snprintf(attribute, sizeof(attribute), "loop%d_in", i + 1);
    item.loops[i].in = decodeIntNode(node, attribute, nullptr);
    snprintf(attribute, sizeof(attribute), "loop%d_out", i + 1);
    item.loops[i].out = decodeIntNode(node, attribute, nullptr);
  }
  item.pitch_key = decodeIntNode(node, "pitch_key", nullptr);
  return true;
}

// Reads the songs of the file at path into map; false when the file is missing or is not
// a song database.
bool ReadDatabaseFile(const std::string& path, CQZDatabaseHashMap& map) {
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  if (!openXMLFile(path.c_str(), kRootName, &doc, &root, 0)) return false;
  for (xmlNode* node = root->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE ||
        xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(kSongName)) != 0) {
      continue;
    }
    TQZDatabaseItem item;
    // A later song of the same name replaces the earlier one.
    if (ReadSong(node, item)) map[item.name] = item;
  }
  closeXMLFile(doc);
  return true;
}

void WriteSong(std::ostream& out, const TQZDatabaseItem& item) {
  out << "<song name=\"" << EscapeStrForXML(wxString(item.name)) << "\" ";
  out << "bpm=\"" << item.bpm << "\" ";
  out << "duration_ms=\"" << item.duration << "\" ";
  if (item.pgain_present) out << "pgain=\"" << item.pgain << "\" ";
  if (item.ugain_present) out << "ugain=\"" << item.ugain << "\" ";
  out << "eql=\"" << item.eql << "\" ";
  out << "eqm=\"" << item.eqm << "\" ";
  out << "eqh=\"" << item.eqh << "\" ";
  out << "currentcue=\"" << item.currentcue + 1 << "\" ";
  for (int i = 0; i < kDatabaseCueCount; ++i) {
    if (item.cues[i] >= 1) out << "cue" << i + 1 << "=\"" << item.cues[i] << "\" ";
  }
  out << "cue_in=\"" << item.cue_in << "\" ";
  out << "cue_out=\"" << item.cue_out << "\" ";
  for (int i = 0; i < kDatabaseLoopCount; ++i) {
    if (item.loops[i].in >= 1) {
      out << "loop" << i + 1 << "_in=\"" << item.loops[i].in << "\" ";
      out << "loop" << i + 1 << "_out=\"" << item.loops[i].out << "\" ";
    }
  }
  out << "pitch_key=\"" << item.pitch_key << "\" ";
  out << "/>\n";
}

// Writes every song of map as the database file's new version.
bool WriteDatabaseFile(const std::string& path, const CQZDatabaseHashMap& map) {
  if (path.empty()) return false;
  databaseFile.OpenForSave(path);
  return databaseFile.Save([&map](std::ostream& out) {
    // Songs in name order, so the same database always gives the same file.
    std::vector<const TQZDatabaseItem*> items;
    items.reserve(map.size());
    for (const auto& entry : map) items.push_back(&entry.second);
    std::sort(items.begin(), items.end(),
              [](const TQZDatabaseItem* a, const TQZDatabaseItem* b) { return a->name < b->name; });
    out << "<" << kRootName << " version=\"100\">\n";
    for (const TQZDatabaseItem* item : items) WriteSong(out, *item);
    out << "</" << kRootName << ">\n";
  });
}

}  // namespace

int InitSongDatabase(wxString path) {
  {
    DatabaseGuard guard;
    delete theSongsDatabaseHashMap;
    theSongsDatabaseHashMap = new CQZDatabaseHashMap();
    databaseChanged = false;
  }
  const std::string file = Utf8Path(path);
  CQZDatabaseHashMap fromFile;
  if (file.empty() || !databaseFile.Open(file)) return 0;
  if (!ReadDatabaseFile(file, fromFile)) {
    databaseFile.MarkDamaged();
    return 0;
  }
  databaseFile.MarkRead();

  DatabaseGuard guard;
  if (!theSongsDatabaseHashMap) return 0;
  for (auto& entry : fromFile) (*theSongsDatabaseHashMap)[entry.first] = std::move(entry.second);
  return 1;
}

int DeinitSongDatabase(wxString path) {
  CQZDatabaseHashMap* map = nullptr;
  bool needsWriting = false;
  {
    // The map leaves the shared state at once; writing it needs no lock.
    DatabaseGuard guard;
    map = theSongsDatabaseHashMap;
    theSongsDatabaseHashMap = nullptr;
    needsWriting = databaseChanged;
    databaseChanged = false;
  }
  if (!map) return 0;
  needsWriting = needsWriting || databaseFile.GetState() == QZStore::State::Read;
  const bool ok = !needsWriting || WriteDatabaseFile(Utf8Path(path), *map);
  databaseFile = QZStore();
  delete map;
  return ok ? 1 : 0;
}

int FindSongInDatabase(wxString name, TQZDatabaseItem& item) {
  DatabaseGuard guard;
  if (!theSongsDatabaseHashMap) return 0;
  const auto found = theSongsDatabaseHashMap->find(name.ToStdWstring());
  if (found == theSongsDatabaseHashMap->end()) return 0;
  item = found->second;
  item.bpm = SaneBpm(item.bpm);
  return 1;
}

int AddOrUpdateSongInDatabase(TQZDatabaseItem& item) {
  DatabaseGuard guard;
  if (!theSongsDatabaseHashMap) return 0;
  (*theSongsDatabaseHashMap)[item.name] = item;
  databaseChanged = true;
  return 1;
}

void ResetDatabaseItem(TQZDatabaseItem& item) {
  item = TQZDatabaseItem();
}

int ClearDatabase() {
  DatabaseGuard guard;
  if (!theSongsDatabaseHashMap) return 0;
  theSongsDatabaseHashMap->clear();
  databaseChanged = true;
  return 1;
}
