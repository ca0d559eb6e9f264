// The binding pass over real controls: one control per action of the kinds the kit builds
// (both decks where per-deck), then the binding steps of start-up. Checked: the handler in
// each slot, tags, ranges, start positions, switch modes, texts, and the effect lists.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/tooltip.h>

#include <vector>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZDropDownList.h"
#include "gui/QZEditText.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"

namespace {

// The action's type alone picks the class. Types without a class here give null, and the caller
// has to skip them.
QZCustomControl* MakeControl(wxWindow* parent, int action, int deck) {
  switch (GetActionType(action)) {
    case QZ_TAG_BUTTON: return new CQZButton(parent, action, deck);
    case QZ_TAG_SLIDER: return new CQZSlider(parent, action, deck);
    case QZ_TAG_TEXTAREA: return new CQZStaticText(parent, action, deck);
    case QZ_TAG_DROPDOWNLIST: return new CQZDropDownList(parent, action, deck);
    case QZ_TAG_EDITAREA: return new CQZEditText(parent, action, deck);
    default: return nullptr;
  }
}

// Puts the English texts back as the loaded language, since the language is global state that
// outlives a test.
void ReloadEnglish() {
  LoadLanguage(wxString::FromUTF8(kova::test::InstallationRig::EnglishLanguageFile()));
}

// Places a control for each action the factory can build in the global control table, which the
// binding steps then work on. The tests read the results back from the same table.
class HandlerBinding : public testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the frame and the controls below are real toolkit windows.
    KOVA_REQUIRE_DISPLAY();
    ReloadEnglish();
    frame = new wxFrame(nullptr, wxID_ANY, "binding");
    // Action numbers start at 1. A global action gets one control under deck -1, a per-deck action
    // one each for decks 0 and 1.
    for (int action = 1; action < QZ_ACTION_LAST; ++action) {
      if (GetActionGlobal(action)) {
        Place(action, -1);
      } else {
        Place(action, 0);
        Place(action, 1);
      }
    }
  }
  void TearDown() override {
    // The table is emptied before the frame goes, because the controls are the frame's children
    // and are destroyed with it; entries left behind would point at dead windows.
    for (int index : placed) QZBaseWindow::Controls[index] = nullptr;
    // The frame is still null if SetUp ended before making it.
    if (frame) frame->Destroy();
    ReloadEnglish();
  }
  void Place(int action, int deck) {
    QZCustomControl* control = MakeControl(frame, action, deck);
    if (!control) return;
    // Action and deck together give the table index. It is remembered so that TearDown clears
    // exactly the entries this fixture filled.
    const int index = GetActionControlIndex(action, deck);
    QZBaseWindow::Controls[index] = control;
    placed.push_back(index);
  }
  // The texts are read from the loaded language during this call, so a test that wants another
  // language must load it before.
  void BindAll() {
    BindGlobalAndDeckHandlers();
    BindControlTexts();
    BindMainPlaylist();
    BindRemainingHandlers();
  }
  // A failed lookup is recorded but does not end the test, as a function with a return value
  // cannot use the ASSERT macros. The result can therefore be null, and each caller has to check
  // it before use.
  template <typename T>
  static T* Get(const char* action, int deck) {
    const int index = GetActionIndex(action);
    EXPECT_NE(index, QZ_ACTION_NONE) << action;
    auto* control = dynamic_cast<T*>(QZBaseWindow::Controls[GetActionControlIndex(index, deck)]);
    EXPECT_NE(control, nullptr) << action << " deck " << deck;
    return control;
  }

  wxFrame* frame = nullptr;
  std::vector<int> placed;
};

// The expected state of one button after binding. A null callback is an expectation too: that slot
// must be empty.
struct ButtonRow {
  const char* action;
  int deck;
  QZControlCallback press, release, rightPress, rightRelease;
  int tag;
  int switchMode;
};

TEST_F(HandlerBinding, ButtonsGetTheirHandlersTagsAndSwitchModes) {
  BindAll();
  // Tags carry the argument of a shared handler. The numbered buttons count from zero, so
  // deck_loop5 has tag 4 and list_color_7 has tag 6. The loop lengths are in 64ths of a beat: a
  // sixteenth is 64 / 16 = 4, and 32 beats are 32 * 64 = 2048.
  const ButtonRow rows[] = {
      {"deck_play_pause", 0, FDeck_PlayPause, nullptr, nullptr, nullptr, 0, 0},
      {"deck_play_pause", 1, FDeck_PlayPause, nullptr, nullptr, nullptr, 0, 0},
      {"deck_cue", 1, FDeck_CueClick, FDeck_CueUnClick, nullptr, nullptr, 0, 0},
      {"deck_unload", 0, nullptr, FDeck_Unload, nullptr, nullptr, 0, 0},
      {"deck_kill_mid", 1, FDeck_KillMid, nullptr, FDeck_KillMid, nullptr, 0, 1},
      {"deck_brake", 0, FDeck_Brake, nullptr, FDeck_Brake, nullptr, 0, 1},
      {"deck_fx_phaser", 0, FDeck_FX, nullptr, FDeck_FX, nullptr, 10, 1},
      {"deck_fx_beatwaw", 1, FDeck_FX, nullptr, FDeck_FX, nullptr, 0, 1},
      {"deck_loop_sixteenth", 0, FDeck_LoopHalfBeats, nullptr, FDeck_LoopHalfBeats_RightPress,
       FDeck_LoopHalfBeats_RightRelease, 4, 0},
      {"deck_loop_32", 1, FDeck_LoopHalfBeats, nullptr, FDeck_LoopHalfBeats_RightPress,
       FDeck_LoopHalfBeats_RightRelease, 2048, 0},
      {"deck_loop5", 0, FDeck_LoopNo_Press, FDeck_LoopNo_Release, FDeck_LoopNo_RightPress,
       FDeck_LoopNo_RightRelease, 4, 0},
      {"deck_key_down", 1, FDeck_PitchKey_StepAdjust, nullptr, nullptr, nullptr, -1, 0},
      {"deck_edit_bpm", 0, nullptr, FEditSongBPM, nullptr, FEditSongBPM, 0, 0},
      {"zaravuzez_fx_on_3", 1, FDeck_ZaravuzezFXOnOff, nullptr, FDeck_ZaravuzezFXOnOff, nullptr, 2, 0},
      {"deck_cue_out", 0, FDeck_CuePoint_Click, FDeck_CuePoint_UnClick, FDeck_CuePoint_RightClick,
       nullptr, 11, 0},
      {"talkover", -1, FTalkOver, nullptr, FTalkOver, nullptr, 0, 1},
      {"maximize2", -1, nullptr, FMaximizeApp, nullptr, nullptr, 0, 0},
      {"close", -1, nullptr, FCloseApp, nullptr, nullptr, 0, 0},
      {"about2", -1, FAboutApp, nullptr, FAboutApp, nullptr, 0, 0},
      {"cfg2", -1, nullptr, FCfgApp, nullptr, FCfgApp, 0, 0},
      {"reload_skin", -1, reloadSkin, nullptr, nullptr, nullptr, 0, 0},
      {"learn", -1, nullptr, FLearnKeysMidi, nullptr, FLearnKeysMidi, 0, 0},
      {"list_color_clear", -1, FSetHighlightColor, nullptr, nullptr, nullptr, -1, 0},
      {"list_color_7", -1, FSetHighlightColor, nullptr, nullptr, nullptr, 6, 0},
      {"list_filter_karaoke", -1, FSetFiltering, nullptr, nullptr, nullptr, 2, 0},
      {"enable_karaoke", -1, enableVideoWindow, nullptr, nullptr, nullptr, 0, 0},
  };
  for (const ButtonRow& row : rows) {
    SCOPED_TRACE(std::string(row.action) + " deck " + std::to_string(row.deck));
    CQZButton* button = Get<CQZButton>(row.action, row.deck);
    // A missing control has already been reported by Get, so the loop goes on and still checks the
    // other rows.
    if (!button) continue;
    EXPECT_EQ(button->OnLeftClick, row.press);
    EXPECT_EQ(button->OnLeftUnClick, row.release);
    EXPECT_EQ(button->OnRightClick, row.rightPress);
    EXPECT_EQ(button->OnRightUnClick, row.rightRelease);
    EXPECT_EQ(button->GetTag(), row.tag);
    EXPECT_EQ(button->GetSwitchMode(), row.switchMode);
  }
}

// In each row, change is compared with OnChange and userChange with OnChangeFired. A position of
// -1 means that the start position is not checked, so a negative start cannot be expressed here
// even though some ranges go below zero.
struct SliderRow {
  const char* action;
  int deck;
  QZControlCallback change, userChange;
  int minimum, maximum, position, tag;
};

TEST_F(HandlerBinding, SlidersGetTheirRangesAndStartPositions) {
  BindAll();
  // The crossfaders run from 0 to 127 and start at 127 / 2 = 63 in whole numbers; the curve starts
  // in the middle of 0 to 100. The gains with a range of -120 to 120 start at 0.
  const SliderRow rows[] = {
      {"crossfader", -1, FCrossFader, FCrossFaderTrack, 0, 127, 63, 0},
      {"cf_audio", -1, nullptr, FCFAudioTrack, 0, 127, 63, 0},
      {"cf_video_alt", -1, nullptr, FCFVideoTrack_Alt, 0, 127, 63, 0},
      {"cf_curve", -1, nullptr, FCFCurve, 0, 100, 50, 0},
      {"mic_gain", -1, FGainMic, nullptr, -120, 120, 0, 0},
      {"monitor_gain2", -1, nullptr, FGainMonitor, -40, 0, 0, 1},
      {"deck_volume", 0, FFaderDeck, nullptr, 0, 127, 127, 0},
      {"deck_volume", 1, FFaderDeck, nullptr, 0, 127, 127, 0},
      {"deck_gain", 1, FGainDeck, FGainDeckTrack, -120, 120, 0, 0},
      {"deck_fx_reverb_param2", 0, FDeck_FX_Param2, nullptr, 0, 1000, -1, 8},
      {"deck_pitch", 1, FDeck_Pitch, FDeck_Pitch_Track, -1600, 1600, -1, 0},
      {"deck_pitch_key", 0, FDeck_PitchKey, FDeck_PitchKey_Track, -48, 48, -1, 0},
      {"deck_cutoff_filter", 0, FDeck_Cutoff, nullptr, -64, 0, -1, 0},
      {"deck_jw", 1, nullptr, FSkinJogWheelMove1, 0, 100, -1, 0},
  };
  for (const SliderRow& row : rows) {
    SCOPED_TRACE(std::string(row.action) + " deck " + std::to_string(row.deck));
    CQZSlider* slider = Get<CQZSlider>(row.action, row.deck);
    if (!slider) continue;
    EXPECT_EQ(slider->OnChange, row.change);
    EXPECT_EQ(slider->OnChangeFired, row.userChange);
    EXPECT_EQ(slider->GetMin(), row.minimum);
    EXPECT_EQ(slider->GetMax(), row.maximum);
    if (row.position >= 0) {
      EXPECT_EQ(slider->GetPos(), row.position);
    }
    EXPECT_EQ(slider->GetTag(), row.tag);
  }
  // The position slider is left out of the table because only its callback is checked, not its
  // range.
  CQZSlider* position = Get<CQZSlider>("deck_pos", 0);
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->OnChangeFired, FDeck_Pos);
}

TEST_F(HandlerBinding, EachDecksEffectListsStartOnLoopsAndTheFlanger) {
  BindAll();
  // The selected entries and their captions must agree. Entry i of the loops stands for 2 to the
  // power i beats, so entries 0, 2 and 3 read 1, 4 and 8 beats; entry 7 is the flanger.
  const int kSelected[] = {0, 2, 3, 7};
  const char* const kStart[] = {"Loop 1 beat(s)", "Loop 4 beat(s)", "Loop 8 beat(s)", "FX Flanger"};
  for (int d = 0; d < 2; ++d) {
    for (int i = 0; i < 4; ++i) {
      // Action names count from 1 while tags count from 0, so the list zaravuzez_fx_sel_1 carries
      // tag 0.
      const std::string name = "zaravuzez_fx_sel_" + std::to_string(i + 1);
      SCOPED_TRACE(name + " deck " + std::to_string(d));
      CQZDropDownList* list = Get<CQZDropDownList>(name.c_str(), d);
      if (!list) continue;
      EXPECT_EQ(list->GetEntryCount(), 16);
      EXPECT_EQ(list->GetSelected(), kSelected[i]);
      EXPECT_EQ(list->GetCaption(), kStart[i]);
      EXPECT_EQ(list->GetTag(), i);
      EXPECT_EQ(list->OnBeforeSelect, FDeck_ZaravuzezFXBeforeChange);
      EXPECT_EQ(list->OnSelect, FDeck_ZaravuzezFXChange);
    }
    CQZDropDownList* sendLoop = Get<CQZDropDownList>("dropdown_send_loop_to", d);
    // Unlike the loop above, a missing control ends the whole test here, because the lines below
    // use the pointer.
    ASSERT_NE(sendLoop, nullptr);
    EXPECT_EQ(sendLoop->GetEntryCount(), 9);
    EXPECT_EQ(sendLoop->GetSelected(), 0);
    EXPECT_EQ(sendLoop->OnSelect, FSendLoopToOnChange);
    CQZButton* firstCue = Get<CQZButton>("deck_cuepos_1", d);
    ASSERT_NE(firstCue, nullptr);
    EXPECT_EQ(firstCue->GetTag(), 0);
  }
  CQZButton* lock = Get<CQZButton>("lock_crossfaders", -1);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->OnLeftClick, FLockCrossfaders);
}

TEST_F(HandlerBinding, ControlsGetTheirLabelsHintsAndCaptions) {
  BindAll();
  CQZButton* play = Get<CQZButton>("deck_play_pause", 1);
  ASSERT_NE(play, nullptr);
  const int playAction = GetActionIndex("deck_play_pause");
  // Compared with the language table instead of a literal, so a reworded text does not break the
  // test.
  EXPECT_EQ(play->GetLabel(), GetLabelName(playAction));
  // The tooltip object must exist before its text is compared.
  ASSERT_NE(play->GetToolTip(), nullptr);
  EXPECT_EQ(play->GetToolTipText(), GetHintName(playAction));
  // Without this check the comparison above would also hold for two empty strings.
  EXPECT_FALSE(GetHintName(playAction).empty());

  CQZSlider* crossfader = Get<CQZSlider>("crossfader", -1);
  ASSERT_NE(crossfader, nullptr);
  EXPECT_EQ(crossfader->GetToolTipText(), GetHintName(GetActionIndex("crossfader")));

  CQZButton* about2 = Get<CQZButton>("about2", -1);
  ASSERT_NE(about2, nullptr);
  // The second About button has an action of its own but takes its label from "about".
  EXPECT_EQ(about2->GetLabel(), GetLabelName(GetActionIndex("about")));

  CQZStaticText* deckA = Get<CQZStaticText>("label_deck", 0);
  CQZStaticText* deckB = Get<CQZStaticText>("label_deck", 1);
  ASSERT_NE(deckA, nullptr);
  ASSERT_NE(deckB, nullptr);
  EXPECT_EQ(deckA->GetCaption(), "DECK A");
  EXPECT_EQ(deckB->GetCaption(), "DECK B");
  EXPECT_EQ(deckA->GetToolTip(), nullptr) << "a label caption gets no tooltip";

  CQZStaticText* song = Get<CQZStaticText>("deck_songname", 0);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->GetCaption(), GetTextByName("txt_drag_file_here_to_load"));
  CQZStaticText* bpm = Get<CQZStaticText>("deck_bpm", 1);
  ASSERT_NE(bpm, nullptr);
  // Both mouse buttons lead to the same BPM editor.
  EXPECT_EQ(bpm->OnLeftClick, FEditSongBPM);
  EXPECT_EQ(bpm->OnRightClick, FEditSongBPM);

  CQZEditText* search = Get<CQZEditText>("et_search", -1);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->GetCaption(), GetTextByName("txt_search_song_msg"));
}

// Loads texts full of conversion marks and shows that binding replaces just the first %s and keeps
// the rest letter for letter. Were such a text passed to a printf-style call, %n and the surplus
// %s would read or write through arguments nobody supplied.
TEST_F(HandlerBinding, LanguageTextsWithConversionsAreNeverUsedAsFormats) {
  kova::test::TempDir dir;
  const std::string path = dir.write(
      "hostile.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<languagestrings language=\"hostile\" locale=\"Hostile\" targetversion=\"252\">\n"
      "  <string action=\"txt_menu_loopbeats\" value=\"%s%s%n %d beats\"/>\n"
      "  <label action=\"label_deck\" value=\"%n%s %c%c\"/>\n"
      "</languagestrings>\n");
  // Has to succeed before BindAll, since the binding takes its texts from the language loaded at
  // that moment.
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(path)), 1);
  BindAll();
  CQZStaticText* deckB = Get<CQZStaticText>("label_deck", 1);
  ASSERT_NE(deckB, nullptr);
  // In "%n%s %c%c" the one %s becomes the deck letter, which gives "%nB %c%c".
  EXPECT_EQ(deckB->GetCaption(), "%nB %c%c");
  CQZDropDownList* first = Get<CQZDropDownList>("zaravuzez_fx_sel_1", 0);
  ASSERT_NE(first, nullptr);
  // The first %s of "%s%s%n %d beats" becomes the loop length 1; the second %s, the %n and the %d
  // stay as plain characters.
  EXPECT_EQ(first->GetCaption(), "1%s%n %d beats");
}

}  // namespace
