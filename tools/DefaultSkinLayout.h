#ifndef KOVA_TOOLS_DEFAULTSKINLAYOUT_H
#define KOVA_TOOLS_DEFAULTSKINLAYOUT_H

// The sizes of the project's default skin and the names of its files. The generator draws one
// skin per size from one layout; the tests find the files by these names.

#include <string>

#include "app/QZDefaultSkin.h"

namespace kova::defaultskin {

// File name without extension inside the resources folder: "kova_sornet_1440x900" gives
// kova_sornet_1440x900.xml and kova_sornet_1440x900.png.
inline std::string BaseName(const SkinSize& size) {
  return "kova_sornet_" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The slider template's colours: the effects' panels draw their sliders in them, and the scroll
// bar of a channel's effect page takes them too.
constexpr const char* kSliderBack = "#0B0C0F";
constexpr const char* kSliderBackOver = "#15171B";
constexpr const char* kSliderThumb = "#9AA3B2";
constexpr const char* kSliderThumbOver = "#2EA8FF";

// Under 720 high the skin shows one view at a time: a page group of this name, whose pages the
// skin's own buttons below show, in page order (decks, loops, effects, library).
constexpr const char* kViewGroup = "_views";
constexpr int kViewCount = 4;
constexpr const char* kViewButtons[kViewCount] = {"_show_decks", "_show_loops", "_show_effects",
                                                  "_show_library"};

// Controls of the control set the skin does not place (the loader leaves them hidden), so
// that every control a DJ sees does something:
// - each equaliser band is named once, beside its knob, not a second time under its kill button;
// - the buttons, list and read-outs no handler serves (or whose handler does nothing): on
//   screen they would do nothing; the controls still exist, hidden, for scripts and shortcuts
//   that name them. The captions that only name them go with them;
// - the second list view, which is never given a list: it would stay an empty black box.
inline bool IsLeftOut(const std::string& action) {
  static const char* const kLeftOut[] = {
      "label_eqhigh2", "label_eqmid2", "label_eqlow2",
      // global
      "insert", "insert_all", "list_edit", "list_export", "drag_top", "drag_bottom",
      "autodj_less", "autodj_more", "sync_lock", "dropdown_time", "zaravuzez_music",
      "zaravuzez_playlist", "zaravuzez_hold", "zaravuzez_libary", "zaravuzez_about",
      "label_zaravuzez_music", "label_zaravuzez_playlist", "label_zaravuzez_hold_jogs",
      "label_zaravuzez_library", "playlist_sel", "wq_playlist",
      // per deck
      "deck_boost", "deck_mute", "deck_in_master", "deck_slow_bpm", "deck_loop_song",
      "deck_edit_bpm", "label_editbpm",
      "zaravuzez_info", "label_zaravuzez_info", "zaravuzez_vol_pitch", "zaravuzez_tune_scratch",
      "deck_fx_name1", "deck_fx_name2", "deck_fx_name3", "deck_fx_name4", "deck_fx_on1",
      "deck_fx_on2", "deck_fx_on3", "deck_fx_on4", "deck_fx_edit1", "deck_fx_edit2",
      "deck_fx_edit3", "deck_fx_edit4", "deck_fx_load1", "deck_fx_load2", "deck_fx_load3",
      "deck_fx_load4"};
  for (const char* name : kLeftOut) {
    if (action == name) return true;
  }
  return false;
}

}  // namespace kova::defaultskin

#endif  // KOVA_TOOLS_DEFAULTSKINLAYOUT_H
