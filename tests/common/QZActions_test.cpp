// The action model: its tables as they were laid down, the lookups over them, the legacy
// names of old skins, and the English language file that names every text and action.
#include "common/QZActions.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// The action table, group by group: consecutive rows of equal type, subtype and scope.
struct RowGroup {
  // Row numbers in the action table, both ends included: {1, 49} covers 49 rows and {50, 50} a
  // single one.
  int first;
  int last;
  int type;
  int subtype;
  // 1 for a row that exists once in the program, 0 for one that exists once per deck.
  int global;
  const char* firstName;
  // Null when the name of the last row is not to be compared; the type, subtype and scope of that
  // row are checked all the same.
  const char* lastName;
};

// Ordered by row, each group starting one past the end of the group before it. A row put into the
// action table moves all later groups by one, so their bounds here must move with it, along with
// the totals and sample rows further down.
const RowGroup kGroups[] = {
    {0, 0, 0, 0, 1, "action_none", "action_none"},
    {1, 49, 1, 0, 1, "button_template", "learn"},
    {50, 50, 1, 0, 0, "fx_sel", "fx_sel"},
    {51, 51, 1, 0, 1, "playlist_sel", "playlist_sel"},
    {52, 52, 1, 0, 0, "fx_add", "fx_add"},
    {53, 56, 1, 0, 1, "about", "cfg2"},
    {57, 63, 1, 0, 0, "deck_sync", "deck_mute"},
    {64, 74, 1, 0, 1, "limiter", "fx_samples_sel"},
    {75, 161, 1, 0, 0, "deck_in_master", "deck_cuepos_clear"},
    {162, 166, 1, 0, 1, "fx_mic_sel", "mic_kill_high"},
    {167, 179, 1, 0, 0, "deck_key_up", "zaravuzez_info"},
    {180, 186, 1, 0, 1, "zaravuzez_music", "special_dialog_cancel"},
    {187, 187, 3, 0, 1, "special_dialog_message", "special_dialog_message"},
    {188, 188, 9, 0, 1, "special_dialog_input", "special_dialog_input"},
    {189, 189, 12, 0, 0, "deck_playlive", "deck_playlive"},
    {190, 190, 16, 0, 1, "flow", "flow"},
    {191, 191, 17, 0, 1, "webbrowser", "webbrowser"},
    {192, 192, 13, 0, 0, "deck_wheel", "deck_wheel"},
    {193, 193, 15, 0, 1, "video_preview", "video_preview"},
    {194, 194, 14, 0, 0, "deck_beatpos", "deck_beatpos"},
    {195, 200, 2, 0, 1, "slider_template", "cf_curve"},
    {201, 201, 2, 0, 0, "deck_jw", "deck_jw"},
    {202, 204, 2, 0, 1, "crossfader", "cue_pgm_mix"},
    {205, 205, 2, 0, 0, "deck_volume", "deck_volume"},
    {206, 212, 2, 0, 1, "cf_audio", "mic_gain"},
    {213, 241, 2, 0, 0, "deck_pitch", "deck_fx_beatwaw_param2"},
    {242, 247, 3, 0, 1, "textarea_template", "status_hercules_controller"},
    {248, 285, 3, 0, 0, "deck_bpm", "deck_fx_beatwaw_param2_val"},
    {286, 293, 3, 0, 1, "mic_eq_low_val", "pfl_mix_val"},
    {294, 306, 3, 1, 0, "label_loop", "label_eqhigh2"},
    {307, 311, 3, 1, 1, "label_sampler", nullptr},  // the last row is the reserved one
    {312, 319, 3, 1, 0, "label_effects", "label_zaravuzez_info"},
    {320, 335, 3, 1, 1, "label_zaravuzez_music", "label_pfl_mix"},
    {336, 336, 3, 1, 0, "label_deck", "label_deck"},
    {337, 338, 3, 1, 1, "label_microphone", "label_master_monitor"},
    {339, 347, 3, 1, 0, "label_equalizer", "label_beatwaw"},
    {348, 350, 10, 0, 0, "vm_deck", "vm_deckr"},
    {351, 355, 10, 0, 1, "vm_microphone", "vm_cpu2"},
    {356, 356, 6, 0, 1, "dropdown_time", "dropdown_time"},
    {357, 358, 6, 0, 0, "dropdown_send_loop_to", "dropdown_video_fx"},
    {359, 359, 6, 0, 1, "dropdown_video_transition", "dropdown_video_transition"},
    {360, 363, 6, 0, 0, "zaravuzez_fx_sel_1", "zaravuzez_fx_sel_4"},
    {364, 364, 5, 0, 0, "dz_deck", "dz_deck"},
    {365, 366, 11, 0, 0, "sd_deck", "sd_deck_alt"},
    {367, 367, 9, 0, 1, "et_search", "et_search"},
    {368, 369, 18, 0, 1, "tb_config", "tb_tab_in_tab"},
    {370, 371, 8, 0, 1, "playlist", "wq_playlist"},
    {372, 372, 7, 0, 1, "browser", "browser"},
    {373, 373, 1, 0, 1, "action_lastaction", "action_lastaction"},
};

// Type tags and text ids keep a closing entry one past their count, so index 20 of 20 tags and
// index 287 of 287 texts can still be read. The window names count theirs: "_window_MAX" is index
// 3 of 4.
TEST(QZActions, TableSizesAndClosingEntries) {
  EXPECT_EQ(QZ_TOTAL_ACTIONS, 374);
  EXPECT_EQ(QZ_TOTAL_ACTION_TYPE_TAGS, 20);
  EXPECT_EQ(QZ_TOTAL_TEXT_IDS, 287);
  EXPECT_EQ(QZ_TOTAL_WINDOW_NAMES, 4);
  // One list holds the names for both decks, 146 for each, 292 in all.
  EXPECT_EQ(QZ_TOTAL_LEGACY_ACTION_NAMES, 2 * 146);
  // Measured on the array itself, so the constant and the real number of rows cannot drift apart.
  // This table has no closing row beyond its count.
  EXPECT_EQ(sizeof(CQZGETACTIONS) / sizeof(CQZGETACTIONS[0]), 374u);
  EXPECT_STREQ(CACTIONTYPES_TAGNAMES[20], "action_none");
  EXPECT_STREQ(CTXTIDS_REALNAMES[QZ_TOTAL_TEXT_IDS], "_txt_MAX");
  EXPECT_STREQ(CQZGETWINDOWS[3], "_window_MAX");
}

// Walks the groups and the rows together. `next` holds the first row not yet covered: after {1,
// 49} it is 50, which the following group must start with.
TEST(QZActions, EveryRowLiesInItsGroup) {
  int next = 0;
  for (const RowGroup& g : kGroups) {
    SCOPED_TRACE(g.firstName);
    // Ends the test at once: after a gap or an overlap the remaining groups would be compared with
    // the wrong rows and bury the real cause.
    ASSERT_EQ(g.first, next) << "groups must cover the table without gaps";
    for (int row = g.first; row <= g.last; ++row) {
      EXPECT_EQ(GetActionType(row), g.type) << "row " << row;
      EXPECT_EQ(GetActionSubType(row), g.subtype) << "row " << row;
      EXPECT_EQ(GetActionGlobal(row), g.global) << "row " << row;
      // Read straight from the table as well, so the accessor and the row it stands for are known
      // to agree.
      EXPECT_EQ(CQZGETACTIONS[row].type, g.type);
    }
    EXPECT_STREQ(GetActionName(g.first), g.firstName);
    // The group that ends with the reserved row 311 has no last name to compare.
    if (g.lastName != nullptr) {
      EXPECT_STREQ(GetActionName(g.last), g.lastName);
    }
    next = g.last + 1;
  }
  // The last group ends at 373, which leaves 374 here. Without this check, groups missing at the
  // end of the list would go unnoticed.
  EXPECT_EQ(next, 374);
}

// Catches a row and its group changed together by mistake: the group test would still pass, but a
// total would move.
TEST(QZActions, ScopeAndTypeTotals) {
  // Sums of the groups above: 224 rows exist once per deck, 54 are fixed captions, 187 are
  // buttons, 47 sliders and 107 static texts.
  int perDeck = 0, captions = 0, buttons = 0, sliders = 0, texts = 0;
  for (int row = 0; row < QZ_TOTAL_ACTIONS; ++row) {
    // A comparison adds 1 when it holds and 0 when not. The counts overlap: a caption is also a
    // textarea, so the 54 captions are among the 107 texts, and a button can be per deck as well.
    perDeck += GetActionGlobal(row) == 0;
    captions += GetActionSubType(row) == 1;
    buttons += GetActionType(row) == QZ_TAG_BUTTON;
    sliders += GetActionType(row) == QZ_TAG_SLIDER;
    texts += GetActionType(row) == QZ_TAG_TEXTAREA;
  }
  EXPECT_EQ(perDeck, 224);
  EXPECT_EQ(captions, 54);
  EXPECT_EQ(buttons, 187);
  EXPECT_EQ(sliders, 47);
  EXPECT_EQ(texts, 107);
}

// Pins single rows by number, in both directions: the number gives the name and the name gives the
// number. A swap of two rows inside one group keeps all groups and totals intact, and for the rows
// listed here it shows up in this test.
TEST(QZActions, SampleRows) {
  struct Row {
    int index;
    const char* name;
    int type, subtype, global;
  } rows[] = {
      {0, "action_none", 0, 0, 1},
      {2, "minimize", 1, 0, 1},
      {26, "random", 1, 0, 1},
      {28, "autodj", 1, 0, 1},
      {49, "learn", 1, 0, 1},
      {55, "cfg", 1, 0, 1},
      {56, "cfg2", 1, 0, 1},
      {59, "deck_sync_to_a", 1, 0, 0},
      {60, "deck_sync_to_b", 1, 0, 0},
      {64, "limiter", 1, 0, 1},
      {78, "deck_setcue", 1, 0, 0},
      {80, "deck_play_pause", 1, 0, 0},
      {101, "deck_loop_1", 1, 0, 0},
      {102, "deck_loop_2", 1, 0, 0},
      {103, "deck_loop_4", 1, 0, 0},
      {104, "deck_loop_8", 1, 0, 0},
      {183, "zaravuzez_libary", 1, 0, 1},
      {185, "special_dialog_ok", 1, 0, 1},
      {186, "special_dialog_cancel", 1, 0, 1},
      {200, "cf_curve", 2, 0, 1},
      {202, "crossfader", 2, 0, 1},
      {253, "deck_songname", 3, 0, 0},
      {292, "cf_curve_val", 3, 0, 1},
      {336, "label_deck", 3, 1, 0},
      {366, "sd_deck_alt", 11, 0, 0},
      {370, "playlist", 8, 0, 1},
      {371, "wq_playlist", 8, 0, 1},
      {372, "browser", 7, 0, 1},
      {373, "action_lastaction", 1, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(GetActionName(r.index), r.name);
    EXPECT_EQ(GetActionIndex(r.name), r.index);
    EXPECT_EQ(GetActionType(r.index), r.type);
    EXPECT_EQ(GetActionSubType(r.index), r.subtype);
    EXPECT_EQ(GetActionGlobal(r.index), r.global);
  }
  // The reserved caption row keeps its place between label_rec and label_effects.
  EXPECT_STREQ(GetActionName(310), "label_rec");
  EXPECT_STREQ(GetActionName(312), "label_effects");
  // The name of the reserved row is not spelled out; it must only lead back to its own row, which
  // it could not do if an earlier or later row answered to the same name.
  EXPECT_EQ(GetActionIndex(GetActionName(311)), 311);
}

// A bad row number is answered as "action_none", the same row that an unknown name leads to. The
// numbers tried are the ones next to the table on both sides, -1 and 374, and one far beyond it.
TEST(QZActions, AccessorsOutsideTheTableReadRowZero) {
  for (int row : {-1, 374, 100000}) {
    EXPECT_STREQ(GetActionName(row), "action_none");
    EXPECT_EQ(GetActionType(row), 0);
    EXPECT_EQ(GetActionSubType(row), 0);
    EXPECT_EQ(GetActionGlobal(row), 1);
  }
}

// Control index = action + (deck + 1) * 373, with deck -1 for a control outside the decks, 0 for
// deck A and 1 for deck B. Action 80 on deck B gives 80 + 2 * 373 = 826, on deck A 80 + 373 = 453,
// and action 370 without a deck stays 370. Actions 1 to 372 therefore fill three ranges that do
// not meet: 1..372, 374..745 and 747..1118.
TEST(QZActions, ControlIndexRule) {
  EXPECT_EQ(GetActionControlIndex(80, 1), 826);  // deck_play_pause of deck B
  EXPECT_EQ(GetActionControlIndex(80, 0), 453);
  EXPECT_EQ(GetActionControlIndex(370, -1), 370);
  EXPECT_EQ(GetActionControlIndex(1, 0), 374);  // deck A's entries run 374..745
  EXPECT_EQ(GetActionControlIndex(372, 0), 745);
  EXPECT_EQ(GetActionControlIndex(1, 1), 747);  // deck B's entries run 747..1118
  EXPECT_EQ(GetActionControlIndex(372, 1), 1118);
}

// ---------------------------------------------------------------------------------------------
TEST(QZActions, TypeTags) {
  // The position of a tag is the type number used in the action table: "button" is 1, "slider" 2
  // and "textarea" 3, as in the groups above. Reordering the tags would change the type a tag
  // stands for.
  const char* tags[] = {"none",     "button",       "slider",      "textarea", "image",
                        "dropzone", "dropdownlist", "browser",     "list",     "editarea",
                        "vumeter",  "sounddisplay", "sg_playlive", "sg_wheel", "sg_beatpos",
                        "sg_video", "sg_flow",      "sg_browser",  "group",    "unknown"};
  for (int i = 0; i < 20; ++i) {
    EXPECT_STREQ(CACTIONTYPES_TAGNAMES[i], tags[i]);
    EXPECT_EQ(GetActionTypeTagIndex(tags[i]), i) << tags[i];
  }
  EXPECT_EQ(GetActionTypeTagIndex("action_none"), 0);  // the closing entry is not searched
  // An unknown tag gives 0, the same answer as "none", so the result alone does not tell the two
  // apart. The comparison is exact: upper case and a trailing blank both make a tag unknown.
  EXPECT_EQ(GetActionTypeTagIndex(nullptr), 0);
  EXPECT_EQ(GetActionTypeTagIndex("Button"), 0);
  EXPECT_EQ(GetActionTypeTagIndex(""), 0);
  EXPECT_EQ(GetActionTypeTagIndex("group "), 0);
}

// Here 0 is a real window, "main", so an unknown name gives -1 instead. A null name is answered
// with 0, the main window, unlike the empty string, which counts as unknown.
TEST(QZActions, WindowNames) {
  EXPECT_EQ(GetWindowIndex("main"), 0);
  EXPECT_EQ(GetWindowIndex("confirm_dialog"), 1);
  EXPECT_EQ(GetWindowIndex("message_dialog"), 2);
  // The closing entry is within the count of 4, so the search finds it, while the closing entries
  // of the type tags and the text ids are out of reach of theirs.
  EXPECT_EQ(GetWindowIndex("_window_MAX"), 3);
  EXPECT_EQ(GetWindowIndex("Main"), -1);
  EXPECT_EQ(GetWindowIndex(""), -1);
  EXPECT_EQ(GetWindowIndex("dialog"), -1);
  EXPECT_EQ(GetWindowIndex(nullptr), 0);
}

// Indexes of the text ids that are only placeholders.
std::set<int> ReservedTextIds() {
  // Eight single ids here, then 67 to 74 (eight more) and 174 to 189 (sixteen), which makes the 32
  // that the text id test expects.
  std::set<int> ids = {14, 41, 43, 96, 97, 100, 101, 102};
  for (int i = 67; i <= 74; ++i) ids.insert(i);
  for (int i = 174; i <= 189; ++i) ids.insert(i);
  return ids;
}

TEST(QZActions, TextIds) {
  struct Id {
    int index;
    const char* name;
  } ids[] = {
      {0, "_txt_none"},
      {1, "txt_ok"},
      {2, "txt_cancel"},
      {3, "txt_yes"},
      {4, "txt_no"},
      {13, "txt_backspace"},
      {15, "txt_month1"},
      {38, "txt_tag_filename"},
      {42, "txt_itunes_not_installed"},
      {60, "txt_confirm_exit"},
      {66, "txt_about"},
      {75, "txt_preferences"},
      {86, "txt_saverec_title"},
      {95, "txt_no_midi"},
      {98, "txt_choose_effect"},
      {103, "txt_menu_prelistensong"},
      {138, "txt_menu_loopbeats"},
      {168, "txt_scan_external_plugins_warn_crash"},
      {173, "txt_send_loop_to"},
      {190, "txt_cfg_preferences"},
      {226, "txt_cfg_disable_cf_when_in_external_mixer_mode"},
      {248, "txt_sd_menu_exit"},
      {249, "txt_m3u_lines_skipped"},
      {250, "txt_stores_not_saved"},
      {255, "txt_store_one_not_saved"},
      {256, "txt_scan_external_plugins_searching"},
      {258, "txt_scan_external_plugins_no_probe"},
      {259, "txt_replace_recording"},
      {260, "txt_waiting_entries_title"},
      {271, "txt_waiting_path_too_long"},
      {273, "txt_waiting_plugin_refused"},
      {277, "txt_sampler_slot_waits"},
      {284, "txt_replace_list"},
      {286, "txt_store_list_file"},
  };
  // Both directions again: the table holds the name at this index and the lookup returns the index
  // for the name.
  for (const Id& id : ids) {
    EXPECT_STREQ(CTXTIDS_REALNAMES[id.index], id.name);
    EXPECT_EQ(GetTextIndex(id.name), id.index) << id.name;
  }
  // Placeholders keep their index and are not named like a text the system shows.
  const std::set<int> reserved = ReservedTextIds();
  // 8 + 8 + 16. A smaller number would mean that a single id was also listed inside one of the two
  // ranges.
  EXPECT_EQ(reserved.size(), 32u);
  // Starts at 1 because "_txt_none" at 0 fits neither side: it does not begin with "txt_", yet it
  // is not among the reserved ids.
  for (int i = 1; i < QZ_TOTAL_TEXT_IDS; ++i) {
    bool shown = std::strncmp(CTXTIDS_REALNAMES[i], "txt_", 4) == 0;
    // Holds in both directions: a placeholder must not begin with "txt_", and an id outside the
    // reserved set must. Giving a placeholder a real text therefore means taking its index out of
    // ReservedTextIds() too.
    EXPECT_EQ(shown, reserved.count(i) == 0) << i << " " << CTXTIDS_REALNAMES[i];
  }
}

TEST(QZActions, EveryNameIsFoundByItsLookup) {
  std::set<std::string> seen;
  for (int row = 0; row < QZ_TOTAL_ACTIONS; ++row) {
    // A lookup returns one index per name, so of two rows with the same name at least one would
    // fail here.
    EXPECT_EQ(GetActionIndex(CQZGETACTIONS[row].name), row) << CQZGETACTIONS[row].name;
    // insert() reports false in `second` when the name is already in the set, which names the
    // duplicate directly.
    EXPECT_TRUE(seen.insert(CQZGETACTIONS[row].name).second) << CQZGETACTIONS[row].name;
  }
  for (int i = 0; i < QZ_TOTAL_TEXT_IDS; ++i) {
    // A buffer of its own: the lookup compares contents, not addresses.
    std::string copy = CTXTIDS_REALNAMES[i];
    EXPECT_EQ(GetTextIndex(copy.c_str()), i) << copy;
  }
  for (int i = 0; i < QZ_TOTAL_ACTION_TYPE_TAGS; ++i) {
    EXPECT_EQ(GetActionTypeTagIndex(std::string(CACTIONTYPES_TAGNAMES[i]).c_str()), i);
  }
  for (int i = 0; i < QZ_TOTAL_WINDOW_NAMES; ++i) {
    EXPECT_EQ(GetWindowIndex(std::string(CQZGETWINDOWS[i]).c_str()), i);
  }
}

// The two lookups refuse differently: an unknown action gives 0, the row "action_none", while an
// unknown text gives -1, because 0 is the valid id "_txt_none". The names tried differ from real
// ones by case, a blank, one letter too many or too few, or belong to another table.
TEST(QZActions, UnknownNamesAreRefused) {
  for (const char* name :
       {"", "action_nonex", "Deck_play_pause", "deck_play_pause ", " deck_play_pause", "deck_play",
        "decka_play_pause", "ACTION_NONE", "txt_ok", "main"}) {
    EXPECT_EQ(GetActionIndex(name), 0) << '"' << name << '"';
  }
  EXPECT_EQ(GetActionIndex(nullptr), 0);
  // The last row is an ordinary row of the action table and is found by name, unlike "_txt_MAX"
  // below, which lies beyond the count of text ids.
  EXPECT_EQ(GetActionIndex("action_lastaction"), 373);

  for (const char* name : {"", "_txt_MAX", "TXT_OK", "txt_ok ", "txt_month13", "deck_cue", "txt_",
                           "txt_sd_menu_exi"}) {
    EXPECT_EQ(GetTextIndex(name), -1) << '"' << name << '"';
  }
  EXPECT_EQ(GetTextIndex("_txt_none"), 0);
  EXPECT_EQ(GetTextIndex(nullptr), -1);
}

// ---------------------------------------------------------------------------------------------
struct Translation {
  const char* source;
  const char* expected;
  // 0 for deck A, 1 for deck B, -1 when the name is not a legacy one and is passed on unchanged.
  int deck;
};

// The deck letter of a legacy name can stand in several places: after "deck" (deckb_loop_1), at
// the end (label_loop_a), in the middle (fx_a_sel) or before a number (zaravuzez_fx_on_a_1).
// Taking the letter out gives the current name, and the letter itself gives the deck.
const Translation kTranslations[] = {
    {"deckb_loop_1", "deck_loop_1", 1},
    {"decka_loop_1", "deck_loop_1", 0},
    {"decka_play_pause", "deck_play_pause", 0},
    {"deckb_play_pause", "deck_play_pause", 1},
    {"sd_decka", "sd_deck", 0},
    {"vm_deckb", "vm_deck", 1},
    {"label_decka", "label_deck", 0},
    {"label_loop_a", "label_loop", 0},
    {"label_analogin_b", "label_analogin", 1},
    {"zaravuzez_fx_on_a_1", "zaravuzez_fx_on_1", 0},
    {"zaravuzez_fx_sel_b_4", "zaravuzez_fx_sel_4", 1},
    {"zaravuzez_vol_pitch_b", "zaravuzez_vol_pitch", 1},
    {"fx_a_sel", "fx_sel", 0},
    {"fx_b_add", "fx_add", 1},
    {"dropdown_a_send_loop_to", "dropdown_send_loop_to", 0},
    {"decka_wheel", "deck_wheel", 0},
    {"deckb_cuepos_clear", "deck_cuepos_clear", 1},
    // Current names and names of that shape that are not in the list stay as they are.
    {"deck_loop_1", "deck_loop_1", -1},
    {"crossfader", "crossfader", -1},
    {"decka_fx_pan_drywet", "decka_fx_pan_drywet", -1},
    {"decka_loop_32", "decka_loop_32", -1},
    {"decka_cuepos_6", "decka_cuepos_6", -1},
    {"deckc_play_pause", "deckc_play_pause", -1},
    {"label_loop_c", "label_loop_c", -1},
    {"", "", -1},
};

// Runs each name twice, into a separate buffer and in place, since the destination may be the very
// buffer the name is read from.
TEST(QZActions, LegacyNamesTranslate) {
  for (const Translation& t : kTranslations) {
    SCOPED_TRACE(t.source);
    char destination[128];
    // With the buffer full of 'x', a result without its terminating zero runs on into them and
    // fails the comparison, instead of passing by luck on zeroed memory.
    std::memset(destination, 'x', sizeof destination);
    // 7 is none of the possible answers (-1, 0, 1), so a call that leaves the deck unset is
    // noticed.
    int deck = 7;
    GetTranslatedActionName(t.source, destination, sizeof destination, deck);
    EXPECT_STREQ(destination, t.expected);
    EXPECT_EQ(deck, t.deck);

    // In place: the same buffer as source and destination.
    char buffer[128];
    std::strcpy(buffer, t.source);
    deck = 7;
    GetTranslatedActionName(buffer, buffer, sizeof buffer, deck);
    EXPECT_STREQ(buffer, t.expected);
    EXPECT_EQ(deck, t.deck);
  }
}

// Checks the list against the action table: the current name must be a real per-deck action, since
// the translation hands out a deck along with it, and the legacy name must not itself be an
// action.
TEST(QZActions, EveryLegacyNameNamesAPerDeckAction) {
  std::set<std::string> legacyNames;
  int perDeck[2] = {0, 0};
  for (const TQZLegacyActionName& entry : CQZLEGACYACTIONNAMES) {
    SCOPED_TRACE(entry.legacyName);
    int action = GetActionIndex(entry.currentName);
    // Ends the test on 0, the answer for an unknown name, because the checks below would otherwise
    // be made on row "action_none".
    ASSERT_GT(action, 0);
    EXPECT_EQ(GetActionGlobal(action), 0);
    EXPECT_EQ(GetActionIndex(entry.legacyName), 0);
    // Guards the next line, where the deck is used as an index into an array of two.
    ASSERT_TRUE(entry.deck == 0 || entry.deck == 1);
    ++perDeck[entry.deck];
    EXPECT_TRUE(legacyNames.insert(entry.legacyName).second);

    char destination[128];
    int deck = -1;
    GetTranslatedActionName(entry.legacyName, destination, sizeof destination, deck);
    EXPECT_STREQ(destination, entry.currentName);
    EXPECT_EQ(deck, entry.deck);
  }
  EXPECT_EQ(perDeck[0], 146);
  EXPECT_EQ(perDeck[1], 146);
}

TEST(QZActions, TranslationNeverOverrunsTheDestination) {
  int deck = 5;
  char small[8];
  // Eight bytes hold seven characters and the terminating zero, so "deck_play_pause" is cut to
  // "deck_pl". The deck is still reported, although the name is cut.
  GetTranslatedActionName("decka_play_pause", small, sizeof small, deck);
  EXPECT_STREQ(small, "deck_pl");
  EXPECT_EQ(deck, 0);

  // A name that is copied as it is gets cut before a character it would split: "é" is two
  // bytes, and only one of them would still fit.
  char cut[7];
  // Seven bytes leave six for text: "_abcd" takes five, and the sixth would be the first half of
  // the "é". That half is dropped, so five characters remain. The deck goes from the 0 of the call
  // before to -1.
  GetTranslatedActionName("_abcd\xc3\xa9", cut, sizeof cut, deck);
  EXPECT_STREQ(cut, "_abcd");
  EXPECT_EQ(deck, -1);

  // The same cut in place, when the caller's buffer is smaller than the text in it.
  char inPlace[16] = "_abcd\xc3\xa9xyz";
  // The size passed is 7, not the 16 of the array, so the ten bytes of text in it do not fit and
  // the cut falls inside the "é" once more.
  GetTranslatedActionName(inPlace, inPlace, 7, deck);
  EXPECT_STREQ(inPlace, "_abcd");

  char untouched[4] = {'q', 'q', 'q', 'q'};
  // With a size of zero there is no room even for the terminating zero, so nothing may be written.
  GetTranslatedActionName("deck_cue", untouched, 0, deck);
  EXPECT_EQ(untouched[0], 'q');
  EXPECT_EQ(deck, -1);
}

// ---------------------------------------------------------------------------------------------
// The English language file: a text for every text id, a label and a hint for every action a
// control can show (rows 1 to 372), and exactly the conversion that the caller substitutes.

struct LanguageFile {
  std::string language, locale, targetVersion;
  // Keyed by the "action" attribute, one map per element name, so the same action can have both a
  // label and a hint.
  std::map<std::string, std::string> strings, labels, hints;
  // Filled instead of failing at once; the tests that read the file stop when it is not empty and
  // show the first entry.
  std::vector<std::string> problems;
};

// Returns "" both for a missing attribute and for an empty one; `present` tells them apart.
std::string Attribute(xmlNodePtr node, const char* name, bool* present) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  *present = value != nullptr;
  // Copied before the release below: xmlGetProp() returns a string of its own that the caller has
  // to free, or null when the attribute is missing.
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Reads the file into the three maps. A file that does not parse or has another root ends the
// reading, while a bad element is noted and skipped, so the rest is still read.
LanguageFile ReadLanguageFile(const std::string& path) {
  LanguageFile file;
  // XML_PARSE_NONET keeps the parser from fetching anything over the network. Null comes back when
  // the file cannot be opened or is not well-formed.
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  if (doc == nullptr) {
    file.problems.push_back("does not parse: " + path);
    return file;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr ||
      std::strcmp(reinterpret_cast<const char*>(root->name), "languagestrings") != 0) {
    file.problems.push_back("root is not languagestrings");
    // The strings already taken are copies, but the document still has to be freed on each way out
    // after a successful parse.
    xmlFreeDoc(doc);
    return file;
  }
  bool present = false;
  // Whether the header attributes are present is not looked at here: a missing one reads as "" and
  // fails the comparisons of the header test.
  file.language = Attribute(root, "language", &present);
  file.locale = Attribute(root, "locale", &present);
  file.targetVersion = Attribute(root, "targetversion", &present);
  for (xmlNodePtr node = root->children; node != nullptr; node = node->next) {
    // The line breaks and comments between the elements are nodes of the tree as well.
    if (node->type != XML_ELEMENT_NODE) continue;
    std::string element = reinterpret_cast<const char*>(node->name);
    bool hasAction = false, hasValue = false;
    std::string action = Attribute(node, "action", &hasAction);
    std::string value = Attribute(node, "value", &hasValue);
    if (!hasAction || !hasValue) {
      file.problems.push_back(element + " without action or value: " + action);
      continue;
    }
    std::map<std::string, std::string>* table = nullptr;
    if (element == "string") table = &file.strings;
    if (element == "label") table = &file.labels;
    if (element == "hint") table = &file.hints;
    if (table == nullptr) {
      file.problems.push_back("unexpected element " + element);
      continue;
    }
    // emplace() keeps the first value and reports false for a second one under the same key, so a
    // repeated entry is noted rather than silently replacing the earlier text.
    if (!table->emplace(action, value).second) {
      file.problems.push_back(element + " twice for " + action);
    }
  }
  xmlFreeDoc(doc);
  return file;
}

std::string EnglishPath() {
  // KOVA_SOURCE_DIR must be set by the build as a quoted string; the file is read from the source
  // tree.
  return std::string(KOVA_SOURCE_DIR) + "/resources/languages/english.xml";
}

// The conversion each text is used with ('\0' for a text shown as it is).
char ExpectedConversion(const std::string& element, const std::string& action) {
  // A text that starts or stops taking a value has to be changed here too, along with the total of
  // 30 in ConversionsMatchTheirUse.
  static const std::map<std::string, char> strings = {
      {"txt_menu_loopbeats", 'd'},        // the loop length in beats
      {"txt_deadfiles_removed", 'd'},     // the count of removed lines
      {"txt_m3u_lines_skipped", 'd'},     // the count of playlist lines naming no file
      {"txt_store_recovered", 'd'},       // the count of entries read before the damage
      {"txt_replace_recording", 's'},     // the name of the file a recording would replace
      {"txt_recording_went_on", 's'},     // the files a long recording went on in
      {"txt_replace_list", 's'},          // the name of the file a saved list would replace
      {"txt_store_holds_list", 's'},      // the name of the list a damaged file holds
      {"txt_store_list_file", 's'},       // the name of the list a file not saved holds
      {"txt_loading_progress_ram", 'd'},  // the loading percentage
      {"txt_loading_progress_disk", 'd'},
      {"txt_scan_external_plugins_probing", 's'},   // the plug-in file being tried
      {"txt_scan_external_plugins_no_probe", 's'},  // the probe program's path
      // where a waiting entry is: its name; why it waits: the entry and where it is
      {"txt_waiting_on_deck_a", 's'},
      {"txt_waiting_on_deck_b", 's'},
      {"txt_waiting_on_microphone", 's'},
      {"txt_waiting_on_master", 's'},
      {"txt_waiting_in_sampler", 's'},
      {"txt_waiting_in_sampler_file", 's'},
      {"txt_waiting_for_plugin", 's'},
      {"txt_waiting_for_plugin_to_load", 's'},
      {"txt_waiting_for_file", 's'},
      {"txt_waiting_for_file_to_open", 's'},
      {"txt_waiting_path_too_long", 's'},
      {"txt_waiting_plugin_path_too_long", 's'},
      {"txt_waiting_plugin_refused", 's'},
      {"txt_waiting_no_slot", 's'},
      {"txt_waiting_slot_taken_later", 's'},
      {"txt_sampler_slot_waits", 's'},
  };
  static const std::map<std::string, char> labels = {
      {"label_deck", 'c'},  // the deck letter
  };
  if (element != "string" && element != "label") return '\0';  // hints are tooltips as they are
  const auto& table = element == "string" ? strings : labels;
  auto it = table.find(action);
  return it == table.end() ? '\0' : it->second;
}

// "" when the text carries exactly the expected conversion and no other '%'.
std::string CheckConversion(const std::string& text, char expected) {
  // `at` ends up at the last '%', which is the sole one by the time it is used, as any other count
  // has returned before.
  size_t percents = 0, at = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      ++percents;
      at = i;
    }
  }
  if (expected == '\0') return percents == 0 ? "" : "has a '%' but takes no value";
  // An escaped "%%" counts as two, so a text with a value cannot also show a percent sign. Widths
  // such as "%2d" fail further down, because the letter must follow the '%' directly.
  if (percents != 1) return "needs exactly one '%', has " + std::to_string(percents);
  // The length is tested first: in "Deck %" the '%' is at 5 of 6 characters and no letter follows
  // it.
  if (at + 1 >= text.size() || text[at + 1] != expected) {
    return std::string("needs %") + expected;
  }
  return "";
}

TEST(EnglishLanguageFile, HeaderIsAcceptedByTheLanguageScan) {
  LanguageFile file = ReadLanguageFile(EnglishPath());
  // The message is built only when the check fails, that is, when there is a first problem to
  // show; front() on an empty vector would be undefined.
  ASSERT_TRUE(file.problems.empty()) << file.problems.front();
  EXPECT_EQ(file.language, "english");
  EXPECT_EQ(file.locale, "English");
  int version = std::atoi(file.targetVersion.c_str());
  // atoi() stops at the first character that is no digit, so "240b" would pass as 240. Turning the
  // number back into text shows such leftovers, and leading zeros too.
  EXPECT_EQ(std::to_string(version), file.targetVersion);
  EXPECT_GE(version, 220);
  EXPECT_LE(version, 252);
}

TEST(EnglishLanguageFile, EveryTextIdHasAText) {
  LanguageFile file = ReadLanguageFile(EnglishPath());
  ASSERT_TRUE(file.problems.empty()) << file.problems.front();
  // Starts behind "_txt_none", which has no string in the file. The placeholders are not left out:
  // they need a text like the others.
  for (int id = 1; id < QZ_TOTAL_TEXT_IDS; ++id) {
    auto it = file.strings.find(CTXTIDS_REALNAMES[id]);
    ASSERT_NE(it, file.strings.end()) << "no string for " << CTXTIDS_REALNAMES[id];
    EXPECT_NE(it->second.find_first_not_of(" \t"), std::string::npos)
        << "empty string for " << it->first;
  }
  // With each id from 1 to 286 found above, an equal count means there is nothing else in the
  // file. The loop below then names a string that does not belong, be it unknown (-1) or
  // "_txt_none" (0).
  EXPECT_EQ(file.strings.size(), static_cast<size_t>(QZ_TOTAL_TEXT_IDS - 1));
  for (const auto& entry : file.strings) {
    EXPECT_GT(GetTextIndex(entry.first.c_str()), 0) << "string for unknown id " << entry.first;
  }
}

TEST(EnglishLanguageFile, EveryActionHasALabelAndAHint) {
  LanguageFile file = ReadLanguageFile(EnglishPath());
  ASSERT_TRUE(file.problems.empty()) << file.problems.front();
  // Leaves out "action_none" at 0 and "action_lastaction" at 373, the two ends of the table.
  for (int action = 1; action <= 372; ++action) {
    const char* name = GetActionName(action);
    auto label = file.labels.find(name);
    auto hint = file.hints.find(name);
    ASSERT_NE(label, file.labels.end()) << "no label for " << name;
    ASSERT_NE(hint, file.hints.end()) << "no hint for " << name;
    EXPECT_NE(label->second.find_first_not_of(" \t"), std::string::npos) << name;
    EXPECT_NE(hint->second.find_first_not_of(" \t"), std::string::npos) << name;
  }
  // Pointers, so that the list does not copy both maps.
  for (const auto* table : {&file.labels, &file.hints}) {
    for (const auto& entry : *table) {
      EXPECT_GT(GetActionIndex(entry.first.c_str()), 0)
          << "entry for unknown action " << entry.first;
    }
  }
  // cfg2 shows what cfg shows (the reader copies cfg's entries onto it).
  EXPECT_EQ(file.labels["cfg"], file.labels["cfg2"]);
  // operator[] would add an empty entry for a missing key, but rows 55 and 56 have been found by
  // the loop above.
  EXPECT_EQ(file.hints["cfg"], file.hints["cfg2"]);
}

TEST(EnglishLanguageFile, ConversionsMatchTheirUse) {
  LanguageFile file = ReadLanguageFile(EnglishPath());
  ASSERT_TRUE(file.problems.empty()) << file.problems.front();
  struct Table {
    const char* element;
    const std::map<std::string, std::string>* entries;
  } tables[] = {{"string", &file.strings}, {"label", &file.labels}, {"hint", &file.hints}};
  // Counts the entries of the file that are expected to take a value: 29 strings and the label of
  // "label_deck". A name misspelt in ExpectedConversion() would match no entry and leave the count
  // at 29, where the text check alone might not point to the table.
  int withConversion = 0;
  for (const Table& t : tables) {
    for (const auto& entry : *t.entries) {
      char expected = ExpectedConversion(t.element, entry.first);
      withConversion += expected != '\0';
      EXPECT_EQ(CheckConversion(entry.second, expected), "")
          << t.element << " " << entry.first << ": \"" << entry.second << '"';
    }
  }
  EXPECT_EQ(withConversion, 30);
}

// Tests the checker itself, so that the test above cannot pass merely because CheckConversion()
// accepts everything. "%d%% loaded" is refused for its three percent signs, and "100%" because a
// text shown as it is may have none.
TEST(EnglishLanguageFile, ConversionCheckCatchesBadTexts) {
  EXPECT_EQ(CheckConversion("Loop %d beats", 'd'), "");
  EXPECT_NE(CheckConversion("Loop beats", 'd'), "");
  EXPECT_NE(CheckConversion("Loop %s beats", 'd'), "");
  EXPECT_NE(CheckConversion("%d%% loaded", 'd'), "");
  EXPECT_NE(CheckConversion("Deck %c %d", 'c'), "");
  EXPECT_NE(CheckConversion("100%", '\0'), "");
  EXPECT_NE(CheckConversion("Deck %", 'c'), "");
}

}  // namespace
