// The titles of the started program's real message boxes: a box captioned "Message" (the
// plug-in refusal, the sampler's tempo message) shows that title, as every other caption
// shows. The refusal is reached as the DJ reaches it: the skin's effect-add button pressed
// through the display server and the refused plug-in chosen from the toolkit's own menu with
// the keyboard; the refused plug-in then leaves no empty panel in the channel's rack. A scan
// chosen from that menu whose plug-in list cannot be saved tells so under the program's title.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/CEffectParamsGui.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::platform::GetUiHooks;

// Watches the real message boxes that run: once one has its window, waits (bounded) until the
// window has a title, notes it with the box's text and answers the box as the user would: with
// the answer given for its text, else as cancelled.
class TitleWatch : public wxModalDialogHook {
 public:
  struct Box {
    wxString title;
    wxString message;
  };
  // GTK's answer to the box with this text.
  using Answer = std::function<int(const wxString& message)>;

  explicit TitleWatch(Answer answer = nullptr) : answer_(std::move(answer)) {
    Register();
    look_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
    look_.Start(50);
  }
  ~TitleWatch() override {
    look_.Stop();
    Unregister();
  }

  const std::vector<wxString>& titles() const { return titles_; }
  const std::vector<Box>& boxes() const { return boxes_; }
  bool Told(const wxString& text) const {
    for (const Box& box : boxes_) {
      if (box.message.Contains(text)) return true;
    }
    return false;
  }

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
    const auto* message = dynamic_cast<const wxMessageDialogBase*>(box);
    boxes_.push_back({titles_.back(), message ? message->GetMessage() : wxString()});
    gtk_dialog_response(GTK_DIALOG(box->GetHandle()),
                        answer_ ? answer_(boxes_.back().message) : GTK_RESPONSE_CANCEL);
  }

  Answer answer_;
  wxTimer look_;
  wxDialog* open_ = nullptr;
  std::chrono::steady_clock::time_point since_;
  std::vector<wxString> titles_;
  std::vector<Box> boxes_;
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
    // The plug-ins offered here, and those a scan found, stay with the process otherwise.
    kova::test::ForgetFoundPlugins();
  }

  // The real boxes of the toolkit while show runs: the script steps aside.
  std::vector<wxString> RealBoxTitles(const std::function<void()>& show) {
    kova::platform::UiHooks* script = kova::platform::SetUiHooks(nullptr);
    TitleWatch watch;
    show();
    kova::platform::SetUiHooks(script);
    return watch.titles();
  }
  // The same, each box answered by answer and noted with its text; show may look at what has
  // been told so far.
  std::vector<TitleWatch::Box> RealBoxes(const std::function<void(const TitleWatch&)>& show,
                                         TitleWatch::Answer answer) {
    kova::platform::UiHooks* script = kova::platform::SetUiHooks(nullptr);
    TitleWatch watch(std::move(answer));
    show(watch);
    kova::platform::SetUiHooks(script);
    return watch.boxes();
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

TEST_F(MessageTitlesScreen, AScanWhosePluginListCannotBeSavedSaysSoUnderTheProgramsTitle) {
  // The scan finds a plug-in the list lacks, but the list's new version cannot take its place:
  // a folder (not empty, so nothing removes it) has taken the file's place since the start.
  kova::test::TempDir plugins;
  fs::copy_file(kova::test::TestFxPath("gain"), plugins.file("level.so"));
  kova::test::ScopedEnv vstPath("VST_PATH", plugins.path().c_str());
  const std::string list = env_.dataFile("Settings/fx_scanned.xml");
  ASSERT_TRUE(fs::remove(list));
  fs::create_directories(list + "/in the way");
  auto* add = dynamic_cast<QZCustomControl*>(GetActionControl(GetActionIndex("fx_add"), 0));
  ASSERT_NE(add, nullptr);
  const wxString warning = GetTextByName("txt_scan_external_plugins_warn_crash");
  const wxString notSaved = GetTextByName("txt_store_one_not_saved");
  const wxString found = GetTextByName("txt_scan_external_plugins_found");
  ASSERT_FALSE(warning.empty() || notSaved.empty() || found.empty());

  // The DJ chooses the scan from the effect-add button's menu (its first entry) and agrees to
  // the warning; the scan ends with the message of how many it found.
  const std::vector<TitleWatch::Box> boxes = RealBoxes(
      [&](const TitleWatch& watch) {
        kova::test::KeysForTheMenu typing({WXK_DOWN, WXK_RETURN}, 30000);
        kova::test::RealClick(add, add->GetClientSize().x / 2, add->GetClientSize().y / 2);
        kova::test::PumpUntil([&] { return watch.Told(found); });
      },
      [&](const wxString& message) {
        return message.Contains(warning) ? GTK_RESPONSE_YES : GTK_RESPONSE_CANCEL;
      });

  std::vector<TitleWatch::Box> told;
  for (const TitleWatch::Box& box : boxes) {
    if (box.message.Contains(notSaved)) told.push_back(box);
  }
  ASSERT_EQ(told.size(), 1u) << "one box tells that the list could not be saved";
  EXPECT_TRUE(told[0].message.Contains(wxString::FromUTF8(list.c_str()))) << told[0].message;
  EXPECT_EQ(told[0].title.utf8_string(), std::string(kQZApplicationTitle));
  EXPECT_TRUE(fs::is_directory(list)) << "what stands in the list's place is left as it is";
}
