// The handlers of the effect section of each deck and of the effect pages: the seven built-in
// deck effects (button, dry/wet and two parameters), the tab buttons of the main page group,
// the effect-add buttons that pop up the plug-in menu, and the bank of four assignable effect
// buttons per deck that the Hercules controllers use.
// Threads: main thread only; the effect values they set are plain values the audio thread
// reads.
#include <wx/filename.h>
#include <wx/filedlg.h>

#include <vector>

#include "app/MainFunctions.h"
#include "app/MainFunctionsHandlerControls.h"
#include "app/QZHandlers.h"
#include "common/QZLanguages.h"
#include "controllers/QZControllerNotifications.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZDropDownList.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "platform/UiHooks.h"

using namespace kova::app::handlers;

// Turns presses and slider moves in the effect sections into calls on the deck's mixer channel,
// then brings captions and lights into line through display-only helpers. Page buttons act as one
// group: a press darkens the others and picks the panel of Groups[0]. The bank keeps one
// assignment per deck and button in FDeck_ZaravuzezFX_Id; choosing a list entry unloads the old
// assignment before the new one is stored, and a bank press is replayed on the assigned control.
// FDeck_ZaravuzezFXBeforeChange has to run before FDeck_ZaravuzezFXChange, because a cancelled
// sample choice restores what it saved.
int FDeck_ZaravuzezFX_PrevSelectedItemIndex = 0;
// One index and caption serve the bank lists of both decks, so they describe only the list that
// was last about to change.
wxString FDeck_ZaravuzezFX_PrevSelectedItemText;

namespace {

// The seven built-in deck effects: their slot in the deck's channel (the controls' tag),
// the middle of their control names and their controller notification.
struct DeckEffect {
  // Goes to the channel unchanged, so it must equal the tag the handlers receive. The numbers have
  // gaps: 2, 3, 5 and 6 have no row.
  int slot;
  // EffectControl builds action names from it: "echo" with "_drywet" gives "deck_fx_echo_drywet",
  // so the spelling must match the action names.
  const char* name;
  const char* notification;
};
const DeckEffect kDeckEffects[] = {
    {1, "pan", "fxPan"},       {4, "flanger", "fxFlanger"}, {10, "phaser", "fxPhaser"},
    {8, "reverb", "fxReverb"}, {9, "echo", "fxEcho"},       {7, "delay", "fxDelay"},
    {0, "beatwaw", "fxBeatwaw"}};

// Compares slot values and not array positions: slot 4 finds "flanger" in the second row. For a
// slot without a row the callers have already set the channel and skip just the display and the
// notification.
const DeckEffect* EffectOfSlot(int slot) {
  for (const DeckEffect& effect : kDeckEffects) {
    if (effect.slot == slot) return &effect;
  }
  return nullptr;
}

// An empty suffix gives the name of the effect's button itself.
wxString EffectControl(const DeckEffect& effect, const char* suffix) {
  return wxString("deck_fx_") + effect.name + suffix;
}

// Slider positions run from 0 to 1000, and the integer division drops the remainder: 755 shows as
// 75%.
wxString Percent(int sliderValue) { return wxString::Format("%d%%", sliderValue / 10); }

// The deck is checked before the array is indexed, so a deck of -1 gives null. The channel itself
// may be null too, which is why callers test the result.
CQZMixerChannel* DeckChannel(int deck) { return IsHandlerDeck(deck) ? MixerChannelDeck[deck] : nullptr; }

// ---- Pages ----

constexpr int kPlaylistPage = 0;
// Panels 1 and 2 belong to decks 0 and 1 and are reached as deck + 1, so the fixed pages start at
// 3.
constexpr int kMicrophonePage = 3;
constexpr int kMasterPage = 4;
constexpr int kSamplesPage = 5;

// A value of 0 means the page button was switched off, and that leads back to the playlist.
void ShowMainPage(int value, int page) {
  if (QZCustomGroup* group = QZBaseWindow::Groups[0]) group->SetCurrentPanel(value ? page : kPlaylistPage);
}

// Every page button but the one pressed goes dark (display only).
enum PageButton { kDeckAPage, kDeckBPage, kMicPage, kMasterPageButton, kSamplesPageButton };
// The kept button is not touched, because it already carries the state the press gave it.
void SwitchOffPageButtonsBut(PageButton keep) {
  if (keep != kDeckAPage) ShowSwitched("fx_sel", 0, 0);
  if (keep != kDeckBPage) ShowSwitched("fx_sel", 1, 0);
  if (keep != kMicPage) ShowSwitched("fx_mic_sel", kGlobalDeck, 0);
  if (keep != kMasterPageButton) ShowSwitched("fx_master_sel", kGlobalDeck, 0);
  if (keep != kSamplesPageButton) ShowSwitched("fx_samples_sel", kGlobalDeck, 0);
}

}  // namespace

// Works the opposite way to the page handlers: it reads the shown panel and sets all five lights
// from it. Panel 2 lights fx_sel of deck 1 alone; the playlist, or a missing group, leaves all
// five dark.
void ShowPageButtonsOfShownPage() {
  QZCustomGroup* group = QZBaseWindow::Groups[0];
  const int page = group ? group->currentPage : kPlaylistPage;
  ShowSwitched("fx_sel", 0, page == 1);
  ShowSwitched("fx_sel", 1, page == 2);
  ShowSwitched("fx_mic_sel", kGlobalDeck, page == kMicrophonePage);
  ShowSwitched("fx_master_sel", kGlobalDeck, page == kMasterPage);
  ShowSwitched("fx_samples_sel", kGlobalDeck, page == kSamplesPage);
}

namespace {

// ---- The effect bank ----

// The entries of a bank list that press a deck control, with the control.
struct BankEntry {
  // The entry's position in the drop-down list. Of the numbers skipped here, 10 loads a sample,
  // while 4, 9, 11 and 13 assign nothing.
  int entry;
  const char* control;
};
const BankEntry kBankEntries[] = {
    {0, "deck_loop_1"},   {1, "deck_loop_2"},       {2, "deck_loop_4"},    {3, "deck_loop_8"},
    {5, "deck_fx_pan"},   {6, "deck_fx_echo"},      {7, "deck_fx_flanger"}, {8, "deck_fx_delay"},
    {12, "deck_setcue"},  {14, "deck_brake"},       {15, "deck_reverse"}};
constexpr int kLoadSampleEntry = 10;
// Added to the bank button to get its mixer fader: button 2 uses fader 5.
constexpr int kSamplerChannelOffset = 3;
constexpr int kFullLevel = 127;

const char* BankEntryControl(int entry) {
  for (const BankEntry& row : kBankEntries) {
    if (row.entry == entry) return row.control;
  }
  return nullptr;
}

// Guards the indexing of FDeck_ZaravuzezFX_Id and Sampler, so it must pass before either is read.
bool IsBankButton(int button) { return button >= 0 && button < kEffectBankButtons; }

// Buttons count from 0 in the code and from 1 in the action names: button 0 is
// "zaravuzez_fx_sel_1".
wxString BankListName(int button) { return wxString::Format("zaravuzez_fx_sel_%d", button + 1); }
wxString BankButtonName(int button) { return wxString::Format("zaravuzez_fx_on_%d", button + 1); }

// Tests a range of indices, so the loop actions must stay together in the action table, with
// deck_loop_1 first, deck_loop_8 last and no other action between them.
bool IsLoopAssignment(int action) {
  return action >= GetActionIndex("deck_loop_1") && action <= GetActionIndex("deck_loop_8");
}

// A press as a controller sends it: note on, then note off.
void EmulatePress(QZCustomControl* control, int deck) {
  control->EmulateAction(kQZInputMidi, 0x90, 0, 0, kQZRelativeMidiMarker, -1, -1, -1, -1, 127, L' ', deck);
  control->EmulateAction(kQZInputMidi, 0x80, 0, 0, kQZRelativeMidiMarker, -1, -1, -1, -1, 0, L' ', deck);
}

// Loads a chosen sample into slot b; the assignment, or 0 when the user cancelled.
int ChooseSampleForBank(CQZDropDownList* list, int deck, int button) {
  const wxString wildcard = GetTextByName("txt_all_supported_files") + "|*.mp3;*.wav;*.aif;*.m4a;*.wma;*.ogg";
  std::vector<wxString> paths;
  const bool chosen = kova::platform::GetUiHooks().ChooseFiles(
      MainFrame, GetTextByName("txt_load_sample_title"), SampleDialogStartFolder(theSamplesDir),
      wildcard,
      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR, LanguageButtonLabels(), paths);
  // Nothing has been unloaded yet, so after a cancel the old assignment still works and only the
  // list's index and caption have to be put back.
  if (!chosen || paths.empty()) {
    list->SetSelected(FDeck_ZaravuzezFX_PrevSelectedItemIndex, 0);
    list->SetCaption(FDeck_ZaravuzezFX_PrevSelectedItemText);
    return 0;
  }
  const wxString& path = paths.front();
  NoteSampleFileChosen(path);
  // Must come before Open: the old assignment may be a sample in this same slot, and unloading it
  // later would close the file just opened.
  FDeck_ZaravuzezFXUnloadEffectBank(deck, button);
  CSamplerPlayer* slot = Sampler[button];
  const bool opened = slot && slot->Open(path);
  list->SetCaption(opened ? wxFileName(path).GetName() : wxString("error"));
  if (mixer) {
    mixer->SetFaderPosition(button + kSamplerChannelOffset, kFullLevel);
    mixer->SetCuePFLFaderPosition(button + kSamplerChannelOffset, kFullLevel);
  }
  return kEffectBankSample;
}

}  // namespace

// ---- Built-in deck effects ----

void FDeck_FX(int value, int tag, int deck) {
  CQZMixerChannel* channel = DeckChannel(deck);
  if (!channel) return;
  // Any non-zero value counts as on and is reduced to 1 for the channel and the notification.
  const int on = value != 0;
  channel->EnableFx(tag, on, 1);
  const DeckEffect* effect = EffectOfSlot(tag);
  if (!effect) return;
  SetControllerNotification(effect->notification, deck, on, 0.0, nullptr);
  // The dry/wet slider's change handler applies the mix and lights the button.
  MoveSlider(EffectControl(*effect, "_drywet").utf8_str(), deck, on ? 1000 : 0);
  // Set here as well, because MoveSlider does nothing in a skin without the slider and the caption
  // would keep its old text.
  ShowCaption(EffectControl(*effect, "_drywet_val").utf8_str(), deck, on ? "100%" : "0%");
}

// Scales the slider to a mix from 0.0 to 1.0. The button lights above the middle: 500 leaves it
// dark, 501 lights it.
void FDeck_FX_DryWet(int value, int tag, int deck) {
  CQZMixerChannel* channel = DeckChannel(deck);
  if (!channel) return;
  channel->SetFxDryWet(tag, value / 1000.0f);
  const DeckEffect* effect = EffectOfSlot(tag);
  if (!effect) return;
  // Must stay display only. A real press would run FDeck_FX, which sends the slider to 0 or 1000
  // while the user is still moving it.
  ShowSwitched(EffectControl(*effect, "").utf8_str(), deck, value > 500);
  ShowCaption(EffectControl(*effect, "_drywet_val").utf8_str(), deck, Percent(value));
}

// A position of 250 sets the parameter to 0.25 and shows "25%".
void FDeck_FX_Param1(int value, int tag, int deck) {
  CQZMixerChannel* channel = DeckChannel(deck);
  if (!channel) return;
  channel->SetFxParam1(tag, value / 1000.0f);
  if (const DeckEffect* effect = EffectOfSlot(tag)) {
    ShowCaption(EffectControl(*effect, "_param1_val").utf8_str(), deck, Percent(value));
  }
}

void FDeck_FX_Param2(int value, int tag, int deck) {
  CQZMixerChannel* channel = DeckChannel(deck);
  if (!channel) return;
  channel->SetFxParam2(tag, value / 1000.0f);
  if (const DeckEffect* effect = EffectOfSlot(tag)) {
    ShowCaption(EffectControl(*effect, "_param2_val").utf8_str(), deck, Percent(value));
  }
}

// ---- Page buttons ----

void FDeck_SelectFXtab(int value, int, int deck) {
  if (!MainFrame || !IsHandlerDeck(deck)) return;
  SwitchOffPageButtonsBut(deck == 0 ? kDeckAPage : kDeckBPage);
  ShowMainPage(value, deck + 1);
}

void FMic_SelectFXtab(int value, int, int) {
  if (!MainFrame) return;
  SwitchOffPageButtonsBut(kMicPage);
  ShowMainPage(value, kMicrophonePage);
}

void FMaster_SelectFXtab(int value, int, int) {
  if (!MainFrame) return;
  SwitchOffPageButtonsBut(kMasterPageButton);
  ShowMainPage(value, kMasterPage);
}

void FSamples_SelectTab(int value, int, int) {
  if (!MainFrame) return;
  SwitchOffPageButtonsBut(kSamplesPageButton);
  ShowMainPage(value, kSamplesPage);
}

// ---- Effect-add buttons ----

void FDeck_AddFx(int, int tag, int deck) {
  if (!MainFrame || !IsHandlerDeck(deck)) return;
  // ShowSwitched runs no handler, so the page handler is called by hand to open the page. A page
  // that is already open is left as it is.
  if (!IsSwitchedOn("fx_sel", deck)) {
    ShowSwitched("fx_sel", deck, 1);
    FDeck_SelectFXtab(1, tag, deck);
  }
  PopupPluginsMenu(deck);
}

void FMic_AddFx(int, int tag, int deck) {
  if (!MainFrame) return;
  if (!IsSwitchedOn("fx_mic_sel", kGlobalDeck)) {
    ShowSwitched("fx_mic_sel", kGlobalDeck, 1);
    FMic_SelectFXtab(1, tag, deck);
  }
  // The menu's targets carry on from the deck numbers: 0 and 1 are the decks, 2 the microphone and
  // 3 the master.
  PopupPluginsMenu(2);
}

void FMaster_AddFx(int, int tag, int deck) {
  if (!MainFrame) return;
  if (!IsSwitchedOn("fx_master_sel", kGlobalDeck)) {
    ShowSwitched("fx_master_sel", kGlobalDeck, 1);
    FMaster_SelectFXtab(1, tag, deck);
  }
  PopupPluginsMenu(3);
}

// ---- The effect bank ----

void FDeck_ZaravuzezFXBeforeChange(int value, int button, int deck) {
  if (!MainFrame || !IsHandlerDeck(deck) || !IsBankButton(button)) return;
  auto* list = Named<CQZDropDownList>(BankListName(button).utf8_str(), deck);
  if (!list) return;
  FDeck_ZaravuzezFX_PrevSelectedItemIndex = value;
  FDeck_ZaravuzezFX_PrevSelectedItemText = list->GetCaption();
}

void FDeck_ZaravuzezFXChange(int entry, int button, int deck) {
  if (!MainFrame || !IsHandlerDeck(deck) || !IsBankButton(button)) return;
  auto* list = Named<CQZDropDownList>(BankListName(button).utf8_str(), deck);
  if (!list || !Named<CQZButton>(BankButtonName(button).utf8_str(), deck)) return;
  int assignment;
  if (const char* control = BankEntryControl(entry)) {
    // Reads the old assignment from the table, so it has to run before the new one is stored
    // below.
    FDeck_ZaravuzezFXUnloadEffectBank(deck, button);
    assignment = GetActionIndex(control);
  } else if (entry == kLoadSampleEntry) {
    assignment = ChooseSampleForBank(list, deck, button);
    // The user cancelled, so the table keeps the old assignment.
    if (assignment == 0) return;
  } else {
    return;  // separators cannot be chosen
  }
  FDeck_ZaravuzezFX_Id[deck][button] = assignment;
  UpdateLoopButtonsState(deck);
}

// Switches off what the bank button drives: a lit control is pressed once more, a sample is
// stopped and closed. The table entry stays, and FDeck_ZaravuzezFXChange overwrites it afterwards.
void FDeck_ZaravuzezFXUnloadEffectBank(int deck, int button) {
  if (!MainFrame || !IsHandlerDeck(deck) || !IsBankButton(button)) return;
  const int assignment = FDeck_ZaravuzezFX_Id[deck][button];
  if (assignment >= 1) {
    auto* target = dynamic_cast<CQZButton*>(GetActionControl(assignment, deck));
    if (!target) return;
    // The press toggles, so a dark control is left alone; pressing it would switch it on.
    if (target->GetSwitched()) EmulatePress(target, deck);
    // If the loop button is still lit after that press, the loop is ended on the deck directly.
    if (IsLoopAssignment(assignment) && target->GetSwitched() && decks[deck]) decks[deck]->ExitLoop(1);
  } else if (assignment == kEffectBankSample) {
    // The sample was loaded into slot b whichever deck's bank holds it.
    if (CSamplerPlayer* slot = Sampler[button]) {
      slot->SetPlaying(0);
      slot->Close();
    }
  }
  ShowSwitched(BankButtonName(button).utf8_str(), deck, 0);
}

void FDeck_ZaravuzezFXOnOff(int, int button, int deck) {
  if (!MainFrame || !IsHandlerDeck(deck) || !IsBankButton(button)) return;
  const int assignment = FDeck_ZaravuzezFX_Id[deck][button];
  // Assignments below 1 are not action indices, so there is no control to press.
  if (assignment < 1) return;
  QZCustomControl* target = GetActionControl(assignment, deck);
  if (!target) return;
  EmulatePress(target, deck);
  if (assignment == GetActionIndex("deck_setcue")) ShowSwitched(BankButtonName(button).utf8_str(), deck, 0);
}

// Presses the bank button on screen instead of the assigned control, so a controller takes the
// same path as a click. Without that button in the skin nothing happens.
void FDeck_ZaravuzezControllerFXOnOff(int, int button, int deck) {
  if (!IsHandlerDeck(deck) || !IsBankButton(button)) return;
  if (QZCustomControl* bankButton = ControlNamed(BankButtonName(button).utf8_str(), deck)) {
    EmulatePress(bankButton, deck);
  }
}
