/*
 * Builds the control trees of the settings, chooser, tag editor and add dialogs; values are filled
 * in and events handled outside these functions. A builder takes the parent window, creates its
 * controls under it, nests them in sizers and ends in Finish, which decides whether the parent
 * takes the sizer. CfgDialogFunc calls the three page builders, once for each notebook panel.
 * Controls are found again by their ids, and the routing rows count on runs of consecutive ids.
 * The state shared between calls is FILE_SIZER and TAG_SIZER, set anew by each EditTagDialogFunc
 * call.
 */
#include "app/Tarnvale_wdr.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/QZCommonDsp.h"

namespace {

// SetSizer hands the sizer to the parent, which then deletes it; with set_sizer false the caller
// holds the returned sizer and must place it somewhere. call_fit has an effect only together with
// set_sizer.
wxSizer* Finish(wxWindow* parent, wxSizer* top, bool call_fit, bool set_sizer) {
  if (set_sizer) {
    parent->SetSizer(top);
    // Sizes the parent to its contents and makes that its minimum size, so the controls must be in
    // the sizer by now.
    if (call_fit) top->SetSizeHints(parent);
  }
  return top;
}

// An empty firstItem gives an empty list rather than a blank entry. Nothing is selected here, and
// because the box is read-only the user can only pick from what the caller puts in it.
wxComboBox* ReadOnlyCombo(wxWindow* parent, int id, const wxString& firstItem = wxString()) {
  wxArrayString items;
  if (!firstItem.empty()) items.Add(firstItem);
  return new wxComboBox(parent, id, wxString(), wxDefaultPosition, wxSize(220, -1), items,
                        wxCB_DROPDOWN | wxCB_READONLY);
}

// One row of the general page's right column: caption, slider and value label.
void AddSliderRow(wxWindow* parent, wxFlexGridSizer* grid, int labelId, const wxString& label,
                  int sliderId, int value, int minimum, int maximum, int valueId,
                  const wxString& valueText) {
  grid->Add(new wxStaticText(parent, labelId, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  grid->Add(new wxSlider(parent, sliderId, value, minimum, maximum, wxDefaultPosition,
                         wxSize(160, -1), wxSL_HORIZONTAL),
            0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // The value column keeps its width while the value changes; the text each row is made with
  // is the widest that row shows, so it sets the width where the common 130 is too narrow.
  wxStaticText* valueLabel = new wxStaticText(parent, valueId, valueText);
  // In a label "&&" draws as a single "&", but GetTextExtent measures the string as it stands, so
  // the measured copy is unescaped first. A text 150 pixels wide gives a minimum of 158, one of 40
  // pixels gives 130.
  wxString shown = valueText;
  shown.Replace("&&", "&");
  valueLabel->SetMinSize(wxSize(std::max(130, valueLabel->GetTextExtent(shown).x + 8), -1));
  grid->Add(valueLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// One routing row: its label and its combo box.
void AddRoutingRow(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, int comboId) {
  // Each routing caption has the same id, so a lookup by ID_CFG_ROUTING_LABEL cannot tell the rows
  // apart; the combo box's id identifies the row.
  grid->Add(new wxStaticText(parent, ID_CFG_ROUTING_LABEL, label), 0,
            wxALIGN_CENTER_VERTICAL | wxALL, 3);
  grid->Add(ReadOnlyCombo(parent, comboId), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
}

}  // namespace

wxSizer* CfgDialogFunc(wxWindow* parent, bool call_fit, bool set_sizer) {
  wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
  wxNotebook* notebook = new wxNotebook(parent, ID_CFG_NOTEBOOK);

  wxPanel* general = new wxPanel(notebook, wxID_ANY);
  // A page gets its own sizer but no size hints: the notebook lays the panels out, and the fit
  // happens once, for the whole dialog, in the Finish call below.
  CfgGeneralPageFunc(general, false, true);
  notebook->AddPage(general, _("General"));

  wxPanel* audio = new wxPanel(notebook, wxID_ANY);
  CfgAudioPageFunc(audio, false, true);
  notebook->AddPage(audio, _("Audio"));

  wxPanel* control = new wxPanel(notebook, wxID_ANY);
  CfgMidiTimecodePageFunc(control, false, true);
  notebook->AddPage(control, _("Control"));

  top->Add(notebook, 1, wxEXPAND | wxALL, 5);
  return Finish(parent, top, call_fit, set_sizer);
}

wxSizer* CfgGeneralPageFunc(wxWindow* parent, bool call_fit, bool set_sizer) {
  wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

  wxBoxSizer* skinRow = new wxBoxSizer(wxHORIZONTAL);
  // Proportion 1 lets the caption take the spare width, which pushes the version text to the right
  // edge.
  skinRow->Add(new wxStaticText(parent, ID_CFG_SKIN_LABEL, _("Select User Interface (skin)")), 1,
               wxALIGN_CENTER_VERTICAL | wxALL, 5);
  skinRow->Add(new wxStaticText(parent, ID_CFG_VERSION, _("v2.0.0.0")), 0,
               wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(skinRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
  wxComboBox* skins = ReadOnlyCombo(parent, ID_CFG_SKIN);
  // Raises the 220 pixels ReadOnlyCombo asks for to at least 360; wxEXPAND below then stretches
  // the box to the page's width.
  skins->SetMinSize(wxSize(360, -1));
  top->Add(skins, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

  wxBoxSizer* columns = new wxBoxSizer(wxHORIZONTAL);
  wxBoxSizer* checks = new wxBoxSizer(wxVERTICAL);
  // The order of the entries is the order on the page. The labels are kept as plain strings and
  // translated as each box is made, so the language in force at that moment counts. The boxes
  // start unticked.
  const struct {
    int id;
    const char* label;
  } kChecks[] = {
      {ID_CFG_SHOW_HINTS, "Show Hints (tooltips)"},
      {ID_CFG_RESET_DECK, "Reset Deck after Load"},
      {ID_CFG_AUTOMIX_ALL_LISTS, "Allow Auto-Mix on All Lists"},
      {ID_CFG_BEAT_MATCHING, "Beat-Matching when Auto-Mix"},
      {ID_CFG_SLOW_PITCH_RESET, "Use Slow Speed/Pitch Reset"},
      {ID_CFG_REMEMBER_HISTORY, "Remember History"},
      {ID_CFG_REMEMBER_SONG_EQ, "Remember Song Equalizer Settings"},
      {ID_CFG_AUTO_GAIN, "Use Perceptual Automatic Gain"},
      {ID_CFG_DISABLE_AUTO_CUEING, "Disable automatic cueing"},
      {ID_CFG_SEARCH_ALL_LISTS, "Search all lists and database"},
      {ID_CFG_HQ_TIME_STRETCH, "High-quality Time-stretching"},
  };
  for (const auto& check : kChecks) {
    checks->Add(new wxCheckBox(parent, check.id, wxGetTranslation(check.label)), 0, wxALL, 4);
  }
  columns->Add(checks, 0, wxALL, 5);

  // Three columns, to match the three items AddSliderRow adds; a row that added more or fewer
  // would shift the rows after it.
  wxFlexGridSizer* sliders = new wxFlexGridSizer(3, 2, 4);
  // The arguments after the slider's id are start value, minimum and maximum. The value text is
  // given separately and is not computed from the slider, so a changed start value needs its text
  // changed by hand; that text also sets the label's minimum width.
  AddSliderRow(parent, sliders, ID_CFG_FADE_TIME_LABEL, _("Auto-Mix Fade Time"), ID_CFG_FADE_TIME,
               100, 10, 200, ID_CFG_FADE_TIME_TEXT, _("10.0s"));
  AddSliderRow(parent, sliders, ID_CFG_PITCH_RANGE_LABEL, _("Pitch/Tempo Range"),
               ID_CFG_PITCH_RANGE, 3, 1, 6, ID_CFG_PITCH_RANGE_TEXT, _("16%"));
  AddSliderRow(parent, sliders, ID_CFG_CUTOFF_LABEL, _("Cutoff Filter Mode (LP/HP)"), ID_CFG_CUTOFF,
               2, 1, 3, ID_CFG_CUTOFF_TEXT, _("LowPass && HighPass"));
  AddSliderRow(parent, sliders, ID_CFG_KEY_STEPPER_LABEL, _("Key Stepper"), ID_CFG_KEY_STEPPER, 1,
               1, 3, ID_CFG_KEY_STEPPER_TEXT, _("Quarter semitone"));
  AddSliderRow(parent, sliders, ID_CFG_CF_CURVE_LABEL, _("Crossfader Curve"), ID_CFG_CF_CURVE, 50,
               0, 100, ID_CFG_CF_CURVE_TEXT, _("smooth - hard"));
  columns->Add(sliders, 0, wxALL, 5);

  top->Add(columns, 1, wxEXPAND | wxALL, 5);
  return Finish(parent, top, call_fit, set_sizer);
}

wxSizer* CfgAudioPageFunc(wxWindow* parent, bool call_fit, bool set_sizer) {
  wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

  top->Add(new wxStaticText(parent, ID_CFG_AUDIO_LABEL, _("Select audio device")), 0,
           wxLEFT | wxRIGHT | wxTOP, 10);
  wxBoxSizer* deviceRow = new wxBoxSizer(wxHORIZONTAL);
  // The entry made here has index 0, so devices appended later start at index 1.
  deviceRow->Add(ReadOnlyCombo(parent, ID_CFG_AUDIO_DEVICE, _("NO AUDIO OUTPUT")), 1,
                 wxALIGN_CENTER_VERTICAL | wxALL, 5);
  deviceRow->Add(new wxButton(parent, ID_CFG_ASIO_PANEL, _("ASIO Panel")), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(deviceRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

  wxBoxSizer* latencyRow = new wxBoxSizer(wxHORIZONTAL);
  latencyRow->Add(new wxStaticText(parent, ID_CFG_LATENCY_LABEL, _("Latency")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, 5);
  latencyRow->Add(new wxSlider(parent, ID_CFG_LATENCY, 50, 1, 90, wxDefaultPosition,
                               wxSize(220, -1), wxSL_HORIZONTAL),
                  1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // The text is a starting one, not worked out from the slider's 50. The 80 pixels keep room for
  // the value beside the slider, which takes the rest of the row.
  latencyRow->Add(new wxStaticText(parent, ID_CFG_LATENCY_TEXT, _("78.9 ms"), wxDefaultPosition,
                                   wxSize(80, -1)),
                  0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(latencyRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

  wxBoxSizer* routing = new wxBoxSizer(wxHORIZONTAL);
  wxStaticBoxSizer* outputs = new wxStaticBoxSizer(wxVERTICAL, parent, _("Output routing"));
  wxFlexGridSizer* outputGrid = new wxFlexGridSizer(2, 2, 4);
  const char* const kOutputs[] = {"Deck A", "Deck B",        "Deck C",
                                  "Deck D", "Sampler + Mic", "Headphones"};
  // The names must stay in the order of the ids, since the row number is added to the first id: 0
  // gives 10008 (deck A), 3 gives 10011 (deck D), 4 gives 10012 (sampler and microphone) and 5
  // gives 10013 (headphones).
  for (int i = 0; i < 6; ++i) {
    // The row's controls are children of the static box itself, so they are direct children of
    // neither the page nor the dialog; a search by id has to descend into the box.
    AddRoutingRow(outputs->GetStaticBox(), outputGrid, wxGetTranslation(kOutputs[i]),
                  ID_CFG_ROUTING_OUT_DECK_A + i);
  }
  outputs->Add(outputGrid, 0, wxALL, 5);
  routing->Add(outputs, 1, wxEXPAND | wxALL, 5);

  wxStaticBoxSizer* inputs = new wxStaticBoxSizer(wxVERTICAL, parent, _("Input routing"));
  wxFlexGridSizer* inputGrid = new wxFlexGridSizer(2, 2, 4);
  const char* const kInputs[] = {"Deck A", "Deck B", "Deck C", "Deck D", "Microphone"};
  // The same scheme as the outputs, from 10014: row 4, the microphone, gets 10018.
  for (int i = 0; i < 5; ++i) {
    AddRoutingRow(inputs->GetStaticBox(), inputGrid, wxGetTranslation(kInputs[i]),
                  ID_CFG_ROUTING_IN_DECK_A + i);
  }
  inputs->Add(inputGrid, 0, wxALL, 5);
  routing->Add(inputs, 1, wxEXPAND | wxALL, 5);
  top->Add(routing, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

  top->Add(
      new wxCheckBox(parent, ID_CFG_DISABLE_CROSSFADER, _("Disable crossfader and volume faders")),
      0, wxLEFT | wxRIGHT | wxTOP, 10);
  // The hint is created whatever the audio settings are; this builder does not look at them.
  top->Add(new wxStaticText(parent, ID_CFG_MASTER_FX_HINT,
                            _("Current audio settings: master FX can NOT be used")),
           0, wxLEFT | wxRIGHT | wxTOP, 10);
  top->Add(new wxStaticText(parent, ID_CFG_AUDIO_DEVICE2_LABEL,
                            _("Select an additional audio device for previewing / monitoring")),
           0, wxLEFT | wxRIGHT | wxTOP, 10);
  top->Add(ReadOnlyCombo(parent, ID_CFG_AUDIO_DEVICE2, _("NO AUDIO OUTPUT")), 0, wxEXPAND | wxALL,
           10);
  return Finish(parent, top, call_fit, set_sizer);
}

wxSizer* CfgMidiTimecodePageFunc(wxWindow* parent, bool call_fit, bool set_sizer) {
  wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(parent, ID_CFG_MIDI_LABEL, _("Select MIDI In devices")), 0,
           wxLEFT | wxRIGHT | wxTOP, 10);
  // This note carries the id of the audio page's routing captions, so that id is not unique within
  // the settings dialog.
  top->Add(new wxStaticText(parent, ID_CFG_ROUTING_LABEL,
                            _("You can select and use up to 8 devices at the same time")),
           0, wxLEFT | wxRIGHT | wxTOP, 10);
  // With wxLB_MULTIPLE a click toggles one line and leaves the others as they are. The list starts
  // empty and takes the page's spare height; the number of devices in the note above is text only,
  // not a limit set on the control.
  top->Add(new wxListBox(parent, ID_CFG_MIDI_INPUTS, wxDefaultPosition, wxSize(360, 160), 0,
                         nullptr, wxLB_MULTIPLE),
           1, wxEXPAND | wxALL, 10);
  top->Add(
      new wxStaticText(parent, ID_CFG_TIMECODE_LABEL, _("Select the time-coded vinyl/CD engine")),
      0, wxLEFT | wxRIGHT, 10);
  wxComboBox* timecode = ReadOnlyCombo(parent, ID_CFG_TIMECODE);
  // The order fixes the selection index: 0 for the first engine, 1 for the second. Neither is
  // selected here.
  timecode->Append(_("Tarnvale"));
  timecode->Append(_("MsPinky/Torq"));
  top->Add(timecode, 0, wxEXPAND | wxALL, 10);
  return Finish(parent, top, call_fit, set_sizer);
}

wxSizer* LanguageDialogFunc(wxWindow* parent, bool call_fit, bool set_sizer) {
  wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
  wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxChoice(parent, ID_CHOOSER_CHOICE, wxDefaultPosition, wxSize(200, -1)), 0,
           wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // With the standard id a wxDialog parent closes on this button without a handler of its own.
  wxButton* ok = new wxButton(parent, wxID_OK, _("OK"));
  row->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(row, 0, wxALL, 15);
  return Finish(parent, top, call_fit, set_sizer);
}

// ---- The tag editor ----

wxStaticBoxSizer* FILE_SIZER = nullptr;
// Both pointers are null until EditTagDialogFunc first runs. The boxes belong to the dialog's
// sizer tree, so use the pointers only while that dialog exists; building another editor redirects
// them to the new one.
wxStaticBoxSizer* TAG_SIZER = nullptr;

namespace {

// Borders of nested sizers add up: the title label sits 20 pixels in from the dialog's edge, 5
// each for block, box, row and label, plus the box's frame.
constexpr int kTagBorder = 5;

// A label of the first column: 60 pixels, fixed.
wxStaticText* TagLabel(wxWindow* parent, int id, const wxString& text) {
  // Without wxST_NO_AUTORESIZE a later SetLabel would resize the label to its text, and the fields
  // would no longer start at the same place.
  return new wxStaticText(parent, id, text, wxDefaultPosition, wxSize(60, -1),
                          wxST_NO_AUTORESIZE);
}

// A label inside a row: 40 pixels, fixed, right-aligned.
wxStaticText* InnerTagLabel(wxWindow* parent, int id, const wxString& text) {
  return new wxStaticText(parent, id, text, wxDefaultPosition, wxSize(40, -1),
                          wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
}

wxTextCtrl* TagField(wxWindow* parent, int id, int width, long style = 0) {
  return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(width, -1), style);
}

// Proportion 0 keeps the item at its own width, which the row widths of the tag editor rely on.
void AddToRow(wxSizer* row, wxWindow* item) {
  row->Add(item, 0, wxALIGN_CENTER_VERTICAL | wxALL, kTagBorder);
}

}  // namespace

// The rows are sized to end at the same right edge. After the 60 pixel label the wide rows have a
// field of 340; the album row has 230 + 40 + 50 and two gaps of 10, the numbers row 50 + 40 + 50 +
// 40 + 120 and four gaps of 10, both 340 again. Change one width and another in its row has to
// give.
wxSizer* EditTagDialogFunc(wxWindow* parent, bool call_fit, bool set_sizer) {
  wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
  wxBoxSizer* block = new wxBoxSizer(wxVERTICAL);

  FILE_SIZER = new wxStaticBoxSizer(wxHORIZONTAL, parent, _("Filename"));
  // 410 is the least width; proportion 1 stretches the field when the tag box below makes the
  // block wider.
  FILE_SIZER->Add(TagField(parent, ID_TAG_FILENAME, 410, wxTE_READONLY), 1,
                  wxEXPAND | wxALL, kTagBorder);
  block->Add(FILE_SIZER, 0, wxEXPAND | wxALL, kTagBorder);

  TAG_SIZER = new wxStaticBoxSizer(wxVERTICAL, parent, _("Tag info"));
  const struct {
    int labelId;
    const char* label;
    int fieldId;
  } wideRows[] = {{ID_TAG_TITLE_LABEL, "Title", ID_TAG_TITLE},
                  {ID_TAG_ARTIST_LABEL, "Artist", ID_TAG_ARTIST}};
  for (const auto& r : wideRows) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    AddToRow(row, TagLabel(parent, r.labelId, wxGetTranslation(r.label)));
    AddToRow(row, TagField(parent, r.fieldId, 340));
    TAG_SIZER->Add(row, 0, wxALL, kTagBorder);
  }

  wxBoxSizer* albumRow = new wxBoxSizer(wxHORIZONTAL);
  AddToRow(albumRow, TagLabel(parent, ID_TAG_ALBUM_LABEL, _("Album")));
  AddToRow(albumRow, TagField(parent, ID_TAG_ALBUM, 230));
  AddToRow(albumRow, InnerTagLabel(parent, ID_TAG_KEY_LABEL, _("Key")));
  wxArrayString keys;
  keys.Add("--");
  // Starts at 1 because "--" stands in for entry 0, so an index in the combo box is the same index
  // in pitchKeyNames.
  for (int i = 1; i < kPitchKeyCount; ++i) keys.Add(pitchKeyNames[i]);
  AddToRow(albumRow, new wxComboBox(parent, ID_TAG_KEY, wxString(), wxDefaultPosition,
                                    wxSize(50, -1), keys, wxCB_DROPDOWN | wxCB_READONLY));
  TAG_SIZER->Add(albumRow, 0, wxALL, kTagBorder);

  wxBoxSizer* numbersRow = new wxBoxSizer(wxHORIZONTAL);
  AddToRow(numbersRow, TagLabel(parent, ID_TAG_TRACK_LABEL, _("Track")));
  AddToRow(numbersRow, TagField(parent, ID_TAG_TRACK, 50));
  AddToRow(numbersRow, InnerTagLabel(parent, ID_TAG_YEAR_LABEL, _("Year")));
  AddToRow(numbersRow, TagField(parent, ID_TAG_YEAR, 50));
  AddToRow(numbersRow, InnerTagLabel(parent, ID_TAG_GENRE_LABEL, _("Genre")));
  AddToRow(numbersRow, TagField(parent, ID_TAG_GENRE, 120));
  TAG_SIZER->Add(numbersRow, 0, wxALL, kTagBorder);

  wxBoxSizer* commentRow = new wxBoxSizer(wxHORIZONTAL);
  AddToRow(commentRow, TagLabel(parent, ID_TAG_COMMENT_LABEL, _("Comment")));
  // Added directly, not through AddToRow, so it has no centring flag. Being multi-line, the field
  // takes Enter as a new line instead of passing it to the default button.
  commentRow->Add(new wxTextCtrl(parent, ID_TAG_COMMENT, wxString(), wxDefaultPosition,
                                 wxSize(340, 60), wxTE_MULTILINE),
                  0, wxALL, kTagBorder);
  TAG_SIZER->Add(commentRow, 0, wxALL, kTagBorder);
  block->Add(TAG_SIZER, 0, wxALL, kTagBorder);
  top->Add(block, 0, wxALL, kTagBorder);

  wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
  // Closes the dialog with wxID_OK and stores nothing itself; the caller reads the fields. As the
  // default button it also answers Enter.
  wxButton* update = new wxButton(parent, wxID_OK, _("Update"));
  update->SetDefault();
  buttons->Add(update, 0, wxALL, kTagBorder);
  buttons->Add(new wxButton(parent, wxID_CANCEL, _("Cancel")), 0, wxALL, kTagBorder);
  top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kTagBorder);
  return Finish(parent, top, call_fit, set_sizer);
}

// ---- The add dialog ----

wxSizer* AddToListDialogFunc(wxWindow* parent, bool call_fit, bool set_sizer) {
  wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
  // The width is fixed at 480 with the text centred in it, so replacing the message later does not
  // resize the label or move the buttons.
  top->Add(new wxStaticText(parent, ID_ADD_MESSAGE, _("Add files\nThis may take some time"),
                            wxDefaultPosition, wxSize(480, -1),
                            wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE),
           0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
  wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
  // None of the four buttons has a standard id such as wxID_OK, so what they do, closing included,
  // depends on handlers bound to their ids.
  row->Add(new wxButton(parent, ID_ADD_FILES, _("Add files")), 0, wxALL, 5);
  wxButton* folder = new wxButton(parent, ID_ADD_FOLDER, _("Add folder"));
  folder->SetDefault();
  row->Add(folder, 0, wxALL, 5);
  row->Add(new wxButton(parent, ID_ADD_ITUNES, _("Import iTunes Library")), 0, wxALL, 5);
  row->Add(new wxButton(parent, ID_ADD_LIST, _("Add Playlist")), 0, wxGROW | wxALL, 5);
  top->Add(row, 0, wxALL, 5);
  return Finish(parent, top, call_fit, set_sizer);
}
