// The binding of every action control to its handler, with its tag, range, start position,
// switch mode, texts and drop callbacks. Runs once inside InitializeApplication, on the main
// thread, for the global controls and for decks A and B (the table's decks 2 and 3 get
// nothing). A control the control set did not make (its class is not built, or its action is
// unknown) is skipped.
#include <wx/tooltip.h>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZLanguages.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZDropDownList.h"
#include "gui/QZEditText.h"
#include "gui/QZGuiCore.h"
#include "gui/QZHintPlacement.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "opengl_directx/QZVideoEffectNames.h"

namespace {

// Stands in the deck argument for controls that belong to neither deck. GetActionControlIndex
// takes it in place of 0 or 1.
constexpr int kGlobal = -1;
// Subtype of a caption that shows the action's label text.
constexpr int kLabelCaptionSubtype = 1;
// The tag by which the partner playlist tells itself apart from the main one.
constexpr int kPartnerPlaylistTag = 111;

// Turns an action name into its slot in the Controls table and returns what is stored there. An
// unknown name gives null, and the slot itself may be empty, so callers test the result before
// they use it.
QZCustomControl* ControlOf(const char* action, int deck) {
  const int index = GetActionIndex(action);
  if (index == QZ_ACTION_NONE) return nullptr;
  return QZBaseWindow::Controls[GetActionControlIndex(index, deck)];
}

// ControlOf narrowed to one control class. dynamic_cast passes null through and also yields null
// for a control of another class, so one null test at the caller covers an unknown action, an
// empty slot and a class that does not match.
template <typename T>
T* As(const char* action, int deck) {
  return dynamic_cast<T*>(ControlOf(action, deck));
}

// One item per name of a name table (the video effects, the video transitions).
void AddNames(CQZDropDownList* list, int total, char* (*name)(int index, char* buffer)) {
  for (int i = 0; i < total; ++i) {
    // FromUTF8 copies the characters into the wxString, so the buffer can be local to the pass.
    // Its size is not handed to the name function, so a name written into it has to fit 64 bytes
    // with its terminator.
    char buffer[64];
    list->AddItem(wxString::FromUTF8(name(i, buffer)));
  }
}

// Which button slots a handler goes into.
enum ButtonSlots : int {
  // Each slot is one bit, so slots combine with |: kPress | kRightPress is 5 and puts the same
  // handler on both mouse buttons when they go down, kRelease | kRightRelease is 10 and does so
  // when they come up.
  kPress = 1,
  kRelease = 2,
  kRightPress = 4,
  kRightRelease = 8,
};

// Writes the handler into the named slots and leaves the others as they were. Callers that need a
// different handler for release or the right button therefore fill that slot afterwards through
// the returned pointer, which is null when there is no such button.
CQZButton* Button(const char* action, int deck, int slots, QZControlCallback handler, int tag = 0,
                  bool switchMode = false) {
  CQZButton* button = As<CQZButton>(action, deck);
  if (!button) return nullptr;
  if (slots & kPress) button->OnLeftClick = handler;
  if (slots & kRelease) button->OnLeftUnClick = handler;
  if (slots & kRightPress) button->OnRightClick = handler;
  if (slots & kRightRelease) button->OnRightUnClick = handler;
  button->SetTag(tag);
  if (switchMode) button->SetSwitchMode(1);
  return button;
}

// A static text whose left and right presses go to the handler.
void TextPress(const char* action, int deck, QZControlCallback handler, int tag = 0) {
  if (auto* text = As<CQZStaticText>(action, deck)) {
    text->OnLeftClick = handler;
    text->OnRightClick = handler;
    text->SetTag(tag);
  }
}

// What Slider() applies to a control. The change handler also runs when code moves the slider with
// SetPos(position, 0), as auto-mix does with the crossfader; userChange does not. The two has
// flags are needed because 0 is a valid minimum, maximum and position, so the numbers alone could
// not say "not given".
struct SliderSetup {
  QZControlCallback change = nullptr;
  QZControlCallback userChange = nullptr;
  bool hasRange = false;
  int minimum = 0;
  int maximum = 0;
  bool hasPosition = false;
  int position = 0;
  int tag = 0;
};

// Unlike Button(), this assigns both callbacks even when they are null, so a second call for the
// same slider replaces the first one's handlers. A range or start position that was not given is
// left alone, but the tag is written every time, 0 by default.
CQZSlider* Slider(const char* action, int deck, const SliderSetup& setup) {
  CQZSlider* slider = As<CQZSlider>(action, deck);
  if (!slider) return nullptr;
  slider->OnChange = setup.change;
  slider->OnChangeFired = setup.userChange;
  slider->SetTag(setup.tag);
  if (setup.hasRange) {
    slider->SetMin(setup.minimum);
    slider->SetMax(setup.maximum);
  }
  // Comes last so that the start position meets the final range, and so that a change handler this
  // sets off finds the handlers and the tag in place.
  if (setup.hasPosition) slider->SetPos(setup.position, 0);
  return slider;
}

// Change and UserChange begin a setup; Range, At and Tagged take one by value and return the
// altered copy, so they nest. At(Range(Change(FFaderDeck), 0, 127), 127) ends up with the change
// handler, both limits and position 127.
SliderSetup Change(QZControlCallback handler) {
  SliderSetup setup;
  setup.change = handler;
  return setup;
}
// Begins a fresh setup with the change slot null. It cannot be nested into one made by Change; a
// slider that needs both handlers gets userChange assigned by hand on the finished setup.
SliderSetup UserChange(QZControlCallback handler) {
  SliderSetup setup;
  setup.userChange = handler;
  return setup;
}
SliderSetup Range(SliderSetup setup, int minimum, int maximum) {
  setup.hasRange = true;
  setup.minimum = minimum;
  setup.maximum = maximum;
  return setup;
}
SliderSetup At(SliderSetup setup, int position) {
  setup.hasPosition = true;
  setup.position = position;
  return setup;
}
SliderSetup Tagged(SliderSetup setup, int tag) {
  setup.tag = tag;
  return setup;
}

// Goes through ControlOf rather than As because a drop target may be of any control class: texts,
// displays, sliders and the wheel share the same two callbacks.
void DropTarget(const char* action, int deck) {
  if (QZCustomControl* control = ControlOf(action, deck)) {
    control->SetOnDropCallbacks(FDeck_DropItem, FDeck_DropFiles);
  }
}

void Caption(const char* action, int deck, const wxString& text) {
  if (auto* caption = As<CQZStaticText>(action, deck)) caption->SetCaption(text);
}

// The built-in effects of a deck, in the order of their controls, with their effect slots.
struct DeckEffect {
  // The middle part of the action names: "deck_fx_" goes before it, and for the sliders a suffix
  // such as "_drywet" after it.
  const char* name;
  // Becomes the tag of the effect's button and of its three sliders, which is how the shared
  // handlers know which effect is meant. The slots do not follow the table's order.
  int slot;
};
const DeckEffect kDeckEffects[] = {{"pan", 1},  {"flanger", 4}, {"phaser", 10}, {"reverb", 8},
                                   {"echo", 9}, {"delay", 7},   {"beatwaw", 0}};

// Called once for each of the two decks. The handlers and tags are the same for both; d selects
// which deck's control receives them, and the names that find no control drop out inside the
// helpers.
void BindDeck(int d) {
  Button("deck_play_pause", d, kPress, FDeck_PlayPause);
  Button("deck_setcue", d, kPress, FDeck_SetCue);
  // The cue button acts while held, so press and release need different handlers. Button() can put
  // only one handler into the slots it is given, hence the second assignment. The rev, fwd, bend
  // and search buttons below follow the same pattern.
  if (auto* cue = Button("deck_cue", d, kPress, FDeck_CueClick)) cue->OnLeftUnClick = FDeck_CueUnClick;
  Button("deck_unload", d, kRelease, FDeck_Unload);
  if (auto* rev = Button("deck_rev", d, kPress, FDeck_RevClick)) rev->OnLeftUnClick = FDeck_RevUnClick;
  if (auto* fwd = Button("deck_fwd", d, kPress, FDeck_FwdClick)) fwd->OnLeftUnClick = FDeck_FwdUnClick;
  Button("deck_cue_play", d, kPress, FDeck_CuePlay);
  Button("deck_loop_in_end", d, kPress, FDeck_LoopInEnd);
  Button("deck_loop_out", d, kPress, FDeck_LoopOut);
  Button("deck_loop_out_or_reloop", d, kPress, FDeck_LoopOutOrReloop);
  Button("deck_loop_reloop", d, kPress, FDeck_LoopReloop);
  Button("deck_loop_less", d, kPress, FDeck_LoopLess);
  Button("deck_loop_more", d, kPress, FDeck_LoopMore);
  Button("deck_loop_prev", d, kPress, FDeck_LoopPrev);
  Button("deck_loop_next", d, kPress, FDeck_LoopNext);
  Button("deck_load", d, kRelease, FDeck_LoadNext);
  Button("deck_back_to_top", d, kPress, FDeck_BackToTop);
  Button("deck_kill_low", d, kPress | kRightPress, FDeck_KillLow, 0, true);
  Button("deck_kill_mid", d, kPress | kRightPress, FDeck_KillMid, 0, true);
  Button("deck_kill_high", d, kPress | kRightPress, FDeck_KillHigh, 0, true);
  if (auto* b = Button("deck_bend_down", d, kPress, FDeck_BendDown_Click)) b->OnLeftUnClick = FDeck_BendDown_UnClick;
  if (auto* b = Button("deck_bend_up", d, kPress, FDeck_BendUp_Click)) b->OnLeftUnClick = FDeck_BendUp_UnClick;
  if (auto* b = Button("deck_search_left", d, kPress, FDeck_SearchLeft_Click)) b->OnLeftUnClick = FDeck_SearchLeft_UnClick;
  if (auto* b = Button("deck_search_right", d, kPress, FDeck_SearchRight_Click)) b->OnLeftUnClick = FDeck_SearchRight_UnClick;
  Button("deck_scratch", d, kPress, FDeck_JogWheel_Scratch_Mode);
  Button("deck_reverse", d, kPress | kRightPress, FDeck_ReversePlay, 0, true);
  Button("deck_brake", d, kPress | kRightPress, FDeck_Brake, 0, true);
  for (const DeckEffect& effect : kDeckEffects) {
    const wxString base = wxString("deck_fx_") + effect.name;
    // The buffer from utf8_str() lives until the end of this call, which is long enough because
    // the name is used only for the lookup. Echo becomes "deck_fx_echo" with tag 9.
    Button(base.utf8_str(), d, kPress | kRightPress, FDeck_FX, effect.slot, true);
  }
  Button("fx_sel", d, kPress, FDeck_SelectFXtab);
  Button("fx_add", d, kRelease, FDeck_AddFx);
  const struct {
    const char* suffix;
    QZControlCallback handler;
  } kEffectSliders[] = {{"_drywet", FDeck_FX_DryWet}, {"_param1", FDeck_FX_Param1},
                        {"_param2", FDeck_FX_Param2}};
  // Three kinds times seven effects gives 21 sliders, each from 0 to 1000. The suffix selects the
  // handler and the slot selects the effect: "deck_fx_echo_param1" gets FDeck_FX_Param1 with tag
  // 9.
  for (const auto& kind : kEffectSliders) {
    for (const DeckEffect& effect : kDeckEffects) {
      const wxString name = wxString("deck_fx_") + effect.name + kind.suffix;
      Slider(name.utf8_str(), d, Tagged(Range(Change(kind.handler), 0, 1000), effect.slot));
    }
  }
  Slider("deck_volume", d, At(Range(Change(FFaderDeck), 0, 127), 127));
  SliderSetup gain = At(Range(Change(FGainDeck), -120, 120), 0);
  // The track handler is added by hand because Change has already begun this setup. Both handlers
  // stay in place: one for any change of the gain, one for the user's own moves.
  gain.userChange = FGainDeckTrack;
  Slider("deck_gain", d, gain);
  const char* const kLoopLengths[] = {"deck_loop_sixteenth", "deck_loop_eighth", "deck_loop_quarter",
                                      "deck_loop_half",      "deck_loop_1",      "deck_loop_2",
                                      "deck_loop_4",         "deck_loop_8",      "deck_loop_16",
                                      "deck_loop_32"};
  // The tag is the named loop length times 64, so it stays a whole number for the fractions too:
  // deck_loop_sixteenth gets 4, deck_loop_1 at index 4 gets 64 and deck_loop_32 at index 9 gets
  // 2048. This holds only while the names stay in doubling order.
  for (int i = 0; i < 10; ++i) {
    if (auto* b = Button(kLoopLengths[i], d, kPress, FDeck_LoopHalfBeats, 4 << i)) {
      b->OnRightClick = FDeck_LoopHalfBeats_RightPress;
      b->OnRightUnClick = FDeck_LoopHalfBeats_RightRelease;
    }
  }
  // Names count from 1 and tags from 0: deck_loop1 has tag 0 and deck_loop5 has tag 4. The four
  // handlers of a button share that tag.
  for (int i = 0; i < 5; ++i) {
    const wxString name = wxString::Format("deck_loop%d", i + 1);
    if (auto* b = Button(name.utf8_str(), d, kPress, FDeck_LoopNo_Press, i)) {
      b->OnLeftUnClick = FDeck_LoopNo_Release;
      b->OnRightClick = FDeck_LoopNo_RightPress;
      b->OnRightUnClick = FDeck_LoopNo_RightRelease;
    }
  }
  Button("deck_skip_beat_prev", d, kPress, FDeck_SkipBeat_Prev);
  Button("deck_skip_beat", d, kPress, FDeck_SkipBeat_Next);
  Button("deck_skip_bar_prev", d, kPress, FDeck_SkipBar_Prev);
  Button("deck_skip_bar", d, kPress, FDeck_SkipBar_Next);
  Button("deck_key_lock", d, kPress | kRightPress, FDeck_KeyLock);
  Button("deck_analogin", d, kPress | kRightPress, FDeck_AnalogIn);
  Button("deck_timecodein", d, kPress | kRightPress, FDeck_TimecodeIn);
  Button("zaravuzez_tune_scratch", d, kPress | kRightPress, FDeck_TuneScratch);
  Button("zaravuzez_vol_pitch", d, kPress | kRightPress, FDeck_PitchButton);
  Button("deck_reset_pitch", d, kPress, FDeck_ResetPitch);
  // Range without At: no start position is set for the pitch here, nor for the key, equaliser and
  // cutoff sliders below.
  SliderSetup pitch = Range(Change(FDeck_Pitch), -1600, 1600);
  pitch.userChange = FDeck_Pitch_Track;
  Slider("deck_pitch", d, pitch);
  // With only the user-change slot filled, a position written by code with SetPos(position, 0)
  // does not come back into FDeck_Pos. No range is given here either.
  if (CQZSlider* position = Slider("deck_pos", d, UserChange(FDeck_Pos))) {
    position->SetOnSizeOrLookChanged(FSliderPos_SkinChanged);
  }
  DropTarget("deck_pos", d);
  SliderSetup key = Range(Change(FDeck_PitchKey), -48, 48);
  key.userChange = FDeck_PitchKey_Track;
  Slider("deck_pitch_key", d, key);
  // One handler serves both key buttons; the tag carries the direction, 1 for up and -1 for down.
  Button("deck_key_up", d, kPress, FDeck_PitchKey_StepAdjust, 1);
  Button("deck_key_down", d, kPress, FDeck_PitchKey_StepAdjust, -1);
  Slider("deck_eq_low", d, Range(Change(FDeck_EqLow), -120, 120));
  Slider("deck_eq_mid", d, Range(Change(FDeck_EqMid), -120, 120));
  Slider("deck_eq_high", d, Range(Change(FDeck_EqHigh), -120, 120));
  Slider("deck_cutoff_filter", d, Range(Change(FDeck_Cutoff), -64, 0));
  Button("deck_sync", d, kPress, FDeck_Sync);
  Button("deck_sync_to_a", d, kPress, FDeck_SyncToA);
  Button("deck_sync_to_b", d, kPress, FDeck_SyncToB);
  Button("deck_match", d, kPress, FDeck_Match);
  Button("deck_monitor", d, kPress, FDeck_Monitor);
  Button("deck_edit_bpm", d, kRelease | kRightRelease, FEditSongBPM, 0);
  TextPress("deck_bpm", d, FEditSongBPM, 0);
  TextPress("deck_pitch_tempo", d, FDeck_ResetPitch, 0);
  TextPress("deck_elapsed", d, FToggleTimeMode);
  TextPress("deck_remained", d, FToggleTimeMode);
  for (const char* name : {"deck_songname", "deck_artistname", "deck_titlename", "sd_deck",
                           "sd_deck_alt", "deck_wheel", "dz_deck"}) {
    DropTarget(name, d);
  }
  BindScratchSurfaces(d);
  // The tags tell the deck's two sound displays apart, 0 for the main one and 1 for the
  // alternative. The alternative also has its keyboard and MIDI shortcut totals set to zero below.
  if (QZCustomControl* display = ControlOf("sd_deck", d)) display->SetTag(0);
  if (QZCustomControl* display = ControlOf("sd_deck_alt", d)) {
    display->SetTag(1);
    display->SetTotalShortcutsKB(0);
    display->SetTotalShortcutsMIDI(0);
  }
  // The song name and the title both carry the invitation to drop a file, and the artist is
  // blanked, so an empty deck shows the invitation whichever of the two texts the skin displays.
  Caption("deck_songname", d, GetTextByName("txt_drag_file_here_to_load"));
  Caption("deck_artistname", d, "");
  Caption("deck_titlename", d, GetTextByName("txt_drag_file_here_to_load"));
  // Only the drop callbacks of this control are set here; its press handler comes from
  // BindRemainingDeck.
  DropTarget("deck_playlive", d);
  if (auto* name = As<CQZStaticText>("deck_songname", d)) name->SetAllowScrolling(1);
}

void BindGlobals() {
  // Not put into switch mode here: FAutoMixSwitch just writes the AutoMixOn setting, and the
  // reaction to that setting lights the button.
  Button("autodj", kGlobal, kPress | kRightPress, FAutoMixSwitch);
  Button("autodj_next", kGlobal, kPress, FAutoMixNext);
  Slider("mic_gain", kGlobal, At(Range(Change(FGainMic), -120, 120), 0));
  Slider("master_gain", kGlobal, At(Range(Change(FGainMaster), -120, 120), 0));
  // The two monitor gains share a handler and a range; the tag, 0 or 1, tells it which one moved.
  Slider("monitor_gain", kGlobal, Tagged(At(Range(UserChange(FGainMonitor), -40, 0), 0), 0));
  Slider("monitor_gain2", kGlobal, Tagged(At(Range(UserChange(FGainMonitor), -40, 0), 0), 1));
  Slider("cf_curve", kGlobal, At(Range(UserChange(FCFCurve), 0, 100), 50));
  // Both handlers are needed: auto-mix moves this slider from code and must reach the mixer
  // through FCrossFader without FCrossFaderTrack ending the slide. The range has to match the 0
  // and 127 that auto-mix uses as its ends. The start at 63 is below its limit of 64, so the first
  // FAutoMixNext from there slides towards B.
  SliderSetup crossfader = At(Range(Change(FCrossFader), 0, 127), 63);
  crossfader.userChange = FCrossFaderTrack;
  Slider("crossfader", kGlobal, crossfader);
  Slider("cf_audio", kGlobal, At(Range(UserChange(FCFAudioTrack), 0, 127), 63));
  Slider("cf_video", kGlobal, At(Range(UserChange(FCFVideoTrack), 0, 127), 63));
  Slider("cf_video_alt", kGlobal, At(Range(UserChange(FCFVideoTrack_Alt), 0, 127), 63));
  Slider("cue_pfl_mix", kGlobal, Range(Change(FCuePflMixFader), 0, 127));
  Slider("cue_pgm_mix", kGlobal, Range(Change(FCuePgmMixFader), 0, 127));
  Button("phones_split", kGlobal, kPress | kRightPress, FPhonesSplitClick, 0, true);
  Button("talkover", kGlobal, kPress | kRightPress, FTalkOver, 0, true);
  Button("onair", kGlobal, kPress | kRightPress, FOnAir, 0, true);
  Button("mic_kill_low", kGlobal, kPress | kRightPress, FMic_KillLow, 0, true);
  Button("mic_kill_mid", kGlobal, kPress | kRightPress, FMic_KillMid, 0, true);
  Button("mic_kill_high", kGlobal, kPress | kRightPress, FMic_KillHigh, 0, true);
  Button("playlist_sel", kGlobal, kPress, FSelectPlaylistTab);
  Button("fx_mic_sel", kGlobal, kPress, FMic_SelectFXtab);
  Button("fx_master_sel", kGlobal, kPress, FMaster_SelectFXtab);
  Button("fx_mic_add", kGlobal, kRelease, FMic_AddFx);
  Button("fx_master_add", kGlobal, kRelease, FMaster_AddFx);
  Button("fx_samples_sel", kGlobal, kPress, FSamples_SelectTab);
  Slider("mic_eq_low", kGlobal, Range(Change(FMic_EqLow), -120, 120));
  Slider("mic_eq_mid", kGlobal, Range(Change(FMic_EqMid), -120, 120));
  Slider("mic_eq_high", kGlobal, Range(Change(FMic_EqHigh), -120, 120));
  for (const char* name : {"minimize", "minimize2"}) Button(name, kGlobal, kRelease, FMinimizeApp);
  for (const char* name : {"maximize", "maximize2"}) Button(name, kGlobal, kRelease, FMaximizeApp);
  for (const char* name : {"close", "close2"}) Button(name, kGlobal, kRelease, FCloseApp);
  for (const char* name : {"about", "about2"}) Button(name, kGlobal, kPress | kRightPress, FAboutApp);
  Button("random", kGlobal, kPress, FRandom);
  Button("shuffle", kGlobal, kRelease, FShuffle);
  Button("recording", kGlobal, kRelease | kRightRelease, FRecording);
  Button("limiter", kGlobal, kRelease | kRightRelease, FAudioMasterLimiter);
  for (const char* name : {"cfg", "cfg2"}) Button(name, kGlobal, kRelease | kRightRelease, FCfgApp);
  Button("learn", kGlobal, kRelease | kRightRelease, FLearnKeysMidi);
  Button("list_load", kGlobal, kRelease, FLoadList);
  Button("list_saveas", kGlobal, kRelease, FSaveList);
  Button("list_new", kGlobal, kRelease, FNewList);
  Button("list_delete", kGlobal, kRelease, FDeleteList);
  Button("add", kGlobal, kRelease, FAddDialog);
  Button("add_dir", kGlobal, kRelease, FAddDir);
  Button("remove", kGlobal, kPress, FRemoveLine);
  Button("clear", kGlobal, kRelease, FClearList);
  Button("drag_up", kGlobal, kPress, FDragLineUp);
  Button("drag_down", kGlobal, kPress, FDragLineDown);
  Button("ss_preview", kGlobal, kPress | kRightPress, FPreview);
  Slider("preview", kGlobal, UserChange(FPreview_Pos));
  // The field starts with the prompt as its caption, so a caption that is not empty does not by
  // itself mean that a search was typed.
  if (auto* search = As<CQZEditText>("et_search", kGlobal)) {
    search->SetOnCaptionChange(FSearchCaptionChange);
    search->SetOnFocusChange(FSearchFocusChange);
    search->SetOnCharCallback(FSearchCharCallback);
    search->SetCaption(GetTextByName("txt_search_song_msg"));
  }
  Button("search_stop", kGlobal, kPress, FSearchStop);
  Caption("status_hercules_controller", kGlobal,
          GetTextByName("txt_hercules_controller_disconnected"));
}

// The entries of each deck's four effect lists: four loop lengths, the named effects, the
// sample and cue commands, brake and reverse (an empty entry is a separator).
void FillEffectList(CQZDropDownList* list) {
  // The order of the entries matters, because BindRemainingDeck selects by index and separators
  // count: the loop lengths are 0 to 3, a separator is 4, AutoPan to Delay are 5 to 8, and Brake
  // and Reverse are 14 and 15. An entry inserted in between shifts the start selections.
  const wxString loopBeats = GetTextByName("txt_menu_loopbeats");
  for (int beats : {1, 2, 4, 8}) list->AddItem(SubstituteLanguageValue(loopBeats, beats));
  list->AddItem("");
  for (const char* effect : {"FX AutoPan", "FX Echo", "FX Flanger", "FX Delay"}) list->AddItem(effect);
  list->AddItem("");
  list->AddItem(GetTextByName("txt_menu_loadsample"));
  list->AddItem("");
  list->AddItem(GetTextByName("txt_menu_setcuepoint"));
  list->AddItem("");
  list->AddItem("Brake");
  list->AddItem("Reverse");
}

void BindRemainingDeck(int d) {
  // Indexes into what FillEffectList adds: the four lists start on the 1 beat loop, the 4 beat
  // loop, the 8 beat loop and FX Flanger.
  const int kStartEntries[4] = {0, 2, 3, 7};
  // Remembers the lists for the selection pass further down. A list that does not exist stays
  // null, and both loops skip it.
  CQZDropDownList* effectLists[4] = {};
  for (int i = 0; i < 4; ++i) {
    const wxString name = wxString::Format("zaravuzez_fx_sel_%d", i + 1);
    effectLists[i] = As<CQZDropDownList>(name.utf8_str(), d);
    if (!effectLists[i]) continue;
    effectLists[i]->OnBeforeSelect = FDeck_ZaravuzezFXBeforeChange;
    effectLists[i]->OnSelect = FDeck_ZaravuzezFXChange;
    // The same number is the tag of the controller button and the on/off button with the same
    // suffix, which ties the three together: list, controller and on button 2 all have tag 1.
    effectLists[i]->SetTag(i);
    FillEffectList(effectLists[i]);
  }
  SliderSetup jog = Range(UserChange(FSkinJogWheelMove1), 0, 100);
  Slider("deck_jw", d, jog);
  DropTarget("deck_jw", d);
  for (int i = 0; i < 4; ++i) {
    const wxString controller = wxString::Format("zaravuzez_fx_controller_%d", i + 1);
    Button(controller.utf8_str(), d, kPress, FDeck_ZaravuzezControllerFXOnOff, i);
  }
  Button("deck_playlive", d, kPress, FDeck_PlayLive);
  for (int i = 0; i < 4; ++i) {
    const wxString on = wxString::Format("zaravuzez_fx_on_%d", i + 1);
    Button(on.utf8_str(), d, kPress | kRightPress, FDeck_ZaravuzezFXOnOff, i);
  }
  // Kept apart from the filling loop so that the lists and both rows of buttons already have their
  // handlers and tags; whatever a selection sets off finds them bound.
  for (int i = 0; i < 4; ++i) {
    if (effectLists[i]) effectLists[i]->SetSelected(kStartEntries[i], 1);
  }
  // Twelve cue buttons share one set of handlers. Tags 0 to 9 are deck_cuepos_1 to deck_cuepos_10,
  // tag 10 is deck_cue_in and tag 11 is deck_cue_out.
  for (int i = 0; i < 12; ++i) {
    const wxString name = i < 10 ? wxString::Format("deck_cuepos_%d", i + 1)
                                 : wxString(i == 10 ? "deck_cue_in" : "deck_cue_out");
    if (auto* cue = Button(name.utf8_str(), d, kPress, FDeck_CuePoint_Click, i)) {
      cue->OnLeftUnClick = FDeck_CuePoint_UnClick;
      cue->OnRightClick = FDeck_CuePoint_RightClick;
      if (i == 0) cue->SetFocusBlocked(1);
    }
  }
  Button("deck_cuepos_clear", d, kPress, FDeck_CuePointClear);
  Button("deck_timecode_relative", d, kPress, FDeck_TimecodeRelative);
  if (auto* sendLoop = As<CQZDropDownList>("dropdown_send_loop_to", d)) {
    // The heading takes index 0, so the index of every other entry equals its sampler number:
    // index 3 is "Sampler 3".
    sendLoop->AddItem(GetTextByName("txt_send_loop_to"));
    for (int s = 1; s <= 8; ++s) sendLoop->AddItem(wxString::Format("Sampler %d", s));
    // Selected before OnSelect is assigned, so this start selection cannot reach
    // FSendLoopToOnChange. The video effect and transition lists are set up in the same order.
    sendLoop->SetSelected(0, 0);
    sendLoop->OnSelect = FSendLoopToOnChange;
  }
  if (auto* videoEffects = As<CQZDropDownList>("dropdown_video_fx", d)) {
    // There is no heading here, so an entry's index in the list equals its index in the name
    // table.
    AddNames(videoEffects, getVideoEffectsTotal(), getVideoEffectName);
    videoEffects->SetSelected(0, 0);
    videoEffects->OnSelect = FVideoFXOnChange;
  }
}

void BindRemainingGlobals() {
  if (auto* transitions = As<CQZDropDownList>("dropdown_video_transition", kGlobal)) {
    AddNames(transitions, getVideoTransitionsTotal(), getVideoTransitionName);
    transitions->SetSelected(0, 0);
    transitions->OnSelect = FVideoTransitionOnChange;
  }
  Button("list_tag_edit", kGlobal, kRelease, FEditFileInfo);
  // Starts switched on. This sets the button's state alone; FLockCrossfaders is not called
  // directly from here.
  if (auto* lock = Button("lock_crossfaders", kGlobal, kPress, FLockCrossfaders)) lock->SetSwitched(1, 0);
  Button("autodj_to_left", kGlobal, kPress, FAutoDjToLeft);
  Button("autodj_to_right", kGlobal, kPress, FAutoDjToRight);
  // The tag is the colour's index: -1 clears, and list_color_1 to list_color_7 carry 0 to 6.
  Button("list_color_clear", kGlobal, kPress, FSetHighlightColor, -1);
  for (int i = 0; i < 7; ++i) {
    const wxString name = wxString::Format("list_color_%d", i + 1);
    Button(name.utf8_str(), kGlobal, kPress, FSetHighlightColor, i);
  }
  const char* const kFilters[] = {"list_filter_all", "list_filter_audio", "list_filter_video",
                                  "list_filter_karaoke"};
  // Shifting by one gives "all" the tag -1, audio 0, video 1 and karaoke 2, so the order of
  // kFilters decides what each button filters.
  for (int i = 0; i < 4; ++i) Button(kFilters[i], kGlobal, kPress, FSetFiltering, i - 1);
}

// Relies on the order of the type constants: everything from QZ_TAG_SG_PLAYLIVE upwards counts as
// having no texts. A new type placed after it gets neither label nor hint.
bool HasTexts(int type) {
  return type != QZ_TAG_NONE && type != QZ_TAG_DROPZONE && type < QZ_TAG_SG_PLAYLIVE;
}

// Whether the controls show their hints ("ShowHints"); the toolkit's global tooltip switch
// does nothing on GTK 3, so each control's tooltip is set or cleared.
bool theHintsShown = true;

// A caption that shows the action's label text has no hint.
bool IsLabelCaption(QZCustomControl* control, int action) {
  return dynamic_cast<CQZStaticText*>(control) && GetActionSubType(action) == kLabelCaptionSubtype;
}

// ShowControlHints hands this table entries straight from Controls, so null has to be accepted.
// The hint is looked up again on every call, which lets a repeated pass pick up a changed text.
void GiveHint(QZCustomControl* control, int action) {
  if (!control || IsLabelCaption(control, action)) return;
  if (theHintsShown) {
    WatchHintWindows();
    control->SetToolTip(GetHintName(action));
  } else {
    control->UnsetToolTip();
  }
}

// A button gets its label, a label caption its text, and any other control only the hint. GiveHint
// then leaves label captions out by itself.
void GiveTexts(QZCustomControl* control, int action) {
  if (!control) return;
  if (auto* button = dynamic_cast<CQZButton*>(control)) {
    button->SetLabel(GetLabelName(action));
  } else if (IsLabelCaption(control, action)) {
    // The static cast holds because IsLabelCaption has just confirmed the class with a
    // dynamic_cast.
    static_cast<CQZStaticText*>(control)->SetCaption(GetLabelName(action));
  }
  GiveHint(control, action);
}

// Runs give(control, action) for every control of every action that has texts.
template <typename Give>
void ForEachTextControl(Give give) {
  // Passes on table entries without testing them, so give must cope with null. A global action is
  // visited once, a deck action once for deck 0 and once for deck 1.
  for (int action = 1; action < QZ_ACTION_LAST; ++action) {
    if (!HasTexts(GetActionType(action))) continue;
    if (GetActionGlobal(action)) {
      give(QZBaseWindow::Controls[GetActionControlIndex(action, kGlobal)], action);
    } else {
      for (int d = 0; d < 2; ++d) give(QZBaseWindow::Controls[GetActionControlIndex(action, d)], action);
    }
  }
}

}  // namespace

void BindGlobalAndDeckHandlers() {
  Button("reload_skin", kGlobal, kPress, reloadSkin);
  Button("enable_video", kGlobal, kPress, enableVideoWindow);
  Button("enable_karaoke", kGlobal, kPress, enableVideoWindow);
  BindDeck(0);
  BindDeck(1);
  BindGlobals();
}

// The flag outlives this call, so a later BindControlTexts keeps hints hidden when they were
// switched off here.
void ShowControlHints(int shown) {
  theHintsShown = shown != 0;
  ForEachTextControl(GiveHint);
}

void BindControlTexts() {
  ForEachTextControl(GiveTexts);
  // Has to follow the pass above, which would otherwise overwrite it with about2's own label. Its
  // hint remains the one from its own action.
  if (auto* about2 = As<CQZButton>("about2", kGlobal)) about2->SetLabel(GetLabelName(GetActionIndex("about")));
  // The deck's letter goes into the language's text without the text ever being a format.
  const wxString deckLabel = GetLabelName(GetActionIndex("label_deck"));
  // Also after the general pass, so that the text with the letter filled in is what remains: deck
  // 0 shows A and deck 1 shows B.
  for (int d = 0; d < 2; ++d) {
    Caption("label_deck", d, SubstituteLanguageValue(deckLabel, wxString(d == 0 ? "A" : "B")));
  }
}

// The playlist takes its two callbacks through plain members and then the focus, so key presses go
// to it first. Each of the two playlists may be missing without affecting the other.
void BindMainPlaylist() {
  if (auto* playlist = As<CQZPlaylist>("playlist", kGlobal)) {
    playlist->doubleClickCallback = FPlaylist_DClick;
    playlist->keyCallback = FPlaylist_CharCallback;
    playlist->SetFocus();
  }
  if (QZCustomControl* partner = ControlOf("wq_playlist", kGlobal)) partner->SetTag(kPartnerPlaylistTag);
}

void BindRemainingHandlers() {
  BindRemainingDeck(0);
  BindRemainingDeck(1);
  BindRemainingGlobals();
}
