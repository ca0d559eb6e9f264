// Builders of the dialogs' controls in the style of a dialog designer: each creates its
// controls inside the parent, answers the top sizer and, with set_sizer, makes that sizer
// the parent's (with call_fit too, the parent's size hints come from it). Main thread.
#pragma once

#include <wx/sizer.h>
#include <wx/window.h>

// Ids of the settings dialog's controls.
constexpr int ID_CFG_NOTEBOOK = 10000;
constexpr int ID_CFG_AUDIO_LABEL = 10001;
constexpr int ID_CFG_AUDIO_DEVICE = 10002;
constexpr int ID_CFG_LATENCY_LABEL = 10003;
constexpr int ID_CFG_LATENCY = 10004;
constexpr int ID_CFG_LATENCY_TEXT = 10005;
constexpr int ID_CFG_ASIO_PANEL = 10006;
constexpr int ID_CFG_ROUTING_LABEL = 10007;
constexpr int ID_CFG_ROUTING_OUT_DECK_A = 10008;  // to 10011 for deck D
constexpr int ID_CFG_ROUTING_OUT_SAMPLER_MIC = 10012;
constexpr int ID_CFG_ROUTING_OUT_HEADPHONES = 10013;
constexpr int ID_CFG_ROUTING_IN_DECK_A = 10014;  // to 10017 for deck D
constexpr int ID_CFG_ROUTING_IN_MICROPHONE = 10018;
constexpr int ID_CFG_DISABLE_CROSSFADER = 10019;
constexpr int ID_CFG_MASTER_FX_HINT = 10020;
constexpr int ID_CFG_AUDIO_DEVICE2_LABEL = 10021;
constexpr int ID_CFG_AUDIO_DEVICE2 = 10022;
constexpr int ID_CFG_SKIN_LABEL = 10026;
constexpr int ID_CFG_VERSION = 10027;
constexpr int ID_CFG_SKIN = 10028;
constexpr int ID_CFG_SHOW_HINTS = 10029;
constexpr int ID_CFG_RESET_DECK = 10030;
constexpr int ID_CFG_AUTOMIX_ALL_LISTS = 10031;
constexpr int ID_CFG_BEAT_MATCHING = 10032;
constexpr int ID_CFG_SLOW_PITCH_RESET = 10033;
constexpr int ID_CFG_REMEMBER_HISTORY = 10034;
constexpr int ID_CFG_REMEMBER_SONG_EQ = 10035;
constexpr int ID_CFG_AUTO_GAIN = 10036;
constexpr int ID_CFG_DISABLE_AUTO_CUEING = 10037;
constexpr int ID_CFG_SEARCH_ALL_LISTS = 10038;
constexpr int ID_CFG_HQ_TIME_STRETCH = 10039;
constexpr int ID_CFG_FADE_TIME_LABEL = 10040;
constexpr int ID_CFG_FADE_TIME = 10041;
constexpr int ID_CFG_FADE_TIME_TEXT = 10042;
constexpr int ID_CFG_PITCH_RANGE_LABEL = 10043;
constexpr int ID_CFG_PITCH_RANGE = 10044;
constexpr int ID_CFG_PITCH_RANGE_TEXT = 10045;
constexpr int ID_CFG_CUTOFF_LABEL = 10046;
constexpr int ID_CFG_CUTOFF = 10047;
constexpr int ID_CFG_CUTOFF_TEXT = 10048;
constexpr int ID_CFG_KEY_STEPPER_LABEL = 10049;
constexpr int ID_CFG_KEY_STEPPER = 10050;
constexpr int ID_CFG_KEY_STEPPER_TEXT = 10051;
constexpr int ID_CFG_CF_CURVE_LABEL = 10052;
constexpr int ID_CFG_CF_CURVE = 10053;
constexpr int ID_CFG_CF_CURVE_TEXT = 10054;
constexpr int ID_CFG_MIDI_LABEL = 10107;
constexpr int ID_CFG_MIDI_INPUTS = 10108;
constexpr int ID_CFG_TIMECODE_LABEL = 10109;
constexpr int ID_CFG_TIMECODE = 10110;
// The chooser dialog.
constexpr int ID_CHOOSER_CHOICE = 10081;

// The settings dialog: a notebook (10000) with the pages "General", "Audio" and "Control".
wxSizer* CfgDialogFunc(wxWindow* parent, bool call_fit = true, bool set_sizer = true);
wxSizer* CfgGeneralPageFunc(wxWindow* parent, bool call_fit = true, bool set_sizer = true);
wxSizer* CfgAudioPageFunc(wxWindow* parent, bool call_fit = true, bool set_sizer = true);
wxSizer* CfgMidiTimecodePageFunc(wxWindow* parent, bool call_fit = true, bool set_sizer = true);

// The chooser: one row with choice 10081 (200 pixels wide, empty) and an "OK" button (wxID_OK).
wxSizer* LanguageDialogFunc(wxWindow* parent, bool call_fit = true, bool set_sizer = true);

// ---- The tag editor ----
constexpr int ID_TAG_FILENAME = 10055;
constexpr int ID_TAG_TITLE_LABEL = 10056;
constexpr int ID_TAG_TITLE = 10057;
constexpr int ID_TAG_ARTIST_LABEL = 10058;
constexpr int ID_TAG_ARTIST = 10059;
constexpr int ID_TAG_ALBUM_LABEL = 10060;
constexpr int ID_TAG_ALBUM = 10061;
constexpr int ID_TAG_KEY_LABEL = 10062;
constexpr int ID_TAG_KEY = 10063;
constexpr int ID_TAG_TRACK_LABEL = 10064;
constexpr int ID_TAG_TRACK = 10065;
constexpr int ID_TAG_YEAR_LABEL = 10066;
constexpr int ID_TAG_YEAR = 10067;
constexpr int ID_TAG_GENRE_LABEL = 10068;
constexpr int ID_TAG_GENRE = 10069;
constexpr int ID_TAG_COMMENT_LABEL = 10070;
constexpr int ID_TAG_COMMENT = 10071;

class wxStaticBoxSizer;
// The "Filename" and "Tag info" boxes of the tag editor built last, for relabelling them
// between building and showing the dialog.
extern wxStaticBoxSizer* FILE_SIZER;
extern wxStaticBoxSizer* TAG_SIZER;

// The tag editor: the read-only file name (10055) in a "Filename" box; in a "Tag info" box
// title, artist, album, key (a read-only list of "--" and the 24 key names), track, year,
// genre and a multi-line comment, each after its label; "Update" (wxID_OK, the default)
// and "Cancel" (wxID_CANCEL) below.
wxSizer* EditTagDialogFunc(wxWindow* parent, bool call_fit = true, bool set_sizer = true);
