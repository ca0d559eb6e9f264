// A recording never replaces an earlier one without the DJ's word: the started program (default
// skin, its own seams, the toolkit's real save chooser and question) on the 1440 x 900 test
// display with a real window manager (openbox). The DJ clicks the skin's Rec button, types the
// earlier recording's name without its extension into the chooser and presses Return: the
// program asks first, Return there keeps the file and leaves Rec off, and a click on Yes
// records into it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "platform/AudioDevicesTest.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZRecorder.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 60000;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shown top-level window of the toolkit that is of the given kind (a GType); null when none.
GtkWindow* ShownWindowOfType(GType type) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (G_TYPE_CHECK_INSTANCE_TYPE(window, type) && gtk_widget_get_mapped(GTK_WIDGET(window))) {
      found = window;
    }
  }
  g_list_free(windows);
  return found;
}

// A window the toolkit pops up over the others without a frame: the name field's list of the
// names that match what was typed.
bool ListOfNamesShows() {
  GList* windows = gtk_window_list_toplevels();
  bool shows = false;
  for (GList* item = windows; item && !shows; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    shows = gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
            gtk_widget_get_mapped(GTK_WIDGET(window));
  }
  g_list_free(windows);
  return shows;
}

GtkWindow* ShownChooser() {
  return ShownWindowOfType(GTK_TYPE_FILE_CHOOSER_DIALOG);
}
GtkWindow* ShownQuestion() {
  return ShownWindowOfType(GTK_TYPE_MESSAGE_DIALOG);
}

// What the DJ's hands do in Rec's dialogs, and what they find there. The dialogs are modal:
// their loops run inside the click on Rec, where only a timer's steps run, so every step is
// taken from a timer and none waits on the toolkit. The keys and the click go through the
// display server to whichever window the window manager gave the keyboard, as a hand's do.
class DjAtTheRecordingDialogs {
 public:
  enum class Answer { kReturn, kClickYes };

  DjAtTheRecordingDialogs(std::string typed, Answer answer)
      : typed_(std::move(typed)),
        answer_(answer),
        display_(XOpenDisplay(nullptr)),
        giveUpAt_(std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs)) {
    // Every key the toolkit takes, whichever window gets it (the field's list of names holds
    // the keyboard while it shows).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    snooper_ = gtk_key_snooper_install(
        +[](GtkWidget*, GdkEventKey* key, gpointer self) -> gint {
          if (key->type == GDK_KEY_PRESS && key->keyval == GDK_KEY_Return) {
            ++static_cast<DjAtTheRecordingDialogs*>(self)->returnsSeen_;
          }
          return FALSE;
        },
        this);
    G_GNUC_END_IGNORE_DEPRECATIONS
    steps_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    steps_.Start(20);
  }
  ~DjAtTheRecordingDialogs() {
    steps_.Stop();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_key_snooper_remove(snooper_);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (watched_) {
      g_signal_handlers_disconnect_by_data(watched_, this);
      g_object_remove_weak_pointer(G_OBJECT(watched_), reinterpret_cast<gpointer*>(&watched_));
    }
    if (display_) XCloseDisplay(display_);
  }

  // What the chooser's name field held when Return was pressed there.
  std::string nameAtReturn;
  // The question that came after the chooser, and its title; whether its default was No.
  bool asked = false;
  std::string question;
  std::string questionTitle;
  bool noIsTheDefault = false;
  // Every step was taken; false when the hands found no dialog to take it in within the
  // patience (the dialogs still open were then closed without a Yes).
  bool done() const { return stage_ == Stage::kDone; }
  // The chooser came up and the hands began typing into it.
  bool typing() const { return stage_ != Stage::kChooser; }
  bool gaveUp() const { return gaveUp_; }
  // What the hands found when they gave up, for a failure's message.
  const std::string& found() const { return found_; }
  // The dialogs that show, for a failure's message.
  static std::string Describe() {
    std::string text;
    if (GtkWindow* chooser = ShownChooser()) {
      GtkWidget* focus = gtk_window_get_focus(chooser);
      text += std::string("chooser") + (gtk_window_is_active(chooser) ? " (active)" : "") +
              " focus " + (focus ? G_OBJECT_TYPE_NAME(focus) : "none");
      if (focus && GTK_IS_ENTRY(focus))
        text += std::string(" '") + gtk_entry_get_text(GTK_ENTRY(focus)) + "'";
      text += "; ";
    }
    if (ListOfNamesShows()) text += "list of names; ";
    if (GtkWindow* box = ShownQuestion()) {
      text += std::string("question") + (gtk_window_is_active(box) ? " (active)" : "");
    }
    return text.empty() ? "no dialog" : text;
  }

 private:
  enum class Stage { kChooser, kName, kQuestion, kDone };

  void Key(KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }

  // The chooser has the keyboard, and its name field the focus, as it comes up.
  static GtkEntry* NameFieldWithTheKeyboard(GtkWindow* chooser) {
    if (!chooser || !gtk_window_is_active(chooser)) return nullptr;
    GtkWidget* focus = gtk_window_get_focus(chooser);
    return focus && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
  }

  void Step() {
    if (!display_ || stage_ == Stage::kDone || gaveUp_) return;
    if (std::chrono::steady_clock::now() >= giveUpAt_) {
      GiveUp();
      return;
    }
    switch (stage_) {
      case Stage::kChooser:
        if (GtkWindow* chooser = ShownChooser(); NameFieldWithTheKeyboard(chooser)) {
          Watch(chooser);
          for (char letter : typed_) Key(static_cast<KeySym>(letter));
          stage_ = Stage::kName;
        }
        break;
      case Stage::kName:
        // Return once the field shows what was typed: the keys have all landed.
        if (GtkEntry* name = NameFieldWithTheKeyboard(ShownChooser())) {
          const std::string shown = gtk_entry_get_text(name);
          if (shown.find(typed_) != std::string::npos) {
            nameAtReturn = shown;
            Key(XK_Return);
            ++returnsSent_;
            stage_ = Stage::kQuestion;
          }
        }
        break;
      case Stage::kQuestion:
        // The list of matching names the field pops up takes a Return for itself and goes: the
        // chooser took every Return and stays, so the DJ presses it again.
        if (watched_ && returnsSeen_ == returnsSent_ && !chooserAnswered_ &&
            NameFieldWithTheKeyboard(ShownChooser())) {
          Key(XK_Return);
          ++returnsSent_;
        }
        if (GtkWindow* box = ShownQuestion(); box && gtk_window_is_active(box)) {
          ReadTheQuestion(box);
          if (answer_ == Answer::kReturn) {
            Key(XK_Return);
          } else if (GtkWidget* yes =
                         gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES)) {
            kova::test::ClickMiddleOf(display_, yes);
          }
          stage_ = Stage::kDone;
        }
        break;
      case Stage::kDone:
        break;
    }
  }

  // Notes the chooser's answer as it comes.
  void Watch(GtkWindow* chooser) {
    watched_ = chooser;
    g_object_add_weak_pointer(G_OBJECT(watched_), reinterpret_cast<gpointer*>(&watched_));
    g_signal_connect(watched_, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer self) {
                       static_cast<DjAtTheRecordingDialogs*>(self)->chooserAnswered_ = true;
                     }),
                     this);
  }

  void ReadTheQuestion(GtkWindow* box) {
    asked = true;
    gchar* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    question = text ? text : "";
    g_free(text);
    const gchar* title = gtk_window_get_title(box);
    questionTitle = title ? title : "";
    GtkWidget* no = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
    noIsTheDefault = no != nullptr && gtk_window_get_default_widget(box) == no;
  }

  // A test that found no dialog where it expected one must still end: what is open closes as
  // a cancel would, never as a Yes.
  void GiveUp() {
    gaveUp_ = true;
    found_ = "gave up at step " + std::to_string(static_cast<int>(stage_)) + " (Returns sent " +
             std::to_string(returnsSent_) + ", taken " + std::to_string(returnsSeen_) +
             "): " + Describe();
    if (GtkWindow* box = ShownQuestion()) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
    if (GtkWindow* chooser = ShownChooser()) {
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    }
  }

  const std::string typed_;
  const Answer answer_;
  Display* display_;
  const std::chrono::steady_clock::time_point giveUpAt_;
  Stage stage_ = Stage::kChooser;
  bool gaveUp_ = false;
  std::string found_;
  guint snooper_ = 0;
  GtkWindow* watched_ = nullptr;
  int returnsSent_ = 0;
  int returnsSeen_ = 0;
  bool chooserAnswered_ = false;
  wxTimer steps_;
};

class RecordingReplaceScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // A library with a song, as a DJ's earlier run left it: this start asks for no songs.
    const std::string song = dir_.file("Earlier song.wav");
    ASSERT_TRUE(kova::test::WriteWav(song, kova::test::MakeSine(440.0, 2.0, 0.3)));
    ASSERT_NE(kova::test::EarlierRunWithATrack(song, "recording", -1), wxDefaultPosition);

    ASSERT_TRUE(StartTheProgram());
    devices_ = kova::platform::SystemTestAudioDevices();
    ASSERT_NE(devices_, nullptr);
    rec_ = dynamic_cast<CQZButton*>(GetActionControl(GetActionIndex("recording"), -1));
    ASSERT_NE(rec_, nullptr);
    ASSERT_TRUE(rec_->IsShownOnScreen());
  }

  // A real click in the middle of the skin's Rec button, with the DJ's hands at the dialogs it
  // brings up; returns once they have begun and every dialog has gone again.
  void ClickRec(const DjAtTheRecordingDialogs& dj) {
    const wxSize size = rec_->GetClientSize();
    kova::test::RealClick(rec_, size.x / 2, size.y / 2);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return dj.typing(); }, kPatienceMs))
        << "no chooser came for the name; Rec is " << rec_->GetSwitched() << "; "
        << DjAtTheRecordingDialogs::Describe();
    kova::test::PumpUntil([] { return !ShownChooser() && !ShownQuestion(); }, kPatienceMs);
  }

  bool Recording() const {
    return audioOutput && audioOutput->GetRecorder() && audioOutput->GetRecorder()->IsRecording();
  }

  // Runs the audio for `periods` periods and waits until the recorder's writer has taken what
  // they queued.
  void RunAudio(int periods) {
    CQZRecorder* recorder = audioOutput ? audioOutput->GetRecorder() : nullptr;
    ASSERT_NE(recorder, nullptr);
    for (int done = 0; done < periods; done += 20) {
      devices_->Pump(std::min(20, periods - done));
      ASSERT_TRUE(
          kova::test::PumpUntil([&] { return recorder->GetQueuedBytes() == 0; }, kPatienceMs));
    }
  }

  kova::test::TempDir dir_;
  kova::platform::TestAudioDevices* devices_ = nullptr;
  CQZButton* rec_ = nullptr;
};

TEST_F(RecordingReplaceScreen, TypingAnEarlierRecordingsNameAsksFirstAndOnlyYesReplacesIt) {
  // The chooser opens in the home folder, where the earlier recording lies.
  const std::string earlier = env_.home() + "/mymix.aif";
  const std::string earlierBytes = "the earlier recording, thirty seconds of a set";
  std::ofstream(earlier, std::ios::binary) << earlierBytes;

  // Return at the question: its default keeps the file.
  {
    DjAtTheRecordingDialogs dj("mymix", DjAtTheRecordingDialogs::Answer::kReturn);
    ASSERT_NO_FATAL_FAILURE(ClickRec(dj));
    EXPECT_EQ(dj.nameAtReturn, "mymix");
    ASSERT_TRUE(dj.asked) << "no question came after the chooser; mymix.aif now holds "
                          << FileBytes(earlier).size() << " bytes; " << dj.found();
    EXPECT_NE(dj.question.find("mymix.aif"), std::string::npos) << dj.question;
    EXPECT_EQ(dj.questionTitle, GetTextByName("txt_saverec_title").utf8_string())
        << "the question stands as the recording's own";
    EXPECT_TRUE(dj.noIsTheDefault) << "Return must not replace the file";
    EXPECT_TRUE(dj.done());
  }
  EXPECT_EQ(rec_->GetSwitched(), 0) << "Rec stays off";
  EXPECT_FALSE(Recording());
  devices_->Pump(50);
  EXPECT_EQ(FileBytes(earlier), earlierBytes) << "the earlier recording is kept";

  // A click on Yes: the new recording takes the file's place and grows as the audio runs.
  {
    DjAtTheRecordingDialogs dj("mymix", DjAtTheRecordingDialogs::Answer::kClickYes);
    ASSERT_NO_FATAL_FAILURE(ClickRec(dj));
    ASSERT_TRUE(dj.asked) << dj.found();
    EXPECT_TRUE(dj.done());
    EXPECT_FALSE(dj.gaveUp());
  }
  ASSERT_TRUE(kova::test::PumpUntil([&] { return Recording(); }, kPatienceMs))
      << "Yes starts the recording";
  EXPECT_EQ(rec_->GetSwitched(), 1) << "Rec is lit";
  RunAudio(100);
  const std::string recorded = FileBytes(earlier);
  EXPECT_NE(recorded.substr(0, earlierBytes.size()), earlierBytes)
      << "the new recording took the earlier one's place";
  RunAudio(100);
  EXPECT_GT(FileBytes(earlier).size(), recorded.size()) << "the recording runs into mymix.aif";

  // A second click stops it: an AIFF file stays.
  const wxSize size = rec_->GetClientSize();
  kova::test::RealClick(rec_, size.x / 2, size.y / 2);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return !Recording(); }, kPatienceMs));
  EXPECT_EQ(FileBytes(earlier).compare(0, 4, "FORM"), 0);
}

}  // namespace
