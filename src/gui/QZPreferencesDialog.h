#ifndef QZ_GUI_QZPREFERENCESDIALOG_H
#define QZ_GUI_QZPREFERENCESDIALOG_H

// A toolkit dialog whose controls are bound to settings of a QZPreferences store: a
// change the user makes in a bound control is written into the store (tag 1), and a
// stored value is pushed back into its control on request.

#include <wx/dialog.h>

#include <map>
#include <string>

#include "gui/QZPreferences.h"

// The kind of control a setting is bound to.
enum PreferenceGuiType : int32_t {
  PREFERENCE_GUI_CHECKBOX = 0,
  PREFERENCE_GUI_SLIDER = 1,
  PREFERENCE_GUI_COMBO_INDEX = 2,   // the selected entry's index, an integer setting
  PREFERENCE_GUI_COMBO_STRING = 3,  // the selected entry's text, a string setting
};

// Called for buttons and list boxes with the dialog and the control id.
typedef void (*QZPreferencesDialogCallback)(void* dialog, int controlId);

class QZPreferencesDialog : public wxDialog {
 public:
  QZPreferencesDialog(wxWindow* parent, int id, const wxString& title,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxDEFAULT_DIALOG_STYLE,
                      const wxString& name = wxASCII_STR(wxDialogNameStr));

  // While hidden, the dialog's many controls have no idle work: the toolkit's idle walk, which
  // visits every top-level window at every idle time, stops at the dialog until it shows.
  bool SendIdleEvents(wxIdleEvent& event) override;

  void setPreferencesObject(QZPreferences* store);
  void setCallback(QZPreferencesDialogCallback callback);
  // Binds a setting to a control; a second binding of the same name replaces the first.
  void addPreference(const char* name, int controlId, PreferenceGuiType kind);
  // Shows the stored value of a bound setting in its control.
  void preferenceHasChanged(const char* name);

 protected:
  void OnSlider(wxCommandEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnText(wxCommandEvent& event);
  void OnRadioBox(wxCommandEvent& event);
  void OnCheckBox(wxCommandEvent& event);
  void OnComboBox(wxCommandEvent& event);
  void OnListBox(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);

 private:
  struct Binding {
    PreferenceGuiType kind;
    int controlId;
  };

  // The first binding, in name order, of a control; null when none.
  const std::pair<const std::string, Binding>* findBinding(int controlId) const;

  std::map<std::string, Binding> bindings;
  QZPreferences* store;
  QZPreferencesDialogCallback buttonCallback;

  wxDECLARE_EVENT_TABLE();
};

#endif  // QZ_GUI_QZPREFERENCESDIALOG_H
