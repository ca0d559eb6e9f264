#include "app/TarnvaleApp.h"

#include "app/CloseOnSignal.h"
#include "app/MainFunctions.h"
#include "gui/QZGuiCore.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"

#include <wx/dialog.h>
#include <wx/eventfilter.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The start-up benchmark sets KOVA_FIRST_PAINT_PROBE: once the main window has painted for
// the first time, the monotonic clock in milliseconds is printed ("first-paint-ms N", then the
// processor time the main thread has used so far, "main-cpu-ms M") and the window closes,
// without asking, as it does at any close. The probe watches every event from the toolkit's
// start, because a first start paints the window while its start-up still waits in a modal
// dialog (the first-run add dialog): that dialog is ended so start-up can finish, and the
// close comes once it has.
class FirstPaintProbe : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    if (painted_ || event.GetEventType() != wxEVT_PAINT || !MainFrame ||
        event.GetEventObject() != MainFrame) {
      return Event_Skip;
    }
    painted_ = true;
    // Runs once the paint handler has returned.
    wxTheApp->CallAfter([this] { ReportPaint(); });
    return Event_Skip;
  }

  FirstPaintProbe() { wxEvtHandler::AddFilter(this); }
  ~FirstPaintProbe() override { Disarm(); }

  void StartUpFinished() {
    startUpFinished_ = true;
    // The close waits for the event loop, which ends when the window is gone.
    if (reported_) wxTheApp->CallAfter([this] { CloseMainWindow(); });
  }

 private:
  void ReportPaint() {
    std::printf("first-paint-ms %.3f main-cpu-ms %.3f\n", kova::platform::MonotonicMilliseconds(),
                kova::platform::ThreadCpuMilliseconds());
    std::fflush(stdout);
    reported_ = true;
    if (startUpFinished_) {
      CloseMainWindow();
      return;
    }
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    }
  }

  void Disarm() {
    if (armed_) wxEvtHandler::RemoveFilter(this);
    armed_ = false;
  }

  void CloseMainWindow() {
    Disarm();
    if (MainFrame) MainFrame->Close(true);
  }

  bool armed_ = true;
  bool painted_ = false;
  bool reported_ = false;
  bool startUpFinished_ = false;
};

std::unique_ptr<FirstPaintProbe> firstPaintProbe;

void ArmFirstPaintProbe() {
  if (!std::getenv("KOVA_FIRST_PAINT_PROBE")) return;
  firstPaintProbe = std::make_unique<FirstPaintProbe>();
}

}  // namespace

bool TarnvaleApp::OnInit() {
  kova::platform::SetUpProcessLocale();
  ArmFirstPaintProbe();
  kova::app::CloseOnTerminationSignals();
  kova::app::EndTheProcessOnceASignalsCloseIsDone();
  kova::app::CloseWhenTheDisplayGoes();
  if (!RunApplicationStart()) return false;
  if (firstPaintProbe) firstPaintProbe->StartUpFinished();
  kova::app::TerminationSignalsStartUpFinished();
  return true;
}

int TarnvaleApp::OnExit() {
  kova::app::StopClosingOnTerminationSignals();
  firstPaintProbe.reset();
  return 0;
}
