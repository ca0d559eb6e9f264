/*
 * Drives a preferences dialog with hand-sent wx command events and checks three places where the
 * effects show: the preferences store, the controls and the button callback. The fixture builds a
 * fresh dialog, store and set of controls for each test, and BindAll links four of the controls to
 * named preferences. Changes flow from control to store through Send, and back from store to
 * control through preferenceHasChanged. The two recording functions append to namespace-level
 * vectors, which SetUp empties so that results don't leak between tests.
 */
#include "gui/QZPreferencesDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/slider.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ToolkitReady;

using kova::test::ReadFileBytes;
using kova::test::TempDir;

// BindAll leaves the button, the list box and the free slider without a preference. Tests use them
// for events that have no stored value behind them, or bind them on their own.
enum {
  kCheckId = 101,
  kSliderId = 102,
  kComboIndexId = 103,
  kComboTextId = 104,
  kButtonId = 105,
  kListId = 106,
  kFreeSliderId = 107,
};

struct Change {
  std::string name;
  QZPreferenceType type;
  int intValue;
  std::string stringValue;
  // Writes that come from a control through the dialog carry 1 here.
  int tag;
};
std::vector<Change> g_changes;
std::vector<std::pair<void*, int>> g_buttonCalls;

void RecordChange(QZPreferences*, const char* name, QZPreferenceType type, int intValue, float,
                  const char* stringValue, int tag) {
  // A std::string must not be built from a null pointer, so a change without text is recorded as
  // an empty string. The float argument is dropped, so a float change can be told apart by its
  // type but not by its value.
  g_changes.push_back({name, type, intValue, stringValue ? stringValue : "", tag});
}

void RecordButton(void* dialog, int controlId) {
  g_buttonCalls.emplace_back(dialog, controlId);
}

class PreferencesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    g_changes.clear();
    g_buttonCalls.clear();
    path = dir.file("preferences.xml");
    store = new QZPreferences(path.c_str(), RecordChange);
    dialog = new QZPreferencesDialog(nullptr, wxID_ANY, "Preferences");
    check = new wxCheckBox(dialog, kCheckId, "Hints");
    // Starts at 10, so the 5, 7, 42, 64 and 77 used by the tests all differ from the initial
    // position and lie within 0 to 100.
    slider = new wxSlider(dialog, kSliderId, 10, 0, 100);
    const wxString levels[] = {"Low", "Mid", "High"};
    comboIndex = new wxComboBox(dialog, kComboIndexId, "", wxDefaultPosition, wxDefaultSize, 3,
                                levels, wxCB_READONLY);
    // The escapes are the UTF-8 bytes of two accented letters. Neither j nor a space is a hex
    // digit, so each escape ends where it should. The non-ASCII entry checks that text survives
    // the trip between control and store in both directions.
    const wxString skins[] = {"Plain", wxString::FromUTF8("D\xC3\xA9j\xC3\xA0 vu")};
    comboText = new wxComboBox(dialog, kComboTextId, "", wxDefaultPosition, wxDefaultSize, 2, skins,
                               wxCB_READONLY);
    button = new wxButton(dialog, kButtonId, "Apply");
    const wxString entries[] = {"one", "two"};
    list = new wxListBox(dialog, kListId, wxDefaultPosition, wxDefaultSize, 2, entries);
    freeSlider = new wxSlider(dialog, kFreeSliderId, 0, 0, 10);
  }

  void TearDown() override {
    delete dialog;  // never shown modally, so it can go at once
    // Deleted after the dialog, which may still hold a pointer to it. The controls need no delete
    // of their own, because a wx parent window destroys its children.
    delete store;
  }

  // Sends a command event the way the control itself does: to the control first, from
  // where it travels up to the dialog. Returns whether some handler consumed it.
  bool Send(wxWindow* control, wxEventType type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    if (wxComboBox* combo = dynamic_cast<wxComboBox*>(control)) {
      event.SetString(combo->GetStringSelection());
    }
    return control->GetEventHandler()->ProcessEvent(event);
  }

  // Installs the fixture's store, so a test that wants a different one must set it after this
  // call.
  void BindAll() {
    dialog->setPreferencesObject(store);
    dialog->addPreference("ShowHints", kCheckId, PREFERENCE_GUI_CHECKBOX);
    dialog->addPreference("Level", kSliderId, PREFERENCE_GUI_SLIDER);
    dialog->addPreference("Quality", kComboIndexId, PREFERENCE_GUI_COMBO_INDEX);
    dialog->addPreference("Skin", kComboTextId, PREFERENCE_GUI_COMBO_STRING);
  }

  TempDir dir;
  std::string path;
  // The null defaults keep TearDown harmless if SetUp ends early, since deleting a null pointer
  // does nothing.
  QZPreferences* store = nullptr;
  QZPreferencesDialog* dialog = nullptr;
  wxCheckBox* check = nullptr;
  wxSlider* slider = nullptr;
  wxComboBox* comboIndex = nullptr;
  wxComboBox* comboText = nullptr;
  wxButton* button = nullptr;
  wxListBox* list = nullptr;
  wxSlider* freeSlider = nullptr;
};

TEST_F(PreferencesDialogTest, UserChangesAreStoredWithTagOne) {
  BindAll();

  check->SetValue(true);
  EXPECT_FALSE(Send(check, wxEVT_CHECKBOX, 1)) << "the event goes on to the toolkit";
  slider->SetValue(42);
  Send(slider, wxEVT_SLIDER, 42);
  comboIndex->SetSelection(2);
  Send(comboIndex, wxEVT_COMBOBOX, 2);
  comboText->SetSelection(1);
  Send(comboText, wxEVT_COMBOBOX, 1);
  check->SetValue(false);
  Send(check, wxEVT_CHECKBOX, 0);

  ASSERT_EQ(g_changes.size(), 5u);
  EXPECT_EQ(g_changes[0].name, "ShowHints");
  EXPECT_EQ(g_changes[0].type, QZ_PREFERENCE_INT);
  EXPECT_EQ(g_changes[0].intValue, 1);
  EXPECT_EQ(g_changes[1].name, "Level");
  EXPECT_EQ(g_changes[1].intValue, 42);
  EXPECT_EQ(g_changes[2].name, "Quality");
  EXPECT_EQ(g_changes[2].type, QZ_PREFERENCE_INT);
  EXPECT_EQ(g_changes[2].intValue, 2);
  EXPECT_EQ(g_changes[3].name, "Skin");
  EXPECT_EQ(g_changes[3].type, QZ_PREFERENCE_STRING);
  EXPECT_EQ(g_changes[3].stringValue, "D\xC3\xA9j\xC3\xA0 vu");
  EXPECT_EQ(g_changes[4].intValue, 0);
  for (const Change& c : g_changes) EXPECT_EQ(c.tag, 1);

  char text[kQZPreferenceStringSize];
  EXPECT_EQ(store->getValue("Skin", text, sizeof(text)), 1);
  EXPECT_STREQ(text, "D\xC3\xA9j\xC3\xA0 vu");
  int value = 0;
  EXPECT_EQ(store->getValue("Level", value), 1);
  EXPECT_EQ(value, 42);
}

TEST_F(PreferencesDialogTest, EventsWithoutStoreOrBindingStoreNothing) {
  // Without a store the event stops at the dialog.
  dialog->addPreference("Level", kSliderId, PREFERENCE_GUI_SLIDER);
  slider->SetValue(5);
  EXPECT_TRUE(Send(slider, wxEVT_SLIDER, 5));
  EXPECT_TRUE(g_changes.empty());

  // With a store, a control without a binding is passed on untouched.
  dialog->setPreferencesObject(store);
  freeSlider->SetValue(3);
  EXPECT_FALSE(Send(freeSlider, wxEVT_SLIDER, 3));
  EXPECT_TRUE(g_changes.empty());
  // Binding a name doesn't create an entry in the store; that takes a change.
  EXPECT_EQ(store->getValueType("Level"), QZ_PREFERENCE_NONE);
}

TEST_F(PreferencesDialogTest, SharedControlUpdatesFirstBindingInNameOrderAndRebindingReplaces) {
  dialog->setPreferencesObject(store);
  dialog->addPreference("Zoom", kSliderId, PREFERENCE_GUI_SLIDER);
  // Alpha is bound second but sorts before Zoom, so it receives the slider's 7, and the single
  // event yields one change rather than two.
  dialog->addPreference("Alpha", kSliderId, PREFERENCE_GUI_SLIDER);
  slider->SetValue(7);
  Send(slider, wxEVT_SLIDER, 7);
  ASSERT_EQ(g_changes.size(), 1u);
  EXPECT_EQ(g_changes[0].name, "Alpha");

  // A second binding of the same name moves it to another control.
  dialog->addPreference("Alpha", kFreeSliderId, PREFERENCE_GUI_SLIDER);
  // With Alpha moved away, Zoom is the one binding left on this slider and now gets the value.
  Send(slider, wxEVT_SLIDER, 7);
  ASSERT_EQ(g_changes.size(), 2u);
  EXPECT_EQ(g_changes[1].name, "Zoom");
  freeSlider->SetValue(9);
  Send(freeSlider, wxEVT_SLIDER, 9);
  ASSERT_EQ(g_changes.size(), 3u);
  EXPECT_EQ(g_changes[2].name, "Alpha");
  EXPECT_EQ(g_changes[2].intValue, 9);
}

TEST_F(PreferencesDialogTest, StoredValuesArePushedIntoControls) {
  BindAll();
  // Any nonzero number should tick the box, hence 5 rather than 1.
  store->setValue("ShowHints", 5, 0, 0);
  store->setValue("Level", 77, 0, 0);
  store->setValue("Quality", 1, 0, 0);
  store->setValue("Skin", "D\xC3\xA9j\xC3\xA0 vu", 0, 0);
  // Drops whatever the direct writes above recorded, so the later emptiness check covers just the
  // pushes into the controls. RecordChange doesn't forward to the dialog, which is why the loop
  // notifies it by hand.
  g_changes.clear();

  for (const char* name : {"ShowHints", "Level", "Quality", "Skin"}) {
    dialog->preferenceHasChanged(name);
  }
  EXPECT_TRUE(check->GetValue());
  EXPECT_EQ(slider->GetValue(), 77);
  EXPECT_EQ(comboIndex->GetSelection(), 1);
  EXPECT_EQ(comboText->GetSelection(), 1);
  EXPECT_TRUE(g_changes.empty()) << "showing a value is not a change";

  store->setValue("ShowHints", 0, 0, 0);
  dialog->preferenceHasChanged("ShowHints");
  EXPECT_FALSE(check->GetValue());
}

TEST_F(PreferencesDialogTest, UnusableStoredValuesLeaveControlsAsTheyAre) {
  BindAll();
  slider->SetValue(33);
  check->SetValue(true);
  comboIndex->SetSelection(0);
  comboText->SetSelection(0);

  store->setValue("Level", "loud", 0, 0);    // wrong type for a slider
  store->setValue("ShowHints", 0.0f, 0, 0);  // wrong type for a check box
  // The list has three entries, so valid indexes run from 0 to 2.
  store->setValue("Quality", 9, 0, 0);       // no such entry
  store->setValue("Skin", "Missing", 0, 0);  // no such text
  for (const char* name : {"Level", "ShowHints", "Quality", "Skin", "Unbound"}) {
    dialog->preferenceHasChanged(name);
  }
  EXPECT_EQ(slider->GetValue(), 33);
  EXPECT_TRUE(check->GetValue());
  EXPECT_EQ(comboIndex->GetSelection(), 0);
  EXPECT_EQ(comboText->GetSelection(), 0);

  // In wx, -1 means no selection, so passing it straight to the combo box would clear the choice
  // instead of leaving entry 0.
  store->setValue("Quality", -1, 0, 0);
  dialog->preferenceHasChanged("Quality");
  EXPECT_EQ(comboIndex->GetSelection(), 0);

  // Nothing happens without a store.
  QZPreferencesDialog bare(nullptr, wxID_ANY, "Bare");
  bare.addPreference("Level", kSliderId, PREFERENCE_GUI_SLIDER);
  // This dialog has neither a store nor a control with that id; the check is simply that the call
  // returns.
  bare.preferenceHasChanged("Level");
}

TEST_F(PreferencesDialogTest, ButtonsAndListBoxesCallTheCallback) {
  dialog->setCallback(RecordButton);
  EXPECT_FALSE(Send(button, wxEVT_BUTTON, 0)) << "a button event goes on";
  EXPECT_TRUE(Send(list, wxEVT_LISTBOX, 1)) << "a list box event stops at the dialog";
  ASSERT_EQ(g_buttonCalls.size(), 2u);
  EXPECT_EQ(g_buttonCalls[0].first, static_cast<void*>(dialog));
  EXPECT_EQ(g_buttonCalls[0].second, kButtonId);
  EXPECT_EQ(g_buttonCalls[1].second, kListId);

  // Without a callback the events still do no harm.
  dialog->setCallback(nullptr);
  Send(button, wxEVT_BUTTON, 0);
  Send(list, wxEVT_LISTBOX, 0);
  EXPECT_EQ(g_buttonCalls.size(), 2u);
}

TEST_F(PreferencesDialogTest, ClosingSavesTheStoreToItsFile) {
  BindAll();
  dialog->Show();
  slider->SetValue(64);
  Send(slider, wxEVT_SLIDER, 64);
  // Shows that the change so far lives in memory and that the file found below was written by
  // closing.
  ASSERT_FALSE(std::filesystem::exists(path));

  dialog->Close();
  EXPECT_NE(ReadFileBytes(path).find("\t<pref name=\"Level\" value=\"64\" type=\"1\" />\n"),
            std::string::npos);
  EXPECT_EQ(store->isDirty(), 0);
  // By default wx hides a modeless dialog on close rather than destroying it, so the pointer stays
  // valid here and in TearDown.
  EXPECT_FALSE(dialog->IsShown()) << "the dialog closes as usual";
}

TEST_F(PreferencesDialogTest, ClosingWhenTheSaveFailsSaysSoAndStillCloses) {
  kova::test::ScriptedUiHooks ui;
  // The directory "gone" is not created, so the file can't be opened for writing.
  const std::string nowhere = dir.file("gone/preferences.xml");
  QZPreferences failing(nowhere.c_str(), RecordChange);
  BindAll();
  dialog->setPreferencesObject(&failing);
  dialog->Show();
  Send(slider, wxEVT_SLIDER, 64);

  dialog->Close();
  ASSERT_EQ(ui.MessageBoxCalls().size(), 1u);
  EXPECT_TRUE(ui.MessageBoxCalls()[0].message.Contains(wxString::FromUTF8(nowhere.c_str())));
  EXPECT_FALSE(dialog->IsShown());
  // The local store dies at the end of this body, before TearDown deletes the dialog, so the
  // dialog must let go of it first.
  dialog->setPreferencesObject(nullptr);
}

}  // namespace
