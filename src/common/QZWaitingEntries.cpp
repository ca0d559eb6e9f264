#include "common/QZWaitingEntries.h"

#include <wx/string.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "common/QZLanguages.h"
#include "platform/UiHooks.h"

namespace {

// A name longer than this (a path nobody can read in a message) shows its start and its end.
constexpr size_t kLongestShownName = 120;
constexpr size_t kShownStart = 40;
constexpr size_t kShownEnd = 70;

const char* ReasonTextId(QZWaitingEntries::Reason reason) {
  switch (reason) {
    case QZWaitingEntries::Reason::kPluginNotListed:
      return "txt_waiting_for_plugin";
    case QZWaitingEntries::Reason::kPluginNotLoading:
      return "txt_waiting_for_plugin_to_load";
    case QZWaitingEntries::Reason::kFileMissing:
      return "txt_waiting_for_file";
    case QZWaitingEntries::Reason::kFileNotOpening:
      return "txt_waiting_for_file_to_open";
    case QZWaitingEntries::Reason::kPathTooLong:
      return "txt_waiting_path_too_long";
    case QZWaitingEntries::Reason::kPluginPathTooLong:
      return "txt_waiting_plugin_path_too_long";
    case QZWaitingEntries::Reason::kPluginRefused:
      return "txt_waiting_plugin_refused";
    case QZWaitingEntries::Reason::kNoSlot:
      return "txt_waiting_no_slot";
    case QZWaitingEntries::Reason::kSlotTakenLater:
      return "txt_waiting_slot_taken_later";
  }
  return "txt_waiting_for_file";
}

wxString ShownName(const std::string& utf8) {
  wxString name = wxString::FromUTF8(utf8.c_str());
  if (name.length() > kLongestShownName) {
    name = name.Left(kShownStart) + wxString::FromUTF8("\xE2\x80\xA6") + name.Right(kShownEnd);
  }
  return name;
}

// An entry for which its owner has no place to show it in (a sampler entry with no slot of its
// own) is in its file alone: the DJ finds no X for it, and the notice says where it is and how
// it goes.
bool InItsFileAlone(QZWaitingEntries::Reason reason) {
  return reason == QZWaitingEntries::Reason::kNoSlot ||
         reason == QZWaitingEntries::Reason::kSlotTakenLater;
}

std::mutex& LinesLock() {
  static std::mutex lock;
  return lock;
}
std::vector<wxString>& Lines() {
  static std::vector<wxString> lines;
  return lines;
}
// Whether a line queued tells an entry that is in its file alone.
bool& TellsAnEntryInItsFileAlone() {
  static bool tells = false;
  return tells;
}

}  // namespace

QZWaitingEntries::Id QZWaitingEntries::KeepInsteadOf(Place place, std::string element,
                                                     std::string name, Reason reason) {
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(),
                     [place](const Entry& e) { return e.insteadOf && e.place == place; }),
      entries_.end());
  entries_.push_back({std::move(element), std::move(name), reason, place, true, false, nextId_});
  return nextId_++;
}

QZWaitingEntries::Id QZWaitingEntries::KeepAfter(Place place, std::string element,
                                                 std::string name, Reason reason) {
  entries_.push_back({std::move(element), std::move(name), reason, place, false, false, nextId_});
  return nextId_++;
}

bool QZWaitingEntries::StandsInFor(Place place) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [place](const Entry& e) { return e.insteadOf && e.place == place; });
}

void QZWaitingEntries::WriteInsteadOf(std::ostream& out, Place place) const {
  for (const Entry& e : entries_) {
    if (e.insteadOf && e.place == place) out << e.element << '\n';
  }
}

void QZWaitingEntries::WriteAfter(std::ostream& out, Place place) const {
  for (const Entry& e : entries_) {
    if (!e.insteadOf && e.place == place) out << e.element << '\n';
  }
}

void QZWaitingEntries::Replaced(Place place) {
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(),
                     [place](const Entry& e) { return e.insteadOf && e.place == place; }),
      entries_.end());
}

void QZWaitingEntries::Removed(Place place, Place previous) {
  Replaced(place);
  // Those that followed the removed entry go after the ones that already follow previous, in
  // their own order: the file keeps its order.
  const auto followers =
      std::stable_partition(entries_.begin(), entries_.end(),
                            [place](const Entry& e) { return e.insteadOf || e.place != place; });
  for (auto it = followers; it != entries_.end(); ++it) it->place = previous;
}

std::vector<QZWaitingEntries::Shown> QZWaitingEntries::Entries() const {
  std::vector<Shown> shown;
  shown.reserve(entries_.size());
  for (const Entry& e : entries_) shown.push_back({e.id, e.place, e.insteadOf, e.name, e.reason});
  return shown;
}

bool QZWaitingEntries::Remove(Id id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [id](const Entry& e) { return e.id == id; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool QZWaitingEntries::Loaded(Id id, Place place) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [id](const Entry& e) { return e.id == id; });
  if (it == entries_.end()) return false;
  const Place was = it->place;
  const bool insteadOf = it->insteadOf;
  it = entries_.erase(it);
  // The entries of one place stand in the order the file has them: those after the loaded
  // one in its place (all that followed the entry it stood in for) now follow what loaded.
  for (auto e = insteadOf ? entries_.begin() : it; e != entries_.end(); ++e) {
    if (!e->insteadOf && e->place == was) e->place = place;
  }
  return true;
}

void QZWaitingEntries::Tell(const char* whereTextId) {
  const wxString where = GetTextByName(whereTextId);
  const wxString inTheFile = GetTextByName("txt_waiting_in_sampler_file");
  std::vector<wxString> lines;
  bool inItsFileAlone = false;
  for (Entry& e : entries_) {
    if (e.told) continue;
    e.told = true;
    const bool alone = InItsFileAlone(e.reason);
    inItsFileAlone = inItsFileAlone || alone;
    lines.push_back(SubstituteLanguageValue(
        GetTextByName(ReasonTextId(e.reason)),
        SubstituteLanguageValue(alone ? inTheFile : where, ShownName(e.name))));
  }
  std::lock_guard<std::mutex> guard(LinesLock());
  Lines().insert(Lines().end(), lines.begin(), lines.end());
  TellsAnEntryInItsFileAlone() = TellsAnEntryInItsFileAlone() || inItsFileAlone;
}

int ShowWaitingEntries() {
  std::vector<wxString> lines;
  bool inItsFileAlone = false;
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    lines.swap(Lines());
    std::swap(inItsFileAlone, TellsAnEntryInItsFileAlone());
  }
  if (lines.empty()) return 0;
  wxString howToRemove = GetTextByName("txt_waiting_entries_how_to_remove");
  if (inItsFileAlone) {
    howToRemove += " " + GetTextByName("txt_waiting_entries_how_to_remove_from_file");
  }
  kova::platform::GetUiHooks().ShowMessageList(GetTextByName("txt_waiting_entries"), lines,
                                               howToRemove,
                                               GetTextByName("txt_waiting_entries_title"), nullptr);
  return static_cast<int>(lines.size());
}
