// The default hooks' dialogs: message boxes, text entry, the program's own modal dialogs,
// file and folder choosers, raising a dialog left open, and the labels of their buttons.
// Main thread only.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstdio>
#include <utility>

#include "platform/ToolkitFunctions.h"
#include "platform/UiHooks.h"
#include "platform/UiHooksToolkit.h"

namespace kova::platform {

namespace {

// The toolkit's native message box leaves its title empty when the caption is the toolkit's
// own default one ("Message"), leaving the title to a desktop that may give none: that title is
// given to the box's window once the box's loop runs, and again on each turn until the window
// exists.
void TitleBoxOnceShown(const wxWeakRef<wxMessageDialog>& box, const wxString& caption) {
  wxTheApp->CallAfter([box, caption] {
    if (!box) return;
    void* window = box->GetHandle();
    if (!window) {
      TitleBoxOnceShown(box, caption);
      return;
    }
    using SetTitleFn = void (*)(void*, const char*);
    if (const auto setTitle = ToolkitFunction<SetTitleFn>("gtk_window_set_title")) {
      setTitle(window, caption.utf8_str().data());
    }
  });
}

int RunMessageBox(wxMessageDialog& box, const wxString& caption) {
  if (caption == wxMessageBoxCaptionStr) {
    TitleBoxOnceShown(wxWeakRef<wxMessageDialog>(&box), caption);
  }
  switch (box.ShowModal()) {
    case wxID_OK: return wxOK;
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    default: return wxCANCEL;
  }
}

class ToolkitDialogs : public UiHooks {
 public:
  int ShowMessageBox(const wxString& message, const wxString& caption, long style,
                     wxWindow* parent) override {
    if (!wxTheApp) {
      // No toolkit, no dialog: the message is not lost, and nothing is agreed to.
      std::fprintf(stderr, "%s: %s\n", caption.utf8_str().data(), message.utf8_str().data());
      return CautiousAnswer(style);
    }
    // The icon the toolkit's plain message box gives when the style names none.
    if (!(style & wxICON_NONE) && !(style & wxICON_MASK)) {
      style |= (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
    }
    wxMessageDialog box(DialogOwner(parent), message, caption, style);
    return RunMessageBox(box, caption);
  }

  int ShowLabelledMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent, const UiButtonLabels& labels) override {
    if (!wxTheApp) return ShowMessageBox(message, caption, style, parent);
    wxMessageDialog dialog(DialogOwner(parent), message, caption, style);
    // The native dialog takes its labels through these calls, not through its children.
    if (style & wxYES_NO) {
      if (!labels.yes.empty() && !labels.no.empty()) dialog.SetYesNoLabels(labels.yes, labels.no);
    } else if (style & wxCANCEL) {
      if (!labels.ok.empty() && !labels.cancel.empty())
        dialog.SetOKCancelLabels(labels.ok, labels.cancel);
    } else if (!labels.ok.empty()) {
      dialog.SetOKLabel(labels.ok);
    }
    return RunMessageBox(dialog, caption);
  }

  bool GetTextFromUser(const wxString& message, const wxString& caption,
                       const wxString& defaultValue, wxWindow* parent, int x, int y, bool centre,
                       const UiButtonLabels& labels, wxString& entered) override {
    if (!wxTheApp) return false;
    wxTextEntryDialog dialog(DialogOwner(parent), message, caption, defaultValue,
                             wxOK | wxCANCEL | (centre ? wxCENTRE : 0), wxPoint(x, y));
    ApplyButtonLabels(&dialog, labels);
    if (dialog.ShowModal() != wxID_OK) return false;
    entered = dialog.GetValue();
    return true;
  }
};

}  // namespace

UiHooks& ToolkitUiHooks() {
  static ToolkitDialogs hooks;
  return hooks;
}

void ApplyButtonLabels(wxWindow* window, const UiButtonLabels& labels) {
  if (!window) return;
  const std::pair<int, const wxString*> buttons[] = {
      {wxID_CANCEL, &labels.cancel}, {wxID_OK, &labels.ok},
      {wxID_YES, &labels.yes}, {wxID_NO, &labels.no}};
  for (const auto& [id, label] : buttons) {
    if (label->empty()) continue;
    if (wxWindow* child = window->FindWindow(id)) child->SetLabel(*label);
  }
}

int UiHooks::RunModalDialog(wxDialog* dialog) {
  if (!dialog) return wxID_CANCEL;
  return dialog->ShowModal();
}

void UiHooks::RaiseWindow(wxWindow* window) {
  if (window) window->Raise();
}

bool UiHooks::ChooseFiles(wxWindow* parent, const wxString& title, const wxString& folder,
                          const wxString& wildcard, long style, const UiButtonLabels& labels,
                          std::vector<wxString>& paths) {
  if (!wxTheApp) return false;
  wxFileDialog dialog(DialogOwner(parent), title, folder, wxEmptyString, wildcard, style);
  ApplyChooserButtonLabels(&dialog, labels);
  if (dialog.ShowModal() != wxID_OK) return false;
  paths.clear();
  if (style & wxFD_MULTIPLE) {
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    for (const wxString& path : chosen) paths.push_back(path);
  } else {
    paths.push_back(dialog.GetPath());
  }
  return true;
}

bool UiHooks::ChooseFolder(wxWindow* parent, const wxString& title, const wxString& defaultPath,
                           const UiButtonLabels& labels, wxString& folder) {
  if (!wxTheApp) return false;
  wxDirDialog dialog(DialogOwner(parent), title, defaultPath);
  ApplyChooserButtonLabels(&dialog, labels);
  if (dialog.ShowModal() != wxID_OK) return false;
  folder = dialog.GetPath();
  return true;
}

}  // namespace kova::platform
