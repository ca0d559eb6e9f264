// The plug-in menu's scan entry: after the user agrees to the warning, the VST 2 plug-ins in
// the folders Linux hosts search are probed one by one in a child process each, on a worker,
// while a progress window beside the main window shows how far the scan is and can cancel it;
// the display, the decks and MIDI run on meanwhile. When the worker is done, the ones the host
// takes join the found-plug-in list and "fx_scanned.xml", the menu is rebuilt, the entries of
// the effect chains that waited for one of them load in their places, and the user is told how
// many were found.
// Main thread only: the found-plug-in table, fxMenu, the running scan and its window are the
// main thread's; the worker's own state is VstScanWorker's.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/PluginScan.h"
#include "common/QZLanguages.h"
#include "dsp/CEffect.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZEffectChains.h"
#include "gui/QZAppServices.h"
#include "gui/QZFloatingWindows.h"
#include "gui/QZGuiCore.h"
#include "platform/DialogPlace.h"
#include "platform/UiHooks.h"
#include "platform/VstScan.h"

namespace vst = kova::platform::vst;

namespace {

// A probe that gives no answer in this time is taken for a hanging plug-in. Real plug-ins
// answer well within a second; a slow, loaded machine is given plenty more.
constexpr int kProbeDeadlineMs = 15000;
// How often the progress window looks at the worker.
constexpr int kProgressLookMs = 100;

bool UserAgreesToScan() {
  const wxString warning = GetTextByName("txt_scan_external_plugins_warn_crash") + "\n\n" +
                           GetTextByName("txt_continue_question");
  return showConfirmationDialog(warning, wxString()) != 0;
}

bool Listed(const wxString& file) {
  const int count = GetTotalFoundPlugins(kEffectTypeVST);
  for (int n = 0; n < count; ++n) {
    const TExternalEffect* plugin = GetFoundPlugin(n, kEffectTypeVST);
    if (plugin && plugin->filename == file) return true;
  }
  return false;
}

// The name the menu shows: the plug-in's own when it gave one, else its file's, as the host
// names an effect.
wxString NameOf(const vst::FoundVst& plugin) {
  if (plugin.probed.name.size() >= 2) return wxString::FromUTF8(plugin.probed.name.c_str());
  char name[kEffectTextSize];
  GetVstNameFromFilenameOrBundle(plugin.file.c_str(), name, sizeof(name));
  return wxString::FromUTF8(name);
}

struct Listing {
  std::vector<wxString> taken;  // the files of the plug-ins the host takes, listed before or not
  int added = 0;                // those of them the list did not hold yet
};

// Adds the plug-ins the host takes that the list does not hold yet.
Listing ListTakenPlugins(const std::vector<vst::FoundVst>& found) {
  Listing listing;
  for (const vst::FoundVst& plugin : found) {
    if (!vst::HostTakesChannels(plugin.probed.inputs, plugin.probed.outputs)) continue;
    const wxString file = wxString::FromUTF8(plugin.file.c_str());
    listing.taken.push_back(file);
    if (!Listed(file) && AddPlugin(kEffectTypeVST, 0, -1, file, NameOf(plugin))) ++listing.added;
  }
  return listing;
}

void SaveFoundPlugins() {
  const wxString path = theSettingsDir + "fx_scanned.xml";
  if (SavePluginsList(path)) return;
  kova::platform::UiMessageBox(GetTextByName("txt_store_one_not_saved") + "\n" + path,
                               kQZApplicationTitle, wxOK | wxICON_WARNING);
}

wxString ProbeProgram() { return theAppDir + "/kova-vst-probe"; }

// What the scan's results change, on the main thread once the worker is done.
void TakeScanResult(const vst::VstScanResult& result) {
  if (result.end == vst::VstScanResult::End::kCancelled) return;
  const Listing listing = ListTakenPlugins(result.found);
  if (listing.added > 0) {
    SaveFoundPlugins();
    UpdatePluginsListMenu();
  }
  // A chain's entry that waited for one of them (not listed, or not loading as its drive was
  // away) is an effect again at once, before the DJ reads the message.
  MixerLoadEffectsThatWait(listing.taken);
  if (result.end == vst::VstScanResult::End::kProbeNotStarted) {
    showMessageDialog(
        SubstituteLanguageValue(GetTextByName("txt_scan_external_plugins_no_probe"),
                                ProbeProgram()),
        "Message");
    return;
  }
  showMessageDialog(
      GetTextByName("txt_scan_external_plugins_found") +
          wxString::Format(" %d", static_cast<int>(listing.taken.size())),
      "Message");
}

// The scan's window beside the main window: what is being probed, how far the scan is, and
// its Cancel button. It is no modal dialog: the main window takes input while it shows.
class ScanProgressWindow : public wxDialog {
 public:
  explicit ScanProgressWindow(wxWindow* parent)
      : wxDialog(parent, wxID_ANY, GetTextByName("txt_scan_external_plugins"), wxDefaultPosition,
                 wxDefaultSize, wxCAPTION | wxCLOSE_BOX) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    doing_ = new wxStaticText(this, wxID_ANY, GetTextByName("txt_scan_external_plugins_searching"),
                              wxDefaultPosition, wxSize(460, -1),
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    gauge_ = new wxGauge(this, wxID_ANY, 1, wxDefaultPosition, wxSize(460, -1));
    // Sized for its longest text at once: the window keeps its size as the count grows.
    count_ = new wxStaticText(this, wxID_ANY, " ", wxDefaultPosition, wxSize(460, -1),
                              wxST_NO_AUTORESIZE | wxALIGN_RIGHT);
    column->Add(doing_, 0, wxEXPAND | wxALL, 10);
    column->Add(gauge_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->Add(count_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    column->Add(new wxButton(this, wxID_CANCEL, GetTextByName("txt_cancel")), 0,
                wxALIGN_RIGHT | wxALL, 10);
    // Its texts keep their widths, so its size only changes as it first shows: the DJ may move
    // it while the scan goes on.
    kova::platform::FitAndCentreOver(this, parent, [this, column] { SetSizerAndFit(column); });
    // The Cancel button, Escape and the close box all end the scan.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndOwnScan(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndOwnScan(); });
    // Another program destroyed its window on the screen: the scan goes on without it, and
    // choosing the scan again makes a new one.
    kova::platform::WatchForDestroyFromOutside(this, [this] { LetGoOfOwnScan(); });
  }

  void ShowProgress(const vst::VstScanWorker& worker) {
    const int candidates = worker.Candidates();
    if (candidates < 0) return;
    const int probed = worker.Probed();
    gauge_->SetRange(candidates > 0 ? candidates : 1);
    gauge_->SetValue(probed < candidates ? probed : candidates);
    Say(count_, wxString::Format("%d / %d", probed, candidates));
    if (probed < candidates) {
      const wxString file = wxString::FromUTF8(worker.Candidate(probed).c_str());
      Say(doing_,
          SubstituteLanguageValue(GetTextByName("txt_scan_external_plugins_probing"), file));
    }
  }

 private:
  static void Say(wxStaticText* label, const wxString& text) {
    if (label->GetLabel() != text) label->SetLabel(text);
  }
  // A window that is going already has no scan of its own any more.
  void EndOwnScan();
  void LetGoOfOwnScan();

  wxStaticText* doing_;
  wxGauge* gauge_;
  wxStaticText* count_;
};

// A scan under way: its worker, its window and the timer that looks at the worker.
struct RunningScan {
  std::unique_ptr<vst::VstScanWorker> worker;
  // Destroyed by EndScan; none while another program's destroy of the one before is not made
  // good yet.
  ScanProgressWindow* window = nullptr;
  wxTimer look;
};
RunningScan* runningScan = nullptr;

// The scan's window over the main window, showing how far the scan is.
void ShowScanWindow(wxWindow* mainWindow) {
  runningScan->window = new ScanProgressWindow(mainWindow);
  FloatOverTheProgram(runningScan->window);
  runningScan->window->ShowProgress(*runningScan->worker);
  runningScan->window->Show();
}

// The scan's end: the worker is cancelled and left to end by itself (it kills and reaps its
// probe), so that a worker stuck in the system holds neither the display, MIDI nor a close;
// the window goes.
void EndScan() {
  RunningScan* scan = runningScan;
  runningScan = nullptr;
  scan->look.Stop();
  scan->worker.reset();
  if (scan->window) scan->window->Destroy();
  delete scan;
}

void ScanProgressWindow::EndOwnScan() {
  if (runningScan && runningScan->window == this) EndScan();
}

void ScanProgressWindow::LetGoOfOwnScan() {
  if (!runningScan || runningScan->window != this || !kova::platform::DestroyedFromOutside(this))
    return;
  runningScan->window = nullptr;
  kova::platform::LetGoOfWindowDestroyedFromOutside(this);
}

void LookAtTheWorker() {
  if (!runningScan) return;
  const vst::VstScanWorker& worker = *runningScan->worker;
  if (runningScan->window) runningScan->window->ShowProgress(worker);
  // The menu's loop runs over fxMenu, which the result rebuilds: the result waits for it.
  if (!worker.Finished() || PluginsMenuOpen()) return;
  const vst::VstScanResult result = worker.Result();
  EndScan();
  TakeScanResult(result);
}

}  // namespace

void ScanForPlugins() {
  // Like the other dialogs, the scan's questions stand over the main window.
  wxWindow* window = GetAppServices().getApplicationMainWindow();
  if (!window) return;
  if (runningScan) {
    if (runningScan->window) {
      runningScan->window->Raise();
    } else {
      ShowScanWindow(window);
    }
    return;
  }
  if (!UserAgreesToScan()) return;
  // The answer may have come from a close that ended the question.
  if (!GetAppServices().getApplicationMainWindow()) return;
  runningScan = new RunningScan();
  runningScan->worker = std::make_unique<vst::VstScanWorker>(
      std::string(ProbeProgram().utf8_str().data()), vst::VstSearchFolders(), kProbeDeadlineMs);
  ShowScanWindow(window);
  runningScan->look.Bind(wxEVT_TIMER, [](wxTimerEvent&) { LookAtTheWorker(); });
  runningScan->look.Start(kProgressLookMs);
}

void CancelPluginScan() {
  if (runningScan) EndScan();
}

wxDialog* PluginScanWindow() { return runningScan ? runningScan->window : nullptr; }
