// The handlers that put a track onto deck A or B and take it off again, accept tracks and
// files dropped on a deck or on the main window, take the next line of a list, tie a deck's
// tempo to the other deck and switch a deck over to its audio input. They never open a file
// themselves: they post the deck's open request and reset its controls; the deck's disk
// thread and the display update do the rest. Main thread only.
#include <wx/arrstr.h>
#include <wx/filename.h>

#include <cmath>
#include <cstdlib>

#include "app/DeckControls.h"
#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "controllers/QZControllersBehringer.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZDataBase.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZAbstractList.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"

int PlayAfterLoading[2] = {0, 0};

namespace {

using kova::app::DeckPlayerOf;
using kova::app::NamedControlAs;
using kova::app::ShowButtonSwitched;

// A deck with less than this many frames to go may be replaced without a question.
constexpr int kStillPlayingFrames = 88200;
// The crossfader positions from which a deck counts as out of the mix.
constexpr int kDeckAOutOfMixFrom = 112;
constexpr int kDeckBOutOfMixUpTo = 16;

// The effect buttons of a deck and the effect slots that FDeck_FX switches for them, in
// the order a reset switches them off.
struct DeckEffectButton {
  const char* name;
  int slot;
};
const DeckEffectButton kDeckEffectButtons[] = {
    {"deck_fx_pan", 1},    {"deck_fx_flanger", 4}, {"deck_fx_phaser", 10}, {"deck_fx_reverb", 8},
    {"deck_fx_echo", 9},   {"deck_fx_delay", 7},   {"deck_fx_beatwaw", 0}};
const char* const kResetSliders[] = {"deck_eq_low", "deck_eq_mid", "deck_eq_high", "deck_gain",
                                     "deck_cutoff_filter"};

bool IsDeckIndex(int deck) { return deck == 0 || deck == 1; }

bool OnItsSideOfTheCrossfader(int deck) {
  const int position = kova::app::CrossfaderPosition();
  return deck == 0 ? position < kDeckAOutOfMixFrom : position > kDeckBOutOfMixUpTo;
}

bool StillPlayingWithTimeToGo(CSoundSource* d) {
  return d->playing.load() != 0 && d->GetCurrentPos() < d->GetLength() - kStillPlayingFrames;
}

// Whether the user lets a playing deck in the mix be replaced: asked only then.
bool MayReplace(int deck, CSoundSource* d, const char* questionId) {
  if (!StillPlayingWithTimeToGo(d) || !OnItsSideOfTheCrossfader(deck)) return true;
  return showConfirmationDialog(GetTextByName(questionId), "") != 0;
}

void SetCaption(const char* action, int deck, const wxString& text) {
  if (auto* caption = NamedControlAs<CQZStaticText>(action, deck)) caption->SetCaption(text);
}

// Forward play without brake, on screen and on the controllers.
void ResetDirectionAndBrake(CSoundSource* d, int deck) {
  ShowButtonSwitched("deck_reverse", deck, 0);
  ShowButtonSwitched("deck_brake", deck, 0);
  FDeck_ReversePlay(0, 0, deck);
  d->SetBrake(0);
  MainNotification("brake", deck, 0, 0.0, nullptr);
}

void ResetEffectsAndEqualiser(int deck) {
  for (const DeckEffectButton& effect : kDeckEffectButtons) ShowButtonSwitched(effect.name, deck, 0);
  for (const DeckEffectButton& effect : kDeckEffectButtons) FDeck_FX(0, effect.slot, deck);
  for (const char* slider : kResetSliders) kova::app::MoveSliderTo(slider, deck, 0);
}

CQZPlaylist* ViewOfTag(int tag) {
  return NamedControlAs<CQZPlaylist>(tag == kSecondViewTag ? "wq_playlist" : "playlist", -1);
}

CQZBrowser* Browser() { return NamedControlAs<CQZBrowser>("browser", -1); }

// Takes the line that was loaded off the list: the one at index unless the list changed
// while the load asked the DJ, then the first that names the same file.
void RemoveLoadedLine(CQZAbstractList* list, int index, const TQZListElement& loaded) {
  const wxString& file = loaded.columns[kColumnFileName];
  auto names = [&](int line) {
    const TQZListElement* element = list->GetLineStrings(line);
    return element && element->columns[kColumnFileName] == file;
  };
  if (!names(index)) {
    index = -1;
    for (int line = 0; line < list->GetCount() && index < 0; ++line) {
      if (names(line)) index = line;
    }
  }
  if (index >= 0) list->RemoveOneLine(index, 0);
}

// A random line of n (n > 0).
int RandomLine(int n) {
  const long r = std::lrintf(static_cast<float>(rand()) * 0x1p-31f * n - 0.5f);
  return static_cast<int>(std::clamp<long>(r, 0, n - 1));
}

}  // namespace

// ---- Loading and unloading

namespace {

// A load whose file is not looked for first: one that is not there fails on the deck's disk
// thread, and the deck says it could not be loaded. Whether the deck took the load (the DJ
// may keep the playing song, an earlier load may still be on its way).
bool LoadOntoDeck(const wxString& path, TQZListElement* element, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return false;
  const int playAfterLoading = PlayAfterLoading[deck];
  // A load that does not go through must not leave its wish to play for a later one.
  PlayAfterLoading[deck] = 0;
  if (!playAfterLoading && !MayReplace(deck, d, "txt_confirm_load_deck")) return false;
  if (!d->OpenFileName(path, playAfterLoading, element, getIntPreference("AutoMixOn", 0)))
    return false;
  slow_reset_pitch[deck] = 0;

  SetCaption("deck_songname", deck, GetTextByName("txt_loading1"));
  SetCaption("deck_titlename", deck, GetTextByName("txt_loading1"));
  SetCaption("deck_artistname", deck, "");
  FDeck_CuePoint(0, 0, deck);
  kova::app::MoveSliderTo("deck_pitch_key", deck, 0);
  kova::app::MoveSliderTo("deck_pitch", deck, 0);
  ResetDirectionAndBrake(d, deck);
  if (getIntPreference("ResetDeckAfterLoad", 0) != 0) ResetEffectsAndEqualiser(deck);
  return true;
}

bool LoadFile(const wxString& path, TQZListElement* element, int deck) {
  if (!DeckPlayerOf(deck)) return false;
  if (!PathFileExists(path) && !path.EndsWith("$")) {
    PlayAfterLoading[deck] = 0;
    return false;
  }
  return LoadOntoDeck(path, element, deck);
}

bool LoadElementCopy(TQZListElement element, int deck) {
  return LoadFile(element.columns[kColumnFileName], &element, deck);
}

}  // namespace

void FDeck_LoadFile(wxString path, TQZListElement* element, int deck) {
  LoadFile(path, element, deck);
}

void FDeck_LoadFromCursor(int value, int tag, int deck) {
  if (!IsDeckIndex(deck) || !kova::app::HasMainWindow()) return;
  CQZPlaylist* view = ViewOfTag(tag);
  CQZAbstractList* list = view ? view->GetCurrentList() : nullptr;
  if (!list) return;
  const int cursor = list->GetMainCursor();
  if (cursor < 0 || cursor >= list->GetCount()) return;
  PlayAfterLoading[deck] = value > 0 ? 1 : 0;
  TQZListElement* element = view->GetLineStrings(cursor);
  if (!element) {
    PlayAfterLoading[deck] = 0;
    return;
  }
  LoadElementCopy(*element, deck);
}

void FDeck_LoadNext(int, int tag, int deck) {
  if (!IsDeckIndex(deck)) return;
  CQZPlaylist* view = ViewOfTag(tag);
  CQZBrowser* browser = Browser();
  if (!view || !browser) return;
  const int slot = browser->autoMixSlot;
  if (slot < 0 || slot >= CQZBrowser::kListSlots) return;
  CQZAbstractList* autoMix = browser->lists[slot].list;
  if (!autoMix) return;
  CQZAbstractList* list = view->GetCurrentList();
  const int viewLines = list ? list->GetCount() : 0;
  const int autoMixLines = autoMix->GetCount();
  const bool autoMixing = getIntPreference("AutoMixOn", 0) != 0 || automix_is_mixing != 0;
  const bool fromAutoMix =
      tag == kSecondViewTag ||
      (getIntPreference("AllowAutoMixOnAllLists", 0) == 0 && autoMixing && autoMixLines > 0);
  const bool random = getIntPreference("Random", 0) != 0;

  if (fromAutoMix) {
    if (autoMixLines == 0) return;
    const int index = random ? RandomLine(autoMixLines) : 0;
    TQZListElement copy;
    autoMix->GetLineStrings(index, copy);
    // The song leaves the list only for a deck that took it: every song taken is played.
    if (!LoadElementCopy(copy, deck)) return;
    RemoveLoadedLine(autoMix, index, copy);
    autoMix->SetNextCursor(0);
    view->UpdateCanvas();
    view->Refresh(false);
    return;
  }
  if (viewLines == 0) return;
  int index = list->GetNextCursor();
  if (index < 0 || index >= viewLines) index = 0;
  TQZListElement copy;
  list->GetLineStrings(index, copy);
  view->SetNextCursor(random ? RandomLine(viewLines) : (index + 1) % viewLines);
  LoadElementCopy(copy, deck);
}

void FDeck_Unload(int, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return;
  if (!MayReplace(deck, d, "txt_confirm_unload_deck")) return;
  d->OpenFileName(kDeckUnloadName, 0, nullptr, 0);
  slow_reset_pitch[deck] = 0;
  for (int column : {kColumnArtist, kColumnTitle, kColumnYear}) d->listElement.columns[column].clear();
  d->listElement.mediatype = -1;
  FDeck_CuePoint(0, 0, deck);
  kova::app::MoveSliderTo("deck_pitch", deck, 0);
  ResetDirectionAndBrake(d, deck);
}

// ---- Drops

void FDeck_DropItem(TQZListElement* element, void*, int deck, int, int, int, void*) {
  if (!element || !IsDeckIndex(deck) || !kova::app::HasMainWindow()) return;
  // A line whose file is gone is tried all the same, so that the deck says it could not be
  // loaded.
  TQZListElement copy = *element;
  LoadOntoDeck(copy.columns[kColumnFileName], &copy, deck);
}

void FDeck_DropFiles(const wxArrayString& names, void*, int deck) {
  if (!IsDeckIndex(deck) || !kova::app::HasMainWindow()) return;
  for (const wxString& name : names) {
    if (!PathFileExists(name)) continue;
    FDeck_LoadFile(name, nullptr, deck);
    return;
  }
  // Only files that are gone (moved or deleted since they were listed where they were dragged
  // from): the deck tries the first and says it could not be loaded, as for a file it cannot
  // read, instead of saying nothing. A folder is no file that went: folders alone leave the deck
  // with the song it holds.
  for (const wxString& name : names) {
    if (wxFileName::DirExists(name)) continue;
    LoadOntoDeck(name, nullptr, deck);
    return;
  }
}

void FMainWindowDropFiles(const wxArrayString& names, void*, int) {
  if (!kova::app::HasMainWindow()) return;
  CQZPlaylist* view = NamedControlAs<CQZPlaylist>("playlist", -1);
  if (!view) return;
  for (const wxString& name : names) {
    if (wxFileName::DirExists(name)) {
      view->AddDir(name, 1, 1);
    } else {
      view->AddFile(name, 1);
    }
  }
}

// ---- Match and sync

namespace {

// Clears both slow pitch returns, ties deck to other with tie, and shows the deck's pitch
// on its slider (whose change handler re-applies it).
template <typename Tie>
void TieDecks(int deck, int other, Tie tie) {
  if (!IsDeckIndex(deck) || !IsDeckIndex(other) || deck == other) return;
  CSoundSource* d = DeckPlayerOf(deck);
  CSoundSource* o = DeckPlayerOf(other);
  if (!d || !o) return;
  slow_reset_pitch[0] = 0;
  slow_reset_pitch[1] = 0;
  tie(d, o);
  kova::app::MoveSliderTo("deck_pitch", deck, -d->GetPitch());
}

}  // namespace

void FDeck_Match(int deck, int other) {
  TieDecks(deck, other, [](CSoundSource* d, CSoundSource* o) { d->MatchDeckToOtherDeck(o); });
}
void FDeck_Sync(int deck, int other) {
  TieDecks(deck, other, [](CSoundSource* d, CSoundSource* o) { d->SyncDeckToOtherDeck(o); });
}
void FDeck_Match(int, int, int deck) { FDeck_Match(deck, deck == 0 ? 1 : 0); }
void FDeck_Sync(int, int, int deck) { FDeck_Sync(deck, deck == 0 ? 1 : 0); }
void FDeck_SyncToA(int, int, int deck) { FDeck_Sync(deck, 0); }
void FDeck_SyncToB(int, int, int deck) { FDeck_Sync(deck, 1); }

// ---- The deck's audio input and timecode

void FDeck_AnalogIn(int value, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d || !kova::app::HasMainWindow() || !MixerChannelDeck[deck]) return;
  CLiveInputSource* input = DeckLiveIn[deck];
  if (value != 0) {
    if (input) input->UpdateMasterTempoStateFromOriginalSource();
    d->SetTimecodedVinylMode(1);
    if (input) MixerChannelDeck[deck]->ChangeSource(input);
    if (deck == 1) {
      BehringerBCD2000_SetLedOnOff(1, 1);
    } else {
      BehringerBCD2000_SetLedOnOff(2, 1);
      BehringerBCD2000_SetAnalogAToMicrophone(0);
    }
  } else {
    d->SetTimecodedVinylMode(0);
    MixerChannelDeck[deck]->ChangeSource(d);
    ShowButtonSwitched("deck_timecodein", deck, 0);
    FDeck_TimecodeIn(0, 0, deck);
    // The pitch label shows the deck's own pitch again, as the pitch slider writes it.
    if (auto* pitch = NamedControlAs<CQZSlider>("deck_pitch", deck)) pitch->SetPos(pitch->GetPos(), 0);
    if (deck == 1) {
      BehringerBCD2000_SetLedOnOff(1, 0);
    } else {
      BehringerBCD2000_SetLedOnOff(2, 0);
      BehringerBCD2000_SetAnalogAToMicrophone(1);
    }
  }
  MainNotification("analogIn", deck, value, 0.0, nullptr);
}

void FDeck_TimecodeIn(int value, int, int deck) {
  if (!IsDeckIndex(deck)) return;
  if (value != 0) {
    ShowButtonSwitched("deck_analogin", deck, 1);
    FDeck_AnalogIn(1, 0, deck);
  }
  if (CLiveInputSource* input = DeckLiveIn[deck]) input->SetTimeCodeMode(value != 0 ? 1 : 0);
  MainNotification("timecodeIn", deck, value, 0.0, nullptr);
}

void FDeck_TimecodeRelative(int value, int, int deck) {
  if (!IsDeckIndex(deck)) return;
  if (CLiveInputSource* input = DeckLiveIn[deck]) input->relativeMode.store(value);
}
