#include "platform/UiHooks.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/window.h>

#include <dlfcn.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace kova::platform {

// The window a dialog that names none stands over: the innermost modal dialog of the
// program's own that shows, else the program's main window. Left to the toolkit, a window
// that merely has the focus (a plug-in's editor) would own it, and the dialog could fall
// behind the full-screen main window when that window goes.
wxWindow* DialogOwner(wxWindow* parent) {
  if (parent || !wxTheApp) return parent;
  wxWindow* owner = wxTheApp->GetTopWindow();
  if (owner && (owner->IsBeingDeleted() || !owner->IsShown())) owner = nullptr;
  for (wxWindow* window : wxTopLevelWindows) {
    const auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsModal() && dialog->IsShown() && !dialog->IsBeingDeleted()) {
      owner = window;
    }
  }
  return owner;
}

namespace {

class ToolkitUiHooks : public UiHooks {
 public:
  int ShowMessageBox(const wxString& message, const wxString& caption, long style,
                     wxWindow* parent) override {
    if (!wxTheApp) {
      // No toolkit, no dialog: the message is not lost, and nothing is agreed to.
      std::fprintf(stderr, "%s: %s\n", caption.utf8_str().data(), message.utf8_str().data());
      return CautiousAnswer(style);
    }
    return wxMessageBox(message, caption, style, DialogOwner(parent));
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
    switch (dialog.ShowModal()) {
      case wxID_OK: return wxOK;
      case wxID_YES: return wxYES;
      case wxID_NO: return wxNO;
      default: return wxCANCEL;
    }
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

ToolkitUiHooks& DefaultHooks() {
  static ToolkitUiHooks hooks;
  return hooks;
}

std::atomic<UiHooks*> installed{nullptr};

}  // namespace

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

namespace {

// The popup menus and drags the default hooks run now, each in a loop of the toolkit's own
// that only its end leaves. Main thread only.
struct RunningLoops {
  int popups = 0;
  std::vector<wxDropSource*> drags;
};
RunningLoops running;

}  // namespace

namespace {

// Notes the entry chosen from a popup menu. It listens on the menu and its submenus, where
// the toolkit sends an entry's command first, and not on the window the menu pops up over:
// that window goes on taking every command queued to it while the menu is open (the display
// tick, MIDI batches), which a listener on the window would take for the choice and swallow.
class MenuChoice {
 public:
  explicit MenuChoice(wxMenu& menu) { Listen(menu); }
  ~MenuChoice() {
    for (wxMenu* menu : menus_) menu->Unbind(wxEVT_MENU, &MenuChoice::OnChosen, this);
  }
  MenuChoice(const MenuChoice&) = delete;
  MenuChoice& operator=(const MenuChoice&) = delete;

  int chosen() const { return chosen_; }

 private:
  void Listen(wxMenu& menu) {
    menu.Bind(wxEVT_MENU, &MenuChoice::OnChosen, this);
    menus_.push_back(&menu);
    for (const wxMenuItem* item : menu.GetMenuItems()) {
      if (wxMenu* submenu = item->GetSubMenu()) Listen(*submenu);
    }
  }
  // Not skipped: the choice is answered to the caller, not run as a command as well.
  void OnChosen(wxCommandEvent& event) { chosen_ = event.GetId(); }

  std::vector<wxMenu*> menus_;
  int chosen_ = wxID_NONE;
};

}  // namespace

int UiHooks::PopupMenu(wxWindow* window, wxMenu& menu, int x, int y) {
  if (!wxTheApp || !window) return wxID_NONE;
  MenuChoice choice(menu);
  ++running.popups;
  window->PopupMenu(&menu, x, y);
  --running.popups;
  return choice.chosen();
}

int UiHooks::DoDragDrop(wxWindow* source, wxDataObject& data) {
  if (!wxTheApp || !source) return wxDragNone;
  wxDropSource drag(data, source);
  running.drags.push_back(&drag);
  const int result = drag.DoDragDrop(wxDrag_AllowMove);
  running.drags.erase(std::find(running.drags.begin(), running.drags.end(), &drag));
  return result;
}

namespace {

// The native chooser's buttons live in the toolkit's own library; its calls are looked up
// there rather than compiled against headers this build does not have.
typedef unsigned long (*TypeFn)();
typedef int (*IsAFn)(void* instance, unsigned long type);
typedef void* (*WidgetForResponseFn)(void* dialog, int response);
typedef void (*SetLabelFn)(void* button, const char* label);
typedef const char* (*GetLabelFn)(void* button);

constexpr int kNativeAccept = -3;  // GTK_RESPONSE_ACCEPT
constexpr int kNativeCancel = -6;  // GTK_RESPONSE_CANCEL

template <typename F>
F Lookup(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The native button that answers response, or null when chooser is no native dialog.
void* NativeChooserButton(wxWindow* chooser, int response) {
#ifdef __WXGTK__
  if (!chooser) return nullptr;
  void* widget = chooser->GetHandle();
  auto dialogType = Lookup<TypeFn>("gtk_dialog_get_type");
  auto isA = Lookup<IsAFn>("g_type_check_instance_is_a");
  auto forResponse = Lookup<WidgetForResponseFn>("gtk_dialog_get_widget_for_response");
  auto buttonType = Lookup<TypeFn>("gtk_button_get_type");
  if (!widget || !dialogType || !isA || !forResponse || !buttonType) return nullptr;
  if (!isA(widget, dialogType())) return nullptr;
  void* button = forResponse(widget, response);
  return button && isA(button, buttonType()) ? button : nullptr;
#else
  (void)chooser;
  (void)response;
  return nullptr;
#endif
}

}  // namespace

void ApplyChooserButtonLabels(wxWindow* chooser, const UiButtonLabels& labels) {
  if (!chooser) return;
  ApplyButtonLabels(chooser, UiButtonLabels{labels.ok, labels.cancel, wxString(), wxString()});
  auto setLabel = Lookup<SetLabelFn>("gtk_button_set_label");
  if (!setLabel) return;
  const std::pair<int, const wxString*> buttons[] = {{kNativeAccept, &labels.ok},
                                                     {kNativeCancel, &labels.cancel}};
  for (const auto& [response, label] : buttons) {
    if (label->empty()) continue;
    if (void* button = NativeChooserButton(chooser, response)) {
      setLabel(button, label->utf8_str());
    }
  }
}

wxString ChooserButtonLabel(wxWindow* chooser, bool accepting) {
  if (!chooser) return wxString();
  if (wxWindow* child = chooser->FindWindow(accepting ? wxID_OK : wxID_CANCEL)) {
    return child->GetLabel();
  }
  auto getLabel = Lookup<GetLabelFn>("gtk_button_get_label");
  void* button = NativeChooserButton(chooser, accepting ? kNativeAccept : kNativeCancel);
  if (!getLabel || !button) return wxString();
  const char* label = getLabel(button);
  return label ? wxString::FromUTF8(label) : wxString();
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

namespace {

typedef GList* (*ListToplevelsFn)();
typedef int (*GetVisibleFn)(void* widget);
typedef void* (*GetChildFn)(void* bin);
typedef void (*WidgetFn)(void* widget);
typedef void (*CancelDragFn)(void* context);

// Pops down every popup menu the process shows: each sits alone in a popup window of its
// own. The toolkit's popup loop ends when it sees its menu hidden.
void PopDownMenus() {
  auto toplevels = Lookup<ListToplevelsFn>("gtk_window_list_toplevels");
  auto visible = Lookup<GetVisibleFn>("gtk_widget_get_visible");
  auto child = Lookup<GetChildFn>("gtk_bin_get_child");
  auto menuType = Lookup<TypeFn>("gtk_menu_get_type");
  auto isA = Lookup<IsAFn>("g_type_check_instance_is_a");
  auto popDown = Lookup<WidgetFn>("gtk_menu_popdown");
  if (!toplevels || !visible || !child || !menuType || !isA || !popDown) return;
  GList* windows = toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (!item->data || !visible(item->data)) continue;
    void* inside = child(item->data);
    if (inside && isA(inside, menuType())) popDown(inside);
  }
  g_list_free(windows);
}

// Cancels a drag as the Escape key would; its loop ends with the toolkit's drag-end.
void CancelDrag(wxDropSource* drag) {
#ifdef __WXGTK__
  auto cancel = Lookup<CancelDragFn>("gtk_drag_cancel");
  if (cancel && drag->m_dragContext) cancel(drag->m_dragContext);
  drag->m_waiting = false;
#else
  (void)drag;
#endif
}

}  // namespace

bool EndRunningPopupsAndDrags() {
  if (running.popups == 0 && running.drags.empty()) return false;
  if (running.popups > 0) PopDownMenus();
  for (wxDropSource* drag : running.drags) CancelDrag(drag);
  return true;
}

int CautiousAnswer(long style) {
  if (style & wxCANCEL) return wxCANCEL;
  if (style & wxNO) return wxNO;
  return wxOK;
}

UiHooks& GetUiHooks() {
  UiHooks* hooks = installed.load(std::memory_order_acquire);
  return hooks ? *hooks : DefaultHooks();
}

UiHooks* SetUiHooks(UiHooks* hooks) {
  return installed.exchange(hooks, std::memory_order_acq_rel);
}

int UiMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
  return GetUiHooks().ShowMessageBox(message, caption, style, parent);
}

ScriptedUiHooks::ScriptedUiHooks() {
  previous_ = SetUiHooks(this);
}

ScriptedUiHooks::~ScriptedUiHooks() {
  SetUiHooks(previous_);
}

void ScriptedUiHooks::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(answer);
}

std::vector<ScriptedUiHooks::MessageBoxCall> ScriptedUiHooks::MessageBoxCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

void ScriptedUiHooks::QueueTextAnswer(bool ok, const wxString& text) {
  std::lock_guard<std::mutex> guard(lock_);
  textAnswers_.emplace_back(ok, text);
}

void ScriptedUiHooks::QueueMenuChoice(int id) {
  std::lock_guard<std::mutex> guard(lock_);
  menuChoices_.push_back(id);
}

std::vector<ScriptedUiHooks::TextEntryCall> ScriptedUiHooks::TextEntryCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return textCalls_;
}

std::vector<ScriptedUiHooks::PopupMenuCall> ScriptedUiHooks::PopupMenuCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return menuCalls_;
}

bool ScriptedUiHooks::GetTextFromUser(const wxString& message, const wxString& caption,
                                      const wxString& defaultValue, wxWindow* parent, int x,
                                      int y, bool centre, const UiButtonLabels& labels,
                                      wxString& entered) {
  std::lock_guard<std::mutex> guard(lock_);
  textCalls_.push_back(TextEntryCall{message, caption, defaultValue, parent, x, y, centre, labels});
  if (textAnswers_.empty()) return false;
  const auto [ok, text] = textAnswers_.front();
  textAnswers_.pop_front();
  if (ok) entered = text;
  return ok;
}

int ScriptedUiHooks::PopupMenu(wxWindow* window, wxMenu& menu, int x, int y) {
  PopupMenuCall call{window, {}, {}, x, y};
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    if (item->IsSeparator()) continue;
    call.ids.push_back(item->GetId());
    call.labels.push_back(item->GetItemLabelText());
  }
  std::lock_guard<std::mutex> guard(lock_);
  menuCalls_.push_back(call);
  if (menuChoices_.empty()) return wxID_NONE;
  const int id = menuChoices_.front();
  menuChoices_.pop_front();
  return id;
}

size_t ScriptedUiHooks::PendingAnswers() const {
  std::lock_guard<std::mutex> guard(lock_);
  return answers_.size();
}

int ScriptedUiHooks::ShowMessageBox(const wxString& message, const wxString& caption, long style,
                                    wxWindow* parent) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(MessageBoxCall{message, caption, style, parent});
  if (answers_.empty()) return CautiousAnswer(style);
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace kova::platform

// ---- Modal dialogs of the program's own ----

namespace kova::platform {

int UiHooks::RunModalDialog(wxDialog* dialog) {
  if (!dialog) return wxID_CANCEL;
  return dialog->ShowModal();
}

void ScriptedUiHooks::QueueDialogAction(std::function<int(wxDialog*)> action) {
  std::lock_guard<std::mutex> guard(lock_);
  dialogActions_.push_back(std::move(action));
}

std::vector<wxDialog*> ScriptedUiHooks::ModalDialogCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dialogCalls_;
}

int ScriptedUiHooks::RunModalDialog(wxDialog* dialog) {
  std::function<int(wxDialog*)> action;
  {
    std::lock_guard<std::mutex> guard(lock_);
    dialogCalls_.push_back(dialog);
    if (dialogActions_.empty()) return wxID_CANCEL;
    action = std::move(dialogActions_.front());
    dialogActions_.pop_front();
  }
  // The action runs unlocked: it may cause message boxes of its own.
  return action(dialog);
}

// ---- Library: drags, file and folder choosers ----

void ScriptedUiHooks::SetDragHandler(std::function<int(wxWindow*, wxDataObject&)> handler) {
  std::lock_guard<std::mutex> guard(lock_);
  dragHandler_ = std::move(handler);
}

void ScriptedUiHooks::QueueFileChoice(bool ok, const std::vector<wxString>& paths) {
  std::lock_guard<std::mutex> guard(lock_);
  fileChoices_.emplace_back(ok, paths);
}

std::vector<ScriptedUiHooks::FileChooserCall> ScriptedUiHooks::FileChooserCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fileCalls_;
}

std::vector<wxWindow*> ScriptedUiHooks::RaisedWindows() const {
  std::lock_guard<std::mutex> guard(lock_);
  return raised_;
}

void ScriptedUiHooks::RaiseWindow(wxWindow* window) {
  std::lock_guard<std::mutex> guard(lock_);
  raised_.push_back(window);
}

int ScriptedUiHooks::DragCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dragCount_;
}

int ScriptedUiHooks::DoDragDrop(wxWindow* source, wxDataObject& data) {
  std::function<int(wxWindow*, wxDataObject&)> handler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++dragCount_;
    handler = dragHandler_;
  }
  // The handler runs unlocked: a drop may ask the hooks for a confirmation.
  return handler ? handler(source, data) : wxDragNone;
}

bool ScriptedUiHooks::ChooseFiles(wxWindow* parent, const wxString& title, const wxString& folder,
                                  const wxString& wildcard, long style,
                                  const UiButtonLabels& labels, std::vector<wxString>& paths) {
  std::lock_guard<std::mutex> guard(lock_);
  fileCalls_.push_back(FileChooserCall{title, folder, wildcard, style, parent, labels});
  if (fileChoices_.empty()) return false;
  auto [ok, chosen] = fileChoices_.front();
  fileChoices_.pop_front();
  if (ok) paths = chosen;
  return ok;
}

bool ScriptedUiHooks::ChooseFolder(wxWindow* parent, const wxString& title,
                                   const wxString& defaultPath, const UiButtonLabels& labels,
                                   wxString& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  fileCalls_.push_back(FileChooserCall{title, defaultPath, wxString(), -1, parent, labels});
  if (fileChoices_.empty()) return false;
  auto [ok, chosen] = fileChoices_.front();
  fileChoices_.pop_front();
  if (ok && !chosen.empty()) folder = chosen.front();
  return ok && !chosen.empty();
}

}  // namespace kova::platform
