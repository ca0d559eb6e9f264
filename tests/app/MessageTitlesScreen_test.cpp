// The titles of the started program's real message boxes: a box captioned "Message" (the
// plug-in refusal, the sampler's tempo message) shows that title, as every other caption
// shows. The refusal is reached as the DJ reaches it: the skin's effect-add button pressed
// through the display server and the refused plug-in chosen from the toolkit's own menu with
// the keyboard; the refused plug-in then leaves no empty panel in the channel's rack.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "gui/CEffectParamsGui.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::platform::GetUiHooks;

// Watches the real message boxes that run: once one has its window, waits (bounded) until the
// window has a title, notes it and closes the box as the user would.
class TitleWatch : public wxModalDialogHook {
 public:
  TitleWatch() {
    Register();
    look_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
    look_.Start(50);
  }
  ~TitleWatch() override {
    look_.Stop();
    Unregister();
  }

  const std::vector<wxString>& titles() const { return titles_; }

 protected:
  int Enter(wxDialog* dialog) override {
    open_ = dialog;
    since_ = std::chrono::steady_clock::now();
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    if (open_ == dialog) open_ = nullptr;
  }

 private:
  void Look() {
    if (!open_ || !open_->GetHandle()) return;
    GtkWindow* window = GTK_WINDOW(open_->GetHandle());
    const char* title = gtk_window_get_title(window);
    const bool patienceGone = std::chrono::steady_clock::now() - since_ > std::chrono::seconds(30);
    if ((!title || !*title) && !patienceGone) return;
    titles_.push_back(wxString::FromUTF8(title ? title : ""));
    wxDialog* box = open_;
    open_ = nullptr;
    gtk_dialog_response(GTK_DIALOG(box->GetHandle()), GTK_RESPONSE_CANCEL);
  }

  wxTimer look_;
  wxDialog* open_ = nullptr;
  std::chrono::steady_clock::time_point since_;
  std::vector<wxString> titles_;
};

class MessageTitlesScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    kova::test::WriteFoundPlugins(env_, {{"Half Out", "in2_out1"}});
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
  }
  void TearDown() override {
    kova::platform::SetUiHooks(&hooks_);
    StartedProgramFixtureWith::TearDown();
  }

  // The real boxes of the toolkit while show runs: the script steps aside.
  std::vector<wxString> RealBoxTitles(const std::function<void()>& show) {
    kova::platform::UiHooks* script = kova::platform::SetUiHooks(nullptr);
    TitleWatch watch;
    show();
    kova::platform::SetUiHooks(script);
    return watch.titles();
  }
};

TEST_F(MessageTitlesScreen, BoxesOfTheSeamShowTheirCaptionAsTitleAlsoWhenItIsMessage) {
  using kova::platform::UiButtonLabels;
  for (const wxString caption : {"Message", "Settings not saved"}) {
    SCOPED_TRACE(caption);
    EXPECT_EQ(RealBoxTitles([&] { GetUiHooks().ShowMessageBox("m", caption, wxOK, nullptr); }),
              std::vector<wxString>{caption});
    EXPECT_EQ(RealBoxTitles([&] {
                GetUiHooks().ShowLabelledMessageBox("m", caption, wxYES_NO, nullptr,
                                                    UiButtonLabels());
              }),
              std::vector<wxString>{caption});
  }
}

TEST_F(MessageTitlesScreen, APluginRefusedForItsChannelsSaysSoUnderTheTitleMessageAndGetsNoPanel) {
  auto* add = dynamic_cast<QZCustomControl*>(GetActionControl(GetActionIndex("fx_add"), 0));
  ASSERT_NE(add, nullptr);
  ASSERT_NE(MixerChannelDeck[0], nullptr);
  CQZPointerList* chain = MixerChannelDeck[0]->GetExternalEffects();

  // Once the menu holds the toolkit's grab: Down marks the scan entry, the next ones step over
  // the separator to the plug-in, Return chooses it. Should the menu not take the keys, it is
  // dismissed later, so the test fails instead of waiting.
  const std::vector<wxString> titles = RealBoxTitles([&] {
    kova::test::KeysForTheMenu typing({WXK_DOWN, WXK_DOWN, WXK_RETURN}, 30000);
    kova::test::RealClick(add, add->GetClientSize().x / 2, add->GetClientSize().y / 2);
    kova::test::PumpUntil([&] { return chain->GetCount() > 0; }, 60000);
  });

  EXPECT_EQ(titles, std::vector<wxString>{"Message"}) << "one refusal, titled";
  ASSERT_EQ(chain->GetCount(), 1);
  void* item = nullptr;
  int a = 0, b = 0;
  chain->GetElement(0, item, a, b);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(static_cast<CEffect*>(item)->paramsGui, nullptr);
  // No control of an effect panel stands on the channel's page.
  int panelControls = 0;
  for (int i = CEffectParamsGui::kFirstRuntimeControl; i <= CEffectParamsGui::kLastRuntimeControl;
       ++i) {
    wxWindow* control = QZBaseWindow::Controls[i];
    panelControls += control && control->GetParent() == MixerChannelDeck[0]->GetPanel();
  }
  EXPECT_EQ(panelControls, 0);
}

}  // namespace
