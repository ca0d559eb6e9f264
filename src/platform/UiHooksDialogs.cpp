// The default hooks' dialogs: message boxes, text entry, the program's own modal dialogs (and
// their windows destroyed from outside), file and folder choosers, raising a dialog left open,
// and the labels of their buttons. Main thread only.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "platform/DialogPlace.h"
#include "platform/ToolkitFunctions.h"
#include "platform/UiHooks.h"
#include "platform/UiHooksToolkit.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>

namespace kova::platform {

namespace {

void TakeForGoneFromTheScreen(void* widget);

// The toolkit's answers of a box's buttons (its GtkResponseType).
constexpr int kToolkitOk = -5;
constexpr int kToolkitCancel = -6;
constexpr int kToolkitNo = -9;

int ToolkitAnswerOf(int answer) {
  switch (answer) {
    case wxOK: return kToolkitOk;
    case wxNO: return kToolkitNo;
    default: return kToolkitCancel;
  }
}

// The share of the work area's width a box's message may take, and the widest it is laid out
// however wide the screen: the rest is room for the box's margins, icon and frame.
constexpr double kMessageShareOfWorkArea = 0.6;
constexpr int kMessageColumns = 72;

// The message of a box of the toolkit's, its words too long for the box cut into rows: the
// toolkit breaks a message only where a word ends, and a name without such an end (a file of
// a 255-byte name) would carry the box, its buttons and its title bar off the screen.
wxString MessageWithinTheWorkArea(const wxString& message, wxWindow* owner) {
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  // The box may show its message in bold: rows that fit in bold fit either way.
  font.MakeBold();
  wxBitmap canvas(1, 1);
  wxMemoryDC dc(canvas);
  dc.SetFont(font);
  const int width = std::min(dc.GetCharWidth() * kMessageColumns,
                             static_cast<int>(WorkAreaOf(owner).width * kMessageShareOfWorkArea));
  return LongWordsCut(message, width, [&dc](const wxString& row) { return dc.GetTextExtent(row).x; });
}

// The box's window destroyed from outside: the box's loop, the toolkit's own, knows nothing of
// that window and would end with no answer at all, which the toolkit takes for its own fault and
// asserts. The box is answered as the DJ would answer it agreeing to nothing: its cancel, or its
// one button. What went with the window is taken for gone, so that the box's end makes no
// complaints about the screen's objects.
void AnswerBoxDestroyedFromOutside(const wxWeakRef<wxMessageDialog>& box) {
  using ResponseFn = void (*)(void*, int);
  static const auto respond = ToolkitFunction<ResponseFn>("gtk_dialog_response");
  void* widget = box ? box->GetHandle() : nullptr;
  if (!widget || !respond) return;
  TakeForGoneFromTheScreen(widget);
  respond(widget, ToolkitAnswerOf(CautiousAnswer(box->GetMessageDialogStyle())));
}

// The toolkit's native message box makes its window only as its loop starts, and shows it at
// once, before the loop's first turn. From the moment it shows until the box's run is over, the
// window is watched for another program's destroy; and when the caption is the toolkit's own
// default one ("Message"), which the box leaves to a desktop that may give no title, the window
// gets that title. Main thread only, as the box.
class BoxRun {
 public:
  BoxRun(wxMessageDialog& box, const wxString& caption) : box_(&box), caption_(caption) {
    using TypeFn = unsigned long (*)();
    using LookupFn = unsigned (*)(const char*, unsigned long);
    using AddHookFn = unsigned long (*)(unsigned, unsigned, int (*)(void*, unsigned, void*, void*),
                                        void*, void (*)(void*));
    static const auto widgetType = ToolkitFunction<TypeFn>("gtk_widget_get_type");
    static const auto lookup = ToolkitFunction<LookupFn>("g_signal_lookup");
    static const auto addHook = ToolkitFunction<AddHookFn>("g_signal_add_emission_hook");
    if (!widgetType || !lookup || !addHook) return;
    shown_ = lookup("show", widgetType());
    if (shown_) hook_ = addHook(shown_, 0, &BoxRun::OnShow, this, nullptr);
  }
  ~BoxRun() {
    using RemoveHookFn = void (*)(unsigned, unsigned long);
    static const auto removeHook = ToolkitFunction<RemoveHookFn>("g_signal_remove_emission_hook");
    if (hook_ && removeHook) removeHook(shown_, hook_);
  }
  BoxRun(const BoxRun&) = delete;
  BoxRun& operator=(const BoxRun&) = delete;

 private:
  // Any widget that shows while the box runs; the box's own window among them.
  static int OnShow(void* /*hint*/, unsigned /*count*/, void* values, void* data) {
    using GetObjectFn = void* (*)(const void*);
    static const auto getObject = ToolkitFunction<GetObjectFn>("g_value_get_object");
    auto* run = static_cast<BoxRun*>(data);
    void* window = run->box_->GetHandle();
    if (!getObject || !window || getObject(values) != window) return 1;
    const wxWeakRef<wxMessageDialog> box(run->box_);
    WatchForDestroyFromOutside(run->box_, [box] { AnswerBoxDestroyedFromOutside(box); });
    if (run->caption_ == wxMessageBoxCaptionStr) {
      using SetTitleFn = void (*)(void*, const char*);
      if (const auto setTitle = ToolkitFunction<SetTitleFn>("gtk_window_set_title")) {
        setTitle(window, run->caption_.utf8_str().data());
      }
    }
    return 1;  // TRUE: stays
  }

  wxMessageDialog* box_;
  const wxString caption_;
  unsigned shown_ = 0;
  unsigned long hook_ = 0;
};

int RunMessageBox(wxMessageDialog& box, const wxString& caption) {
  int answer = wxID_CANCEL;
  {
    BoxRun run(box, caption);
    answer = box.ShowModal();
  }
  switch (answer) {
    case wxID_OK: return wxOK;
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    default: return wxCANCEL;
  }
}

// ---- A dialog's window destroyed from outside ----------------------------------------------

// How often a dialog whose window went looks again whether the loops above its own have ended.
constexpr int kEndRetryMs = 100;

// How deep the toolkit's loops are nested now: each dialog's modal loop runs one more level.
unsigned LoopLevel() {
  using LevelFn = unsigned (*)();
  static const auto level = ToolkitFunction<LevelFn>("gtk_main_level");
  return level ? level() : 0;
}

// One run of a dialog's modal loop by the default runner, from just before the loop starts until
// it has returned. The toolkit's loop for the dialog knows nothing of the dialog's window: when
// that window is destroyed from outside, the loop would run on for good, over a program that
// takes no input (the dialog is modal) and a close that waits for the dialog to end. Main
// thread only, as the dialog.
class ModalRun : public wxEvtHandler {
 public:
  // Made just before the dialog's loop starts, which runs one level deeper than the loops
  // running now.
  explicit ModalRun(wxDialog* dialog) : dialog_(dialog), level_(LoopLevel() + 1) {
    Runs().push_back(this);
    retry_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { EndOnceItsLoopRuns(); });
  }
  ~ModalRun() override {
    auto& runs = Runs();
    runs.erase(std::remove(runs.begin(), runs.end(), this), runs.end());
  }
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;

  // The runs under way, innermost last.
  static std::vector<ModalRun*>& Runs() {
    static std::vector<ModalRun*> runs;
    return runs;
  }
  wxDialog* dialog() const { return dialog_; }
  // The dialog's window has gone: the loop ends as cancelled, as soon as it can. Not from within
  // the toolkit's report of the destroy.
  void WindowGone() {
    CallAfter([this] { EndOnceItsLoopRuns(); });
  }

 private:
  // Only the innermost loop can end: a loop told to end under another one would run on for
  // good.
  void EndOnceItsLoopRuns() {
    if (!dialog_->IsModal()) return;
    if (LoopLevel() == level_) {
      dialog_->EndModal(wxID_CANCEL);
      return;
    }
    retry_.StartOnce(kEndRetryMs);
  }

  wxDialog* dialog_;
  const unsigned level_;
  wxTimer retry_;
};

// What a watched window does once another program destroyed its window on the screen.
struct DestroyWatch {
  wxWeakRef<wxWindow> window;
  std::function<void()> noticed;
};

// The toolkit's report that a window's window on the screen was destroyed from outside. Left
// to itself, the toolkit then destroys the window's object and every control in it, which the
// program's objects still hold: answering "handled" keeps them, as mere objects without a
// window. The window's own answer comes once the toolkit is done with the destroy.
int OnDestroyedFromOutside(void* widget, void* /*event*/, void* data) {
  for (ModalRun* run : ModalRun::Runs()) {
    if (run->dialog()->GetHandle() != widget) continue;
    // A chooser still fills its lists until its loop has ended, and would draw their icons for
    // the window that went, whose drawing surfaces went with it: it gives up what it had on the
    // screen at once.
    using TypeFn = unsigned long (*)();
    using IsAFn = int (*)(void*, unsigned long);
    using UnrealizeFn = void (*)(void*);
    static const auto chooserType = ToolkitFunction<TypeFn>("gtk_file_chooser_get_type");
    static const auto isA = ToolkitFunction<IsAFn>("g_type_check_instance_is_a");
    static const auto unrealize = ToolkitFunction<UnrealizeFn>("gtk_widget_unrealize");
    if (chooserType && isA && unrealize && isA(widget, chooserType())) unrealize(widget);
    run->WindowGone();
  }
  const auto* watch = static_cast<const DestroyWatch*>(data);
  if (watch && watch->noticed && wxTheApp) {
    wxTheApp->CallAfter([window = watch->window, noticed = watch->noticed] {
      if (window) noticed();
    });
  }
  return 1;  // TRUE: handled
}

void ForgetWatch(void* data, void* /*closure*/) {
  delete static_cast<DestroyWatch*>(data);
}

const char kWatchedMark[] = "kova-destroy-from-outside-watched";

// The display server's word that a watched window's window on the screen was destroyed, read
// before the toolkit takes it in. With that window the toolkit lets go of its frame clock, and
// of the layout of the window the clock still owed: the toolkit then takes that layout for still
// pending and never lays the window out again, on any new window of it either (the window made
// again keeps the places its parts had, the room of a menu bar full screen hid, and a new size
// shows nothing). A layout stays owed for long while the window is minimised, as the clock
// stands still while its window does not show. It is done now, while the clock is there.
int LayOutBeforeTheClockGoes(void* serverEvent, void* /*event*/, void* /*data*/) {
  constexpr int kContinue = 0;  // GDK_FILTER_CONTINUE: the toolkit takes the event in as ever
  using DisplayFn = void* (*)();
  using LookupFn = void* (*)(void*, unsigned long);
  using IsDestroyedFn = int (*)(void*);
  using UserDataFn = void (*)(void*, void**);
  using GetDataFn = void* (*)(void*, const char*);
  using ClockFn = void* (*)(void*);
  using TypeFn = unsigned long (*)();
  using LookupSignalFn = unsigned (*)(const char*, unsigned long);
  using FindFn = unsigned long (*)(void*, int, unsigned, unsigned, void*, void*, void*);
  using EmitFn = void (*)(void*, const char*, ...);
  static const auto display = ToolkitFunction<DisplayFn>("gdk_display_get_default");
  static const auto lookup = ToolkitFunction<LookupFn>("gdk_x11_window_lookup_for_display");
  static const auto isDestroyed = ToolkitFunction<IsDestroyedFn>("gdk_window_is_destroyed");
  static const auto userData = ToolkitFunction<UserDataFn>("gdk_window_get_user_data");
  static const auto getData = ToolkitFunction<GetDataFn>("g_object_get_data");
  static const auto clockOf = ToolkitFunction<ClockFn>("gdk_window_get_frame_clock");
  static const auto clockType = ToolkitFunction<TypeFn>("gdk_frame_clock_get_type");
  static const auto lookupSignal = ToolkitFunction<LookupSignalFn>("g_signal_lookup");
  static const auto find = ToolkitFunction<FindFn>("g_signal_handler_find");
  static const auto emit = ToolkitFunction<EmitFn>("g_signal_emit_by_name");
  const auto* event = static_cast<const XEvent*>(serverEvent);
  if (!event || event->type != DestroyNotify) return kContinue;
  if (!display || !lookup || !isDestroyed || !userData || !getData || !clockOf || !clockType ||
      !lookupSignal || !find || !emit) {
    return kContinue;
  }
  // A window the program destroyed itself is gone for the toolkit already.
  void* gone = lookup(display(), event->xdestroywindow.window);
  if (!gone || isDestroyed(gone)) return kContinue;
  void* widget = nullptr;
  userData(gone, &widget);
  if (!widget || !getData(widget, kWatchedMark)) return kContinue;
  void* clock = clockOf(gone);
  if (!clock) return kContinue;
  // The clock owes the widget a layout while the widget's handler of the clock's layout is
  // connected (G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA).
  const unsigned layout = lookupSignal("layout", clockType());
  if (layout != 0 && find(clock, (1 << 0) | (1 << 4), layout, 0, nullptr, nullptr, widget) != 0) {
    emit(clock, "layout");
  }
  return kContinue;
}

// Reads the display server's word of every destroyed window before the toolkit does, once.
void LayOutEveryWatchedWindowBeforeItsClockGoes() {
  using AddFilterFn = void (*)(void*, int (*)(void*, void*, void*), void*);
  static const bool added = [] {
    static const auto addFilter = ToolkitFunction<AddFilterFn>("gdk_window_add_filter");
    if (!addFilter) return false;
    // A null window: every event of the display, before any window's own filters.
    addFilter(nullptr, &LayOutBeforeTheClockGoes, nullptr);
    return true;
  }();
  (void)added;
}

}  // namespace

void WatchForDestroyFromOutside(wxWindow* window, std::function<void()> noticed) {
  using GetDataFn = void* (*)(void*, const char*);
  using SetDataFn = void (*)(void*, const char*, void*);
  using ConnectFn = unsigned long (*)(void*, const char*, void (*)(), void*, void (*)(void*, void*),
                                      int);
  static const auto getData = ToolkitFunction<GetDataFn>("g_object_get_data");
  static const auto setData = ToolkitFunction<SetDataFn>("g_object_set_data");
  static const auto connect = ToolkitFunction<ConnectFn>("g_signal_connect_data");
  void* widget = window ? window->GetHandle() : nullptr;
  if (!widget || !getData || !setData || !connect) return;
  LayOutEveryWatchedWindowBeforeItsClockGoes();
  // One watch a window: a later one gives it another answer (a modal run keeps the one it has).
  if (auto* watch = static_cast<DestroyWatch*>(getData(widget, kWatchedMark))) {
    if (noticed) watch->noticed = std::move(noticed);
    return;
  }
  auto* watch = new DestroyWatch{wxWeakRef<wxWindow>(window), std::move(noticed)};
  setData(widget, kWatchedMark, watch);
  // The watch goes with the widget's handler.
  connect(widget, "destroy-event", reinterpret_cast<void (*)()>(&OnDestroyedFromOutside), watch,
          &ForgetWatch, 0);
}

namespace {

// The widget and every part of it, each as one that neither shows nor has a window on the
// screen any more.
void TakeForGoneFromTheScreen(void* widget) {
  using SetFlagFn = void (*)(void*, int);
  using TypeFn = unsigned long (*)();
  using IsAFn = int (*)(void*, unsigned long);
  using ForAllFn = void (*)(void*, void (*)(void*, void*), void*);
  static const auto setMapped = ToolkitFunction<SetFlagFn>("gtk_widget_set_mapped");
  static const auto setRealized = ToolkitFunction<SetFlagFn>("gtk_widget_set_realized");
  static const auto containerType = ToolkitFunction<TypeFn>("gtk_container_get_type");
  static const auto isA = ToolkitFunction<IsAFn>("g_type_check_instance_is_a");
  static const auto forAll = ToolkitFunction<ForAllFn>("gtk_container_forall");
  if (!widget || !setMapped || !setRealized || !containerType || !isA || !forAll) return;
  if (isA(widget, containerType())) {
    forAll(widget, [](void* part, void*) { TakeForGoneFromTheScreen(part); }, nullptr);
  }
  setMapped(widget, 0);
  setRealized(widget, 0);
}

}  // namespace

void LetGoOfWindowDestroyedFromOutside(wxWindow* window) {
  if (!window) return;
  // Taken down as a window that shows, the window would undo its parts' ties to the screen's
  // frame clock one by one; that clock went with the window on the screen, and each undoing is a
  // complaint of the toolkit's about a dead object. What went with the screen's window is taken
  // for undone.
  if (DestroyedFromOutside(window)) TakeForGoneFromTheScreen(window->GetHandle());
  window->Destroy();
}

namespace {

using MoveFn = void (*)(void*, int, int);
using DisconnectFn = unsigned (*)(void*, int, unsigned, unsigned, void*, void*, void*);
using ConnectFn = unsigned long (*)(void*, const char*, void (*)(), void*, void (*)(void*, void*),
                                    int);

// The toolkit's report that a top-level window shows: moved to the place kept for it, once.
int MoveOnceShown(void* widget, void* /*event*/, void* place) {
  static const auto move = ToolkitFunction<MoveFn>("gtk_window_move");
  static const auto disconnect =
      ToolkitFunction<DisconnectFn>("g_signal_handlers_disconnect_matched");
  const wxPoint at = *static_cast<const wxPoint*>(place);
  if (move) move(widget, at.x, at.y);
  // G_SIGNAL_MATCH_DATA: this handler, which lets go of the place.
  if (disconnect) disconnect(widget, 1 << 4, 0, 0, nullptr, nullptr, place);
  return 0;  // FALSE: the toolkit's own handlers run too
}

void ForgetPlace(void* place, void* /*closure*/) {
  delete static_cast<wxPoint*>(place);
}

}  // namespace

void ShowAgainWindowDestroyedFromOutside(wxWindow* window, const wxPoint& place) {
  if (!DestroyedFromOutside(window)) return;
  static const auto connect = ToolkitFunction<ConnectFn>("g_signal_connect_data");
  static const auto disconnect =
      ToolkitFunction<DisconnectFn>("g_signal_handlers_disconnect_matched");
  // What went with the screen's window is taken for undone, so that the next show makes every
  // part of the window anew on the screen, the window's objects (and every tie the program holds
  // to them) kept.
  TakeForGoneFromTheScreen(window->GetHandle());
  if (!window->IsShown()) return;
  // The place is asked anew once the window manager shows the new window: the toolkit takes the
  // new window for one it has placed already and asks for none. A full screen, which the toolkit
  // keeps for the new window, has its own.
  auto* top = dynamic_cast<wxTopLevelWindow*>(window);
  if (place != wxDefaultPosition && connect && disconnect && !(top && top->IsFullScreen())) {
    connect(window->GetHandle(), "map-event", reinterpret_cast<void (*)()>(&MoveOnceShown),
            new wxPoint(place), &ForgetPlace, 0);
  }
  window->Hide();
  window->Show();
}

namespace {

class ToolkitDialogs : public UiHooks {
 public:
  int ShowMessageBox(const wxString& message, const wxString& caption, long style,
                     wxWindow* parent) override {
    if (NothingCanShow()) {
      // No dialog: the message is not lost, and nothing is agreed to.
      std::fprintf(stderr, "%s: %s\n", caption.utf8_str().data(), message.utf8_str().data());
      return CautiousAnswer(style);
    }
    // The icon the toolkit's plain message box gives when the style names none.
    if (!(style & wxICON_NONE) && !(style & wxICON_MASK)) {
      style |= (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
    }
    wxWindow* owner = DialogOwner(parent);
    wxMessageDialog box(owner, MessageWithinTheWorkArea(message, owner), caption, style);
    return RunMessageBox(box, caption);
  }

  int ShowLabelledMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent, const UiButtonLabels& labels) override {
    if (NothingCanShow()) return ShowMessageBox(message, caption, style, parent);
    wxWindow* owner = DialogOwner(parent);
    wxMessageDialog dialog(owner, MessageWithinTheWorkArea(message, owner), caption, style);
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

  int ShowMessageList(const wxString& message, const std::vector<wxString>& lines,
                      const wxString& footer, const wxString& caption, wxWindow* parent) override {
    if (NothingCanShow()) {
      return UiHooks::ShowMessageList(message, lines, footer, caption, parent);
    }
    return RunMessageListBox(*this, DialogOwner(parent), message, lines, footer, caption);
  }

  bool GetTextFromUser(const wxString& message, const wxString& caption,
                       const wxString& defaultValue, wxWindow* parent, int x, int y, bool centre,
                       const UiButtonLabels& labels, wxString& entered) override {
    if (NothingCanShow()) return false;
    wxTextEntryDialog dialog(DialogOwner(parent), message, caption, defaultValue,
                             wxOK | wxCANCEL | (centre ? wxCENTRE : 0), wxPoint(x, y));
    ApplyButtonLabels(&dialog, labels);
    // The user can resize it.
    if (centre) FitAndCentreOverAsItFirstShows(&dialog, dialog.GetParent());
    if (UiHooks::RunModalDialog(&dialog) != wxID_OK) return false;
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

bool DestroyedFromOutside(wxWindow* window) {
  using WidgetWindowFn = void* (*)(void*);
  using IsDestroyedFn = int (*)(void*);
  using ToplevelsFn = void* (*)();
  using FindFn = void* (*)(void*, const void*);
  using FreeFn = void (*)(void*);
  static const auto widgetWindow = ToolkitFunction<WidgetWindowFn>("gtk_widget_get_window");
  static const auto isDestroyed = ToolkitFunction<IsDestroyedFn>("gdk_window_is_destroyed");
  static const auto toplevels = ToolkitFunction<ToplevelsFn>("gtk_window_list_toplevels");
  static const auto find = ToolkitFunction<FindFn>("g_list_find");
  static const auto freeList = ToolkitFunction<FreeFn>("g_list_free");
  if (!window || !window->IsTopLevel() || !window->GetHandle()) return false;
  if (!widgetWindow || !isDestroyed || !toplevels || !find || !freeList) return false;
  void* widget = window->GetHandle();
  // A watched window keeps its object, whose window on the screen is marked destroyed.
  if (void* screenWindow = widgetWindow(widget)) return isDestroyed(screenWindow) != 0;
  // One nobody watched was let go by the toolkit with its window: no longer a top-level window.
  void* all = toplevels();
  const bool listed = find(all, widget) != nullptr;
  freeList(all);
  return !listed;
}

int UiHooks::RunModalDialog(wxDialog* dialog) {
  if (!dialog || NothingCanShow()) return wxID_CANCEL;
  // Its loop would show nothing and wait for good.
  if (DestroyedFromOutside(dialog)) return wxID_CANCEL;
  WatchForDestroyFromOutside(dialog, {});
  int answer = wxID_CANCEL;
  {
    ModalRun run(dialog);
    answer = dialog->ShowModal();
  }
  // Its end, whenever it comes (a chooser's, a text entry's, as soon as its caller returns),
  // makes no complaints about the screen's objects that went with its window.
  if (DestroyedFromOutside(dialog)) TakeForGoneFromTheScreen(dialog->GetHandle());
  return answer;
}

void UiHooks::RaiseWindow(wxWindow* window) {
  if (window && !NothingCanShow()) window->Raise();
}

bool UiHooks::ChooseFiles(wxWindow* parent, const wxString& title, const wxString& folder,
                          const wxString& wildcard, long style, const UiButtonLabels& labels,
                          std::vector<wxString>& paths) {
  if (NothingCanShow()) return false;
  wxFileDialog dialog(DialogOwner(parent), title, folder, wxEmptyString, wildcard, style);
  ApplyChooserButtonLabels(&dialog, labels);
  if (UiHooks::RunModalDialog(&dialog) != wxID_OK) return false;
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
  if (NothingCanShow()) return false;
  wxDirDialog dialog(DialogOwner(parent), title, defaultPath);
  ApplyChooserButtonLabels(&dialog, labels);
  if (UiHooks::RunModalDialog(&dialog) != wxID_OK) return false;
  folder = dialog.GetPath();
  return true;
}

}  // namespace kova::platform
