/*
 * Keeps a table of rows that is searched linearly by name and deck, and reports changes by
 * comparing each row's current content with a copy of what was last reported. Setters only store,
 * so several writes between two reports collapse into the last one. The report walks the table,
 * calls out with copies of a row and then records those copies as reported.
 */
#include "controllers/QZControllerNotifications.h"

#include <cstring>

#include "common/QZCommonUtils.h"
#include "controllers/Controllers.h"

namespace {

const char* const kDeckRowNames[] = {
    "play",       "cue",         "keyLock",    "pitchIs0",    "loopSize",   "loopIn",
    "looping",    "monitor",     "onbeat",     "cuepos1",     "cuepos2",    "cuepos3",
    "cuepos4",    "cuepos5",     "cuepos6",    "cuepos7",     "cuepos8",    "cuepos9",
    "cuepos10",   "artist",      "title",      "analogIn",    "timecodeIn", "brake",
    "reverse",    "fxPan",       "fxFlanger",  "fxPhaser",    "fxReverb",   "fxEcho",
    "fxDelay",    "fxBeatwaw",   "killLow",    "killMid",     "killHigh",   "micKillLow",
    "micKillMid", "micKillHigh"};
const char* const kGlobalRowNames[] = {"sampler1", "sampler2", "sampler3", "sampler4",
                                       "sampler5", "sampler6", "sampler7", "sampler8",
                                       "onAir",    "talkOver", "autoDj",   "random",
                                       "lbMode"};
constexpr int kRowDecks = 4;
constexpr int kDeckRowNameCount = sizeof kDeckRowNames / sizeof kDeckRowNames[0];
constexpr int kGlobalRowNameCount = sizeof kGlobalRowNames / sizeof kGlobalRowNames[0];
// 38 deck names times 4 decks plus 13 global names gives 165, so adding a name means changing the
// total too.
static_assert(kDeckRowNameCount * kRowDecks + kGlobalRowNameCount ==
              kControllerNotificationsTotal);

// Clearing current and reported content together leaves the row unchanged, so naming it triggers
// no report.
void NameRow(int row, const char* name, int deck) {
  TControllerNotification& r = ctrlNotifs[row];
  std::memset(&r, 0, sizeof r);
  r.name = name;
  r.deck = deck;
}

void NameRows() {
  int row = 0;
  for (const char* name : kDeckRowNames) {
    // Decks of one name are adjacent: "cue" is the second name, so its deck 2 is row 1 * 4 + 2 =
    // 6.
    for (int deck = 0; deck < kRowDecks; ++deck) NameRow(row++, name, deck);
  }
  for (const char* name : kGlobalRowNames) NameRow(row++, name, -1);
}

// Runs during static initialization, so names are non-null before lookups compare them; the table
// itself is only zero-initialized, so nothing overwrites them later.
const bool rowsNamed = (NameRows(), true);

bool Unchanged(const TControllerNotification& r) {
  return r.value == r.previousValue && r.dvalue == r.previousDvalue &&
         std::strcmp(r.text, r.previousText) == 0;
}

}  // namespace

TControllerNotification ctrlNotifs[kControllerNotificationsTotal];

TControllerNotification* getCtrlNotifs() { return ctrlNotifs; }
int getCtrlNotifsTotal() { return kControllerNotificationsTotal; }

void SetControllerNotification(const char* name, int deck, int value, double dvalue,
                               const char* text) {
  if (name == nullptr) return;
  for (TControllerNotification& r : ctrlNotifs) {
    if (r.deck != deck || std::strcmp(r.name, name) != 0) continue;
    r.value = value;
    r.dvalue = dvalue;
    // A null text keeps the row's earlier text, which still counts in the comparison.
    if (text != nullptr) CopyUtf8Bounded(r.text, sizeof r.text, text);
    return;
  }
}

void ReportControllerNotifications(QZNotificationReaction reaction) {
  for (TControllerNotification& r : ctrlNotifs) {
    if (Unchanged(r)) continue;
    // The reaction and the scripts may set rows again: they report what was current.
    const int value = r.value;
    const double dvalue = r.dvalue;
    char text[kControllerNotificationTextSize];
    std::memcpy(text, r.text, sizeof text);
    if (reaction != nullptr) reaction(r.name, r.deck, value, dvalue, text);
    CQZHardwareController::SendNotificationToAll(r.name, r.deck, value, dvalue, text);
    // Storing the copies, not the row, keeps a nested write pending: if 1 is reported and a script
    // sets 2 meanwhile, 1 is recorded and the next report sends 2.
    r.previousValue = value;
    r.previousDvalue = dvalue;
    std::memcpy(r.previousText, text, sizeof text);
  }
}

void ResetControllerNotifications() {
  // Changes not yet reported are dropped.
  NameRows();
}
