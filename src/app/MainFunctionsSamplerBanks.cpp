// The sampler bank file "sampler.xml": which file each of the eight sampler slots holds and
// the slot's beats, auto-sync, loop, pitch and volume, kept between runs.
// Main thread only: read once at start-up (after the sampler panels exist), written once at
// shut-down (after the audio device has stopped). The state below is the main thread's.
#include <sys/stat.h>
#include <wx/string.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZFileSystem.h"
#include "common/QZStore.h"
#include "common/QZWaitingEntries.h"
#include "common/QZXmlUtils.h"
#include "dsp/QZSamplerPlayer.h"
#include "gui/QZSamplerGui.h"

namespace {

// A longer path does not fit the file's path buffers: such a slot is neither written nor read.
constexpr size_t kMaxBankPathBytes = 8191;

// The bank file as this run found it.
QZStore theBankFile;
// The slots' entries whose sample is away (a drive not plugged in) or whose path does not fit,
// kept for the file in their slots (Place: the slot number, 1 to 8) until the DJ puts
// another sample in the slot or clears it; and the entries that have no slot of their own (an
// index that names none, or a slot a later entry takes), kept after the slot whose entry came
// before them in the file (kStart: before every slot).
QZWaitingEntries theWaitingSlots;
// Of those, the entries whose slot a later entry of the file takes, by the slot they name: each
// is written before its slot's own line, never after it, so that the line still takes the slot
// at the next start; and each goes with its slot's line when the DJ clears the slot or the slot
// writes no line of its own (it holds nothing, or what no file keeps): kept, it would fill the
// slot at the next start.
std::vector<QZWaitingEntries::Id> theTakenLater[kSamplerSlots];

QZWaitingEntries::Place PlaceOfSlot(int slot) {
  return static_cast<QZWaitingEntries::Place>(slot + 1);
}

// The entries a later entry of the file overrode in the slot are written no more.
void ForgetTakenLater(int slot) {
  for (const QZWaitingEntries::Id id : theTakenLater[slot]) theWaitingSlots.Remove(id);
  theTakenLater[slot].clear();
}

CSamplerGui* SlotPanel(int slot) {
  return slot >= 0 && slot < CSamplerGui::kMaxStrips ? CSamplerGui::Samplers[slot] : nullptr;
}

void AppendAttribute(std::string& line, const char* name, const std::string& value) {
  line += name;
  line += "=\"";
  line += value;
  line += "\" ";
}

// The slot's element line, or empty when the slot is not saved: no audio, no file behind it
// (a deck loop), no panel, or a path too long for the file.
std::string SlotLine(int slot) {
  CSamplerPlayer* player = Sampler[slot];
  CSamplerGui* panel = SlotPanel(slot);
  if (!player || !panel || !player->IsLoaded()) return std::string();
  const wxString path = player->GetFileName();
  if (path.empty()) return std::string();
  const wxScopedCharBuffer utf8 = path.utf8_str();
  if (!utf8.data() || utf8.length() > kMaxBankPathBytes) return std::string();

  std::string line = "<sample ";
  AppendAttribute(line, "index", std::to_string(slot + 1));
  AppendAttribute(line, "file", EscapeStrForXML(utf8.data()));
  AppendAttribute(line, "beats", std::to_string(player->GetTotalBeats()));
  AppendAttribute(line, "autosync", std::to_string(player->GetAutoSync()));
  AppendAttribute(line, "loop", std::to_string(player->GetLooping()));
  AppendAttribute(line, "pitch", std::to_string(panel->GetPitch()));
  AppendAttribute(line, "volume", std::to_string(panel->GetVolume()));
  line += "/>\n";
  return line;
}

constexpr const char* kBanksOpen = "<sampler version=\"100\">\n";
constexpr const char* kBanksClose = "</sampler>\n";

// Everything after the XML declaration line. A slot that holds a sample (a deck loop too)
// has taken the place of the entry that waited there.
std::string BanksBody() {
  for (int slot = 0; slot < kSamplerSlots; ++slot) {
    if (Sampler[slot] && Sampler[slot]->IsLoaded()) theWaitingSlots.Replaced(PlaceOfSlot(slot));
    if (!theWaitingSlots.StandsInFor(PlaceOfSlot(slot)) && SlotLine(slot).empty()) {
      ForgetTakenLater(slot);
    }
  }
  std::ostringstream body;
  body << kBanksOpen;
  theWaitingSlots.WriteAfter(body, QZWaitingEntries::kStart);
  for (int slot = 0; slot < kSamplerSlots; ++slot) {
    if (theWaitingSlots.StandsInFor(PlaceOfSlot(slot))) {
      theWaitingSlots.WriteInsteadOf(body, PlaceOfSlot(slot));
    } else {
      body << SlotLine(slot);
    }
    theWaitingSlots.WriteAfter(body, PlaceOfSlot(slot));
  }
  body << kBanksClose;
  return body.str();
}

// The file's "file" attribute, or false when it is longer than a bank path may be.
bool ReadBankPath(xmlNode* node, wxString& path) {
  xmlChar* raw = decodeStrNode1(node, "file");
  if (!raw) {
    path.clear();
    return true;
  }
  const char* text = reinterpret_cast<const char*>(raw);
  const bool fits = std::strlen(text) <= kMaxBankPathBytes;
  if (fits) path = wxString::FromUTF8(text);
  xmlFree(raw);
  return fits;
}

// The file attribute as it stands, for the notice of a path too long to be read.
std::string RawBankPath(xmlNode* node) {
  xmlChar* raw = decodeStrNode1(node, "file");
  const std::string path = raw ? reinterpret_cast<const char*>(raw) : "";
  if (raw) xmlFree(raw);
  return path;
}

// Whether anything stands at path, whether it opens or not (a file the DJ may not read, a
// folder, a link that leads round in a circle): only a name that leads nowhere is missing.
bool SomethingStandsAt(const wxString& path) {
  const std::string bytes = FileSystemBytes(path);
  struct stat st;
  if (bytes.empty()) return false;
  if (stat(bytes.c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

// The slot the element names: its index less one, or -1 when its index is none of 1 to 8,
// missing or not a number.
int SlotOfElement(xmlNode* node) {
  const int index = decodeIntNode(node, "index", nullptr);
  return index >= 1 && index <= kSamplerSlots ? index - 1 : -1;
}

// What the notice calls an entry: its file as the element has it, or the element itself when
// it names no file.
std::string NoticeNameOf(const XmlFileElements& file, xmlNode* node) {
  xmlChar* raw = decodeStrNode1(node, "file");
  if (!raw) return file.ElementBytes(node);
  const std::string path = reinterpret_cast<const char*>(raw);
  xmlFree(raw);
  return path;
}

// Loads the slot the element takes. A slot whose sample does not load keeps the element for
// the file and shows in its strip that it waits.
void LoadSampleElement(const XmlFileElements& file, xmlNode* node, int slot) {
  CSamplerGui* panel = SlotPanel(slot);
  wxString path;
  if (!ReadBankPath(node, path)) {
    theWaitingSlots.KeepInsteadOf(PlaceOfSlot(slot), file.ElementBytes(node), RawBankPath(node),
                                  QZWaitingEntries::Reason::kPathTooLong);
    // Not read, the slot is left as it was: a sample it holds already takes the place.
    const bool holdsASample = Sampler[slot] && Sampler[slot]->IsLoaded();
    if (panel && !holdsASample) panel->ShowWaiting(wxString::FromUTF8(RawBankPath(node).c_str()));
    return;
  }
  const int volume = decodeIntNode(node, "volume", nullptr);
  const int pitch = decodeIntNode(node, "pitch", nullptr);
  const int beats = decodeIntNode(node, "beats", nullptr);
  const int autosync = decodeIntNode(node, "autosync", nullptr);
  const int loop = decodeIntNode(node, "loop", nullptr);
  if (panel) panel->LoadFileAndSetDetails(path, volume, pitch, beats, autosync, loop);
  // An element without a file names nothing that could come back.
  if (path.empty() || (Sampler[slot] && Sampler[slot]->IsLoaded())) {
    theWaitingSlots.Replaced(PlaceOfSlot(slot));
    return;
  }
  theWaitingSlots.KeepInsteadOf(PlaceOfSlot(slot), file.ElementBytes(node),
                                std::string(path.utf8_str().data()),
                                SomethingStandsAt(path) ? QZWaitingEntries::Reason::kFileNotOpening
                                                        : QZWaitingEntries::Reason::kFileMissing);
  if (panel) panel->ShowWaiting(path);
}

}  // namespace

int LoadSamplerBanks(const wxString& path) {
  const wxScopedCharBuffer utf8 = path.utf8_str();
  if (!utf8.data()) return 1;
  if (!theBankFile.Open(utf8.data())) {
    return theBankFile.GetState() == QZStore::State::Missing ? 1 : 0;
  }
  const XmlFileElements file(utf8.data(), "sampler");
  if (!file.Root()) {
    theBankFile.MarkDamaged();
    return 0;
  }
  theBankFile.MarkRead();
  theWaitingSlots.Clear();
  for (auto& ids : theTakenLater) ids.clear();
  std::vector<xmlNode*> samples;
  for (xmlNode* node = file.Root()->children; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && node->name &&
        std::strcmp(reinterpret_cast<const char*>(node->name), "sample") == 0) {
      samples.push_back(node);
    }
  }
  // Each element loads over the one before it in its slot: a slot is the last one's.
  xmlNode* takes[kSamplerSlots] = {};
  for (xmlNode* node : samples) {
    const int slot = SlotOfElement(node);
    if (slot >= 0) takes[slot] = node;
  }
  QZWaitingEntries::Place previous = QZWaitingEntries::kStart;
  for (xmlNode* node : samples) {
    const int slot = SlotOfElement(node);
    if (slot >= 0 && takes[slot] == node) {
      LoadSampleElement(file, node, slot);
      previous = PlaceOfSlot(slot);
      continue;
    }
    if (slot < 0) {
      theWaitingSlots.KeepAfter(previous, file.ElementBytes(node), NoticeNameOf(file, node),
                                QZWaitingEntries::Reason::kNoSlot);
      continue;
    }
    // The slots are written in their order: an entry that came after a later slot's in the
    // file goes right before its own slot's line instead, which the file had after it.
    // (The place before slot 1 is kStart.)
    const QZWaitingEntries::Place before =
        previous < PlaceOfSlot(slot) ? previous : PlaceOfSlot(slot - 1);
    theTakenLater[slot].push_back(
        theWaitingSlots.KeepAfter(before, file.ElementBytes(node), NoticeNameOf(file, node),
                                  QZWaitingEntries::Reason::kSlotTakenLater));
  }
  theWaitingSlots.Tell("txt_waiting_in_sampler");
  return 1;
}

void SamplerSlotCleared(int slot) {
  if (slot < 0 || slot >= kSamplerSlots) return;
  theWaitingSlots.Replaced(PlaceOfSlot(slot));
  ForgetTakenLater(slot);
}

int SaveSamplerBanks(const wxString& path) {
  const wxScopedCharBuffer utf8 = path.utf8_str();
  if (!utf8.data() || utf8.length() == 0) return 0;
  theBankFile.OpenForSave(utf8.data());
  const std::string body = BanksBody();
  return theBankFile.Save([&body](std::ostream& out) { out << body; }) ? 1 : 0;
}

void ForgetSamplerBanksState() {
  theBankFile = QZStore();
  theWaitingSlots.Clear();
  for (auto& ids : theTakenLater) ids.clear();
}
