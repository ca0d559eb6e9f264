/*
 * Carries values between controls and the settings store in both directions through one map from
 * setting name to control. User events arrive with a control id, go through findBinding and end in
 * the store; preferenceHasChanged runs the other way, from a name to its control. The store
 * pointer starts null and is not freed by the dialog, so slider, check box and combo changes are
 * dropped until setPreferencesObject has run. Buttons and list boxes bypass the store and go to
 * the callback, and closing the dialog saves.
 */
#include "gui/QZPreferencesDialog.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/slider.h>

QZPreferencesDialog::QZPreferencesDialog(wxWindow* parent, int id, const wxString& title,
                                         const wxPoint& pos, const wxSize& size, long style,
                                         const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name),
      store(nullptr),
      buttonCallback(nullptr) {}

bool QZPreferencesDialog::SendIdleEvents(wxIdleEvent& event) {
  if (IsShown()) return wxDialog::SendIdleEvents(event);
  // The dialog's own internal idle step still runs while it is hidden; the walk down to its
  // children is what is left out. False asks for no further idle events.
  OnInternalIdle();
  return false;
}

void QZPreferencesDialog::setPreferencesObject(QZPreferences* newStore) {
  store = newStore;
}

void QZPreferencesDialog::setCallback(QZPreferencesDialogCallback callback) {
  buttonCallback = callback;
}

void QZPreferencesDialog::addPreference(const char* name, int controlId, PreferenceGuiType kind) {
  // A std::string key cannot be built from null.
  if (!name) return;
  bindings[name] = Binding{kind, controlId};
}

const std::pair<const std::string, QZPreferencesDialog::Binding>* QZPreferencesDialog::findBinding(
    int controlId) const {
  // The map is keyed by name, so a search by control has to walk it. If "a" and "b" are both bound
  // to control 7, a user change is written to "a" alone, while preferenceHasChanged shows either
  // of them.
  for (const auto& entry : bindings) {
    if (entry.second.controlId == controlId) return &entry;
  }
  return nullptr;
}

void QZPreferencesDialog::OnSlider(wxCommandEvent& event) {
  wxSlider* slider = dynamic_cast<wxSlider*>(FindWindow(event.GetId()));
  if (!store || !slider) return;
  if (const auto* binding = findBinding(event.GetId())) {
    // 0 overwrites an existing value; 1 marks the change as the dialog's.
    store->setValue(binding->first.c_str(), slider->GetValue(), 0, 1);
  }
  event.Skip();
}

void QZPreferencesDialog::OnCheckBox(wxCommandEvent& event) {
  wxCheckBox* check = dynamic_cast<wxCheckBox*>(FindWindow(event.GetId()));
  if (!store || !check) return;
  if (const auto* binding = findBinding(event.GetId())) {
    store->setValue(binding->first.c_str(), check->GetValue() ? 1 : 0, 0, 1);
  }
  event.Skip();
}

void QZPreferencesDialog::OnComboBox(wxCommandEvent& event) {
  wxComboBox* combo = dynamic_cast<wxComboBox*>(FindWindow(event.GetId()));
  if (!store || !combo) return;
  if (const auto* binding = findBinding(event.GetId())) {
    const char* name = binding->first.c_str();
    if (binding->second.kind == PREFERENCE_GUI_COMBO_INDEX) {
      // With nothing selected this stores -1 (wxNOT_FOUND), which preferenceHasChanged later
      // ignores because of its range test.
      store->setValue(name, combo->GetSelection(), 0, 1);
    } else if (binding->second.kind == PREFERENCE_GUI_COMBO_STRING) {
      // The converted bytes may live inside the string, so the string must outlive them.
      const wxString selected = combo->GetStringSelection();
      const wxScopedCharBuffer text = selected.utf8_str();
      store->setValue(name, text.data() ? text.data() : "", 0, 1);
    }
  }
  event.Skip();
}

void QZPreferencesDialog::OnButton(wxCommandEvent& event) {
  if (buttonCallback) buttonCallback(this, event.GetId());
  // Skip lets the base dialog's own button handling, such as that for wxID_OK, run after the
  // callback.
  event.Skip();
}

void QZPreferencesDialog::OnListBox(wxCommandEvent& event) {
  if (buttonCallback) buttonCallback(this, event.GetId());
}

// Takes the event and does nothing; without Skip, the search for a handler ends here.
void QZPreferencesDialog::OnText(wxCommandEvent&) {}

void QZPreferencesDialog::OnRadioBox(wxCommandEvent&) {}

void QZPreferencesDialog::OnClose(wxCloseEvent& event) {
  // A save that fails is reported; the dialog closes all the same.
  SavePreferencesOrSay(store);
  // The toolkit's own close handling runs after this and does the closing.
  event.Skip();
}

void QZPreferencesDialog::preferenceHasChanged(const char* name) {
  if (!store || !name) return;
  const auto it = bindings.find(name);
  if (it == bindings.end()) return;
  const QZPreferenceType type = store->getValueType(name);
  if (type == QZ_PREFERENCE_NONE) return;
  wxWindow* control = FindWindow(it->second.controlId);
  if (!control) return;

  int intValue = 0;
  // getValue also gives 0 for a setting that is not an integer, so its result is kept: without
  // isInt, a text setting bound to a slider would move it to 0.
  const bool isInt = store->getValue(name, intValue) != 0;
  switch (it->second.kind) {
    case PREFERENCE_GUI_CHECKBOX:
      if (wxCheckBox* check = dynamic_cast<wxCheckBox*>(control)) {
        if (isInt) check->SetValue(intValue != 0);
      }
      break;
    case PREFERENCE_GUI_SLIDER:
      if (wxSlider* slider = dynamic_cast<wxSlider*>(control)) {
        if (isInt) slider->SetValue(intValue);
      }
      break;
    case PREFERENCE_GUI_COMBO_INDEX:
      if (wxComboBox* combo = dynamic_cast<wxComboBox*>(control)) {
        // The index comes from the settings file: one the list does not have selects
        // nothing new.
        if (isInt && intValue >= 0 && static_cast<unsigned>(intValue) < combo->GetCount()) {
          combo->SetSelection(intValue);
        }
      }
      break;
    case PREFERENCE_GUI_COMBO_STRING:
      if (wxComboBox* combo = dynamic_cast<wxComboBox*>(control)) {
        char text[kQZPreferenceStringSize];
        if (store->getValue(name, text, sizeof(text))) {
          // The match is case-sensitive and on the whole entry; a stored text that is not in the
          // list leaves the selection as it is.
          const int index = combo->FindString(wxString::FromUTF8(text), true);
          if (index != wxNOT_FOUND) combo->SetSelection(index);
        }
      }
      break;
    default:
      break;
  }
}

// clang-format off
wxBEGIN_EVENT_TABLE(QZPreferencesDialog, wxDialog)
  EVT_SLIDER(wxID_ANY, QZPreferencesDialog::OnSlider)
  EVT_BUTTON(wxID_ANY, QZPreferencesDialog::OnButton)
  EVT_TEXT(wxID_ANY, QZPreferencesDialog::OnText)
  EVT_RADIOBOX(wxID_ANY, QZPreferencesDialog::OnRadioBox)
  EVT_CHECKBOX(wxID_ANY, QZPreferencesDialog::OnCheckBox)
  EVT_COMBOBOX(wxID_ANY, QZPreferencesDialog::OnComboBox)
  EVT_LISTBOX(wxID_ANY, QZPreferencesDialog::OnListBox)
  EVT_CLOSE(QZPreferencesDialog::OnClose)
wxEND_EVENT_TABLE()
// clang-format on
