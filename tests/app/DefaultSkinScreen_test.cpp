// The default skin as a DJ meets it: the program started the way `main` starts it, on a display
// of each size the skin is drawn for, with a track on each deck. Checked from the running
// controls: every control a DJ can see does something, and every read-out, caption and label
// fits its box at a readable size.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DefaultSkinLayout.h"
#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/WxToolkit.h"
#include "fixtures/XmlAttribute.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZDropDownList.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/AudioDevicesTest.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

// Rectangles in failure messages as x,y width x height.
void PrintTo(const wxRect& r, std::ostream* out) {
  *out << r.x << "," << r.y << " " << r.width << " x " << r.height;
}

namespace {

using kova::test::XmlAttribute;

using kova::defaultskin::SkinSize;
using kova::platform::DisplayMode;
using kova::test::Control;

std::string NameOf(const QZCustomControl* control) {
  return std::string(GetActionName(control->GetActionId())) +
         (control->GetDeck() >= 0 ? (control->GetDeck() == 1 ? " (deck B)" : " (deck A)") : "");
}

// The controls of the main window a DJ can see (the confirmation dialog's buttons answer the
// dialog, not a handler).
std::vector<QZCustomControl*> ShownControls() {
  std::vector<QZCustomControl*> shown;
  for (int entry = 0; entry < kQZMaxControls; ++entry) {
    QZCustomControl* control = QZBaseWindow::Controls[entry];
    if (control && control->placedInCurrentSkin && control->IsShown() &&
        wxGetTopLevelParent(control) == MainFrame) {
      shown.push_back(control);
    }
  }
  return shown;
}


// How the skin file the program loaded draws a control's text: the font name, size index and
// weight, whether a button shows its label, and a slider's cap length.
struct SkinLook {
  std::string font;
  int size = 0;
  bool bold = false;
  bool showLabel = false;
  int cursorHeight = 0;
};
std::map<std::pair<std::string, int>, SkinLook> ReadSkinLooks(const std::string& file) {
  std::map<std::pair<std::string, int>, SkinLook> looks;
  xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) return looks;
  for (xmlNodePtr w = xmlDocGetRootElement(doc)->children; w; w = w->next) {
    if (w->type != XML_ELEMENT_NODE || XmlAttribute(w, "action") != "main") continue;
    // The window's controls, those on the pages of its page groups too.
    std::vector<xmlNodePtr> elements;
    for (xmlNodePtr c = w->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      elements.push_back(c);
      if (std::string(reinterpret_cast<const char*>(c->name)) != "group") continue;
      for (xmlNodePtr inner = c->children; inner; inner = inner->next) {
        if (inner->type == XML_ELEMENT_NODE) elements.push_back(inner);
      }
    }
    for (xmlNodePtr c : elements) {
      SkinLook look;
      look.font = XmlAttribute(c, "fontname");
      look.size = std::atoi(XmlAttribute(c, "fontsize").c_str());
      look.bold = XmlAttribute(c, "fontstyle") == "bold";
      look.showLabel = XmlAttribute(c, "showlabel") == "yes";
      look.cursorHeight = std::atoi(XmlAttribute(c, "cursorheight").c_str());
      const std::string deck = XmlAttribute(c, "deck");
      looks[{XmlAttribute(c, "action"), deck.empty() ? -1 : std::atoi(deck.c_str())}] = look;
    }
  }
  xmlFreeDoc(doc);
  return looks;
}
int FontPixels(const SkinLook& look) {
  return getActualFontSizeInPoints(look.font.c_str(), look.size);
}
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The program started the way `main` starts it, on a display of one of the skin's sizes, in a
// fresh user and installation of its own. Main thread of the test.
class ProgramOnASize {
 public:
  explicit ProgramOnASize(const SkinSize& size)
      : size(size), display_(DisplayMode{size.width, size.height, 24, 60}) {}
  ~ProgramOnASize() { Close(); }
  ProgramOnASize(const ProgramOnASize&) = delete;
  ProgramOnASize& operator=(const ProgramOnASize&) = delete;

  // Starts the program (again after a close, in the same installation); false when the start
  // failed or showed no main window.
  bool Start() {
    devices = kova::test::PrepareApplicationStart();
    return RunApplicationStart() && MainFrame;
  }
  // Closes it as a user does (yes to its exit question); nothing when it does not run.
  void Close() {
    if (MainFrame) kova::test::CloseStartedApplication(hooks);
  }

  const SkinSize size;
  kova::test::InstallationRig env;
  kova::test::ScriptedUiHooks hooks;
  kova::platform::TestAudioDevices* devices = nullptr;

 private:
  kova::platform::FakeDisplays display_;
};

// Started applications show full-size windows: the suite takes the display alone. A start costs
// more than most cases: the cases that only read what the program shows (or put back what they
// change, and check that they did) share one program of their size, started by the first of
// them; a case that changes the program takes it, or starts one of its own, and it is closed
// with that case, as it is after a case that failed. Each size is a suite of its own, so that its
// cases run one after another and the sizes run beside each other.
class DefaultSkinScreen : public testing::TestWithParam<SkinSize> {
 protected:
  void SetUp() override { KOVA_REQUIRE_DISPLAY(); }
  void TearDown() override {
    if (!handOn_ || HasFailure()) program_.reset();
  }
  static void TearDownTestSuite() { program_.reset(); }

  // The program of the case's size as it started, shared with the other cases that leave it so.
  void UseTheSharedProgram() {
    handOn_ = true;
    if (program_ && program_->size.width == GetParam().width &&
        program_->size.height == GetParam().height && MainFrame) {
      return;
    }
    StartTheProgram();
  }
  // The shared program, left to this case alone: it goes with the case.
  void TakeTheSharedProgram() {
    UseTheSharedProgram();
    handOn_ = false;
  }
  // A program of the case's own, in an installation of its own; it goes with the case.
  void StartAProgramOfItsOwn() {
    handOn_ = false;
    StartTheProgram();
  }
  ProgramOnASize& Program() const { return *program_; }
  kova::test::InstallationRig& env() const { return program_->env; }

  // One test process runs one program at a time: one still running is closed first.
  void StartTheProgram() {
    program_.reset();
    program_ = std::make_unique<ProgramOnASize>(GetParam());
    ASSERT_TRUE(program_->Start());
    kova::test::Pump(20);
    ASSERT_EQ(currentSkinWidth, GetParam().width);
    ASSERT_EQ(currentSkinHeight, GetParam().height);
  }

  // A track dropped on the deck's drop zone, as the toolkit delivers it, and its loading
  // waited for (bounded; the test then fails on what it finds).
  void LoadTrack(int deck, const std::string& name) {
    const std::string path = dir_.file(name);
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(440.0 + deck * 110, 95.0)));
    ASSERT_TRUE(kova::test::DropFilesOnDeck(deck, {path}));
    ASSERT_TRUE(kova::test::WaitForDeckLoadAnswer(deck) & kDeckEventLoaded) << path;
  }
  std::map<std::pair<std::string, int>, SkinLook> Looks() const {
    return ReadSkinLooks(env().appDir() + "/Resources/" +
                         kova::defaultskin::BaseName(GetParam()) + ".xml");
  }

  // With KOVA_CAPTURE_DIR set, both decks play for a moment and the display server's whole
  // screen is saved there as a PNG picture named after the size, for a person to look at (run
  // the case on a virtual display of the skin's size). Without a window manager the
  // toolkit's full screen leaves the window a menu bar's height low: it goes to the screen's
  // corner first, where a window manager puts a full-screen window.
  void CaptureWhenAsked() {
    const char* folder = std::getenv("KOVA_CAPTURE_DIR");
    const char* display = std::getenv("DISPLAY");
    kova::platform::TestAudioDevices* devices = Program().devices;
    if (!folder || !display || !devices) return;
    // The video window has taken its first place.
    kova::test::PumpUntil([] { return cfg_video_screen_set.load() == -1; }, 20000);
    for (int deck = 0; deck < 2; ++deck) decks[deck]->PlayPause(1);
    for (int i = 0; i < 40; ++i) {
      devices->Pump(4);
      kova::test::Pump(10);
    }
    for (int deck = 0; deck < 2; ++deck) Afis_TIME(deck);
    if (MainFrame->IsFullScreen()) {
      // The video window keeps its place over the library.
      const wxPoint shift = -MainFrame->GetPosition();
      MainFrame->Move(0, 0);
      if (videoGLFrame) videoGLFrame->Move(videoGLFrame->GetPosition() + shift);
    }
    // The pointer rests on the logo, where no hint comes up over a control.
    kova::test::RealMove(MainFrame, 2, 2);
    kova::test::WaitForTheNextFrame(MainFrame);
    const wxSize screen = wxGetDisplaySize();
    const std::string command =
        "ffmpeg -loglevel error -y -f x11grab -video_size " + std::to_string(screen.x) + "x" +
        std::to_string(screen.y) + " -i '" + display + "' -frames:v 1 '" + folder +
        "/default_skin_" + kova::defaultskin::BaseName(GetParam()) + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // Then four pictures 40 ms apart while both decks go on playing, to see the wheels, the
    // read-outs and the meters move from one to the next.
    const std::string sequence =
        "ffmpeg -loglevel error -y -f x11grab -framerate 25 -video_size " +
        std::to_string(screen.x) + "x" + std::to_string(screen.y) + " -i '" + display +
        "' -frames:v 4 '" + folder + "/default_skin_" + kova::defaultskin::BaseName(GetParam()) +
        "_40ms_%d.png' &";
    EXPECT_EQ(std::system(sequence.c_str()), 0) << sequence;
    for (int i = 0; i < 100; ++i) {
      devices->Pump(4);
      kova::test::Pump(10);
    }
    // A skin that shows one view at a time: each other view too, brought up by its button.
    for (int view = 1; view < kova::defaultskin::kViewCount; ++view) {
      const int index = GetExtraControlIndex(kova::defaultskin::kViewButtons[view]);
      if (index < 0) break;
      QZCustomControl* button = QZBaseWindow::extraControls[index];
      kova::test::WaitForTheNextFrame(button);
      kova::test::RealClick(button, button->GetClientSize().x / 2, button->GetClientSize().y / 2);
      kova::test::RealMove(MainFrame, 2, 2);
      kova::test::WaitForTheNextFrame(MainFrame);
      const std::string viewCommand =
          "ffmpeg -loglevel error -y -f x11grab -video_size " + std::to_string(screen.x) + "x" +
          std::to_string(screen.y) + " -i '" + display + "' -frames:v 1 '" + folder +
          "/default_skin_" + kova::defaultskin::BaseName(GetParam()) + "_" +
          kova::defaultskin::kViewButtons[view] + ".png'";
      EXPECT_EQ(std::system(viewCommand.c_str()), 0) << viewCommand;
    }
  }

  kova::test::TempDir dir_;

 private:
  // The one program the process runs, kept from one case to the next while handOn_ allows.
  static inline std::unique_ptr<ProgramOnASize> program_;
  bool handOn_ = false;
};

TEST_P(DefaultSkinScreen, EveryButtonSliderAndListADjSeesHasAHandler) {
  ASSERT_NO_FATAL_FAILURE(UseTheSharedProgram());
  int buttons = 0, sliders = 0, lists = 0;
  for (QZCustomControl* control : ShownControls()) {
    SCOPED_TRACE(NameOf(control));
    if (auto* button = dynamic_cast<CQZButton*>(control)) {
      ++buttons;
      EXPECT_TRUE(button->OnLeftClick || button->OnLeftUnClick || button->OnRightClick ||
                  button->OnRightUnClick || button->OnDoubleClick)
          << "a button that does nothing when pressed";
    } else if (auto* slider = dynamic_cast<CQZSlider*>(control)) {
      ++sliders;
      EXPECT_TRUE(slider->OnChange || slider->OnChangeFired || slider->OnLeftUnClick)
          << "a slider or knob that does nothing when moved";
    } else if (auto* list = dynamic_cast<CQZDropDownList*>(control)) {
      ++lists;
      EXPECT_TRUE(list->OnSelect) << "a list whose choice does nothing";
    }
  }
  // The skin's working surface is there: transport, loops, cue points, mixer, library.
  EXPECT_GT(buttons, 200);
  EXPECT_GT(sliders, 60);
  EXPECT_GE(lists, 2 * 6 + 1);
}

TEST_P(DefaultSkinScreen, EveryListViewADjSeesShowsAList) {
  ASSERT_NO_FATAL_FAILURE(UseTheSharedProgram());
  // The browser gives the main view its list while it starts; a view given none would stay
  // an empty black box whatever the DJ does.
  int views = 0;
  for (QZCustomControl* control : ShownControls()) {
    auto* view = dynamic_cast<CQZPlaylist*>(control);
    if (!view) continue;
    ++views;
    EXPECT_NE(view->GetCurrentList(), nullptr) << NameOf(control) << " never shows a list";
  }
  EXPECT_GE(views, 1) << "the track list";
}

TEST_P(DefaultSkinScreen, FadersHaveRoomToMoveAndTheLibraryShowsItsRows) {
  ASSERT_NO_FATAL_FAILURE(UseTheSharedProgram());
  const auto looks = Looks();
  for (int deck = 0; deck < 2; ++deck) {
    SCOPED_TRACE(deck);
    auto* pitch = Control<CQZSlider>("deck_pitch", deck);
    auto* volume = Control<CQZSlider>("deck_volume", deck);
    ASSERT_NE(pitch, nullptr);
    ASSERT_NE(volume, nullptr);
    EXPECT_GE(pitch->GetSize().y - looks.at({"deck_pitch", deck}).cursorHeight, 100)
        << "pitch fader travel";
    EXPECT_GE(volume->GetSize().y - looks.at({"deck_volume", deck}).cursorHeight, 80)
        << "channel fader travel";
  }
  auto* list = Control<CQZPlaylist>("playlist", -1);
  ASSERT_NE(list, nullptr);
  // Rows between the header and the horizontal scroll bar.
  const int rows = (list->GetSize().y - 1 - list->GetBarSize() - list->GetRowsTop() + 1) /
                   list->GetRowHeight();
  EXPECT_GE(rows, GetParam().height >= 900 ? 12 : 10);
}

TEST_P(DefaultSkinScreen, TheMenuBarAboveTheSkinTakesTheSkinsColours) {
  ASSERT_NO_FATAL_FAILURE(UseTheSharedProgram());
  ASSERT_NE(MainFrame->menuBar, nullptr);
  wxImage picture;
  ASSERT_TRUE(picture.LoadFile(wxString::FromUTF8(env().appDir() + "/Resources/" +
                                                  kova::defaultskin::BaseName(GetParam()) +
                                                  ".png"),
                               wxBITMAP_TYPE_PNG));
  const wxColour corner(picture.GetRed(0, 0), picture.GetGreen(0, 0), picture.GetBlue(0, 0));
  EXPECT_EQ(MainFrame->menuBar->GetBackgroundColour(), corner);
  // A dark skin gets light text on its dark bar.
  const wxColour text = MainFrame->menuBar->GetForegroundColour();
  EXPECT_GT(text.Red() + text.Green() + text.Blue(), 3 * 160);
  EXPECT_LT(corner.Red() + corner.Green() + corner.Blue(), 3 * 64);
}

// The button that brings up a page of the library's side (1 and 2 the decks' effects, 3 the
// microphone's, 4 the master's, 5 the samples); the track list (0) is the page of none, shown
// when the button of the page shown is pressed again.
CQZButton* PageButton(int page) {
  switch (page) {
    case 1: return Control<CQZButton>("fx_sel", 0);
    case 2: return Control<CQZButton>("fx_sel", 1);
    case 3: return Control<CQZButton>("fx_mic_sel", -1);
    case 4: return Control<CQZButton>("fx_master_sel", -1);
    case 5: return Control<CQZButton>("fx_samples_sel", -1);
    default: return nullptr;
  }
}

void PressAndRelease(CQZButton* button) {
  button->EmulateAction(kQZInputPress, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', -1);
  button->EmulateAction(kQZInputRelease, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', -1);
}

TEST_P(DefaultSkinScreen, TheSamplesPageShowsEveryStripWhole) {
  ASSERT_NO_FATAL_FAILURE(UseTheSharedProgram());
  auto* samples = Control<CQZButton>("fx_samples_sel", -1);
  ASSERT_NE(samples, nullptr);
  ASSERT_NE(QZBaseWindow::Groups[0], nullptr);
  // The page shown before comes back for the cases after this one: by its own button, or the
  // track list by the samples button pressed again.
  const int pageBefore = QZBaseWindow::Groups[0]->currentPage;
  CQZButton* back = pageBefore == 0 ? samples : PageButton(pageBefore);
  ASSERT_NE(back, nullptr) << "page " << pageBefore;
  const std::vector<QZCustomControl*> onScreenBefore = kova::test::ShownSkinControls();
  PressAndRelease(samples);
  kova::test::WaitForTheNextFrame(MainFrame);
  ASSERT_EQ(QZBaseWindow::Groups[0]->currentPage, 5);
  ASSERT_EQ(CSamplerGui::TotalSamplers, CSamplerGui::kMaxStrips);
  for (CSamplerGui* strip : CSamplerGui::Samplers) {
    ASSERT_NE(strip, nullptr);
    SCOPED_TRACE(strip->GetSlot() + 1);
    std::vector<wxWindow*> parts = {strip->BeatsList()};
    for (auto kind : {CSamplerGui::kPlay, CSamplerGui::kLoop, CSamplerGui::kLoad,
                      CSamplerGui::kSync, CSamplerGui::kClear}) {
      parts.push_back(strip->Button(kind));
    }
    for (auto kind : {CSamplerGui::kPositionBar, CSamplerGui::kVolume, CSamplerGui::kPitch}) {
      parts.push_back(strip->Slider(kind));
    }
    for (auto kind : {CSamplerGui::kName, CSamplerGui::kVolumeReadOut,
                      CSamplerGui::kPitchReadOut, CSamplerGui::kTempoReadOut}) {
      parts.push_back(strip->Text(kind));
    }
    for (wxWindow* part : parts) {
      ASSERT_NE(part, nullptr);
      EXPECT_TRUE(kova::test::WhollyInside(part, MainFrame)) << part->GetRect().x << ","
                                                             << part->GetRect().y;
    }
  }

  PressAndRelease(back);
  kova::test::WaitForTheNextFrame(MainFrame);
  EXPECT_EQ(QZBaseWindow::Groups[0]->currentPage, pageBefore);
  for (int page = 1; page <= 5; ++page) {
    EXPECT_EQ(PageButton(page)->GetSwitched(), page == pageBefore ? 1 : 0) << page;
  }
  EXPECT_TRUE(kova::test::ShownSkinControls() == onScreenBefore)
      << "the controls on the screen before are there again, and only they";
}

// The texts each read-out can show at its widest: times up to 99:59.99 (either box shows either
// time when the settings swap them), tempo up to 999.99, the widest pitch, both clock forms and
// both controller states.
std::map<std::string, std::vector<wxString>> WidestReadOuts() {
  const wxString elapsed = GetTextByName("txt_time_elapsed") + "  99:59.99";
  const wxString left = "-" + GetTextByName("txt_time_left") + "  99:59.99";
  return {{"deck_elapsed", {elapsed, left}},
          {"deck_remained", {elapsed, left}},
          {"deck_bpm", {"BPM  999.99", "BPM  188.88"}},
          {"deck_pitch_tempo", {"PITCH -50.00", "PITCH  50.00"}},
          {"time", {"00:00AM", "00:00PM", "12:59PM", "08:48AM"}},
          {"status_hercules_controller",
           {GetTextByName("txt_hercules_controller_connected"),
            GetTextByName("txt_hercules_controller_disconnected")}}};
}

TEST_P(DefaultSkinScreen, WithATrackOnEachDeckEveryTextFitsItsBoxAtAReadableSize) {
  ASSERT_NO_FATAL_FAILURE(TakeTheSharedProgram());
  LoadTrack(0, "Deck A tone.wav");
  LoadTrack(1, "Deck B tone.wav");
  for (int deck = 0; deck < 2; ++deck) Afis_TIME(deck);
  kova::test::WaitForTheNextFrame(MainFrame);
  ASSERT_NE(Control<CQZStaticText>("deck_elapsed", 0), nullptr);
  EXPECT_TRUE(Control<CQZStaticText>("deck_elapsed", 0)->GetCaption().StartsWith(
      GetTextByName("txt_time_elapsed")));

  const auto looks = Looks();
  wxMemoryDC dc;
  int texts = 0, buttons = 0;
  for (QZCustomControl* control : ShownControls()) {
    if (control->GetActionId() <= 0) continue;  // the library's own parts
    const std::string action = GetActionName(control->GetActionId());
    SCOPED_TRACE(NameOf(control));
    const auto look = looks.find({action, control->GetDeck()});
    if (auto* text = dynamic_cast<CQZStaticText*>(control)) {
      if (action == "reserved_action_311" || action == "textarea_template") continue;
      if (look == looks.end()) {
        ADD_FAILURE() << "a text the skin does not place";
        continue;
      }
      ++texts;
      const int px = FontPixels(look->second);
      // Sizes a DJ reads at a glance.
      if (action == "deck_songname") {
        EXPECT_GE(px, 16) << "track title";
      }
      if (action == "deck_artistname" || action == "deck_titlename") {
        EXPECT_GE(px, 13);
      }
      if (action == "deck_elapsed" || action == "deck_remained") {
        EXPECT_GE(px, 16);
      }
      EXPECT_GE(px, EndsWith(action, "_val") ? 9 : 10);
      // The track's own names may run longer than any box (the title scrolls); every other
      // text shows whole.
      if (action == "deck_songname" || action == "deck_artistname" ||
          action == "deck_titlename") {
        continue;
      }
      EXPECT_LE(text->GetTextWidth(), text->GetSize().x) << "\"" << text->GetCaption() << "\"";
      const auto widest = WidestReadOuts();
      const auto forms = widest.find(action);
      if (forms == widest.end()) continue;
      const wxString shown = text->GetCaption();
      for (const wxString& form : forms->second) {
        text->SetCaption(form);
        EXPECT_LE(text->GetTextWidth(), text->GetSize().x) << "\"" << form << "\"";
      }
      text->SetCaption(shown);
    } else if (auto* button = dynamic_cast<CQZButton*>(control)) {
      if (action == "button_template") continue;
      if (look == looks.end()) {
        ADD_FAILURE() << "a button the skin does not place";
        continue;
      }
      if (!look->second.showLabel) continue;
      ++buttons;
      const int px = FontPixels(look->second);
      EXPECT_GE(px, 10) << "button caption";
      dc.SetFont(GetFontNameAndPointSize(look->second.font.c_str(), look->second.size, 0, false,
                                         look->second.bold));
      const wxString label = button->GetLabel();
      int width = 0;
      GetTextExtentGDIplusOnWin(&dc, nullptr, nullptr, label, &width, nullptr);
      // One line with the button's margin, or two lines (split at the first blank) when the
      // button is tall enough to hold them.
      const int blank = label.Find(' ');
      int first = 0, second = 0;
      if (blank != wxNOT_FOUND) {
        GetTextExtentGDIplusOnWin(&dc, nullptr, nullptr, label.Left(blank), &first, nullptr);
        GetTextExtentGDIplusOnWin(&dc, nullptr, nullptr, label.Mid(blank + 1), &second, nullptr);
      }
      const int w = button->GetSize().x, h = button->GetSize().y;
      const bool oneLine = width <= w - 6;
      const bool twoLines = blank != wxNOT_FOUND && h >= 2 * px + 2 && first <= w - 2 &&
                            second <= w - 2;
      EXPECT_TRUE(oneLine || twoLines)
          << "\"" << label << "\" is " << width << " px in a button " << w << " x " << h;
    }
  }
  EXPECT_GT(texts, 80);
  EXPECT_GT(buttons, 150);
  CaptureWhenAsked();
}

TEST_P(DefaultSkinScreen, AfterASkinChangeOnlyThePageShownHasItsButtonLit) {
  ASSERT_NO_FATAL_FAILURE(StartAProgramOfItsOwn());
  auto* samples = Control<CQZButton>("fx_samples_sel", -1);
  ASSERT_NE(samples, nullptr);
  ASSERT_NE(QZBaseWindow::Groups[0], nullptr);
  samples->EmulateAction(kQZInputPress, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', -1);
  samples->EmulateAction(kQZInputRelease, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', -1);
  ASSERT_EQ(QZBaseWindow::Groups[0]->currentPage, 5);
  ASSERT_EQ(samples->GetSwitched(), 1);

  reloadSkin(0, 0, 0);
  kova::test::WaitForTheNextFrame(MainFrame);
  const int page = QZBaseWindow::Groups[0]->currentPage;
  EXPECT_EQ(samples->GetSwitched(), page == 5 ? 1 : 0) << "page " << page;
  for (int deck = 0; deck < 2; ++deck) {
    EXPECT_EQ(Control<CQZButton>("fx_sel", deck)->GetSwitched(), page == deck + 1 ? 1 : 0);
  }
  EXPECT_EQ(Control<CQZButton>("fx_mic_sel", -1)->GetSwitched(), page == 3 ? 1 : 0);
  EXPECT_EQ(Control<CQZButton>("fx_master_sel", -1)->GetSwitched(), page == 4 ? 1 : 0);
}

// The video window's settings as the closed program stored them: x, y, width, height.
std::vector<int> StoredVideoPlace(const std::string& settingsFile) {
  std::ifstream in(settingsFile);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int> place;
  for (const char* key : {"VideoX", "VideoY", "VideoW", "VideoH"}) {
    const std::string marker = std::string("\"") + key + "\" value=\"";
    const size_t at = text.find(marker);
    place.push_back(at == std::string::npos ? -1 : std::atoi(text.c_str() + at + marker.size()));
  }
  return place;
}

// Each deck's area: the box around every deck control of that deck the skin shows (a page
// not shown covers nothing).
std::vector<wxRect> DeckAreas() {
  std::vector<wxRect> areas(2);
  for (QZCustomControl* control : ShownControls()) {
    if (!control->IsShownOnScreen()) continue;
    const std::string action = GetActionName(control->GetActionId());
    const int deck = control->GetDeck();
    const bool deckControl = action.rfind("deck_", 0) == 0 || action.rfind("sd_deck", 0) == 0;
    if (deck < 0 || deck > 1 || !deckControl) continue;
    areas[deck] = areas[deck].IsEmpty() ? control->GetScreenRect()
                                        : areas[deck].Union(control->GetScreenRect());
  }
  return areas;
}

TEST_P(DefaultSkinScreen, TheVideoWindowCoversNoDeckAndComesBackWhereItWasLeft) {
  ASSERT_NO_FATAL_FAILURE(StartAProgramOfItsOwn());
  const std::string settings = env().dataFile("Settings/preferences.xml");
  ASSERT_NE(videoGLFrame, nullptr);
  const wxRect first = kova::test::WaitForVideoWindowPlace();
  SCOPED_TRACE(testing::Message() << "video window " << testing::PrintToString(first));
  EXPECT_EQ(cfg_video_screen_set.load(), -1);
  const std::vector<wxRect> decks = DeckAreas();
  for (int deck = 0; deck < 2; ++deck) {
    ASSERT_FALSE(decks[deck].IsEmpty()) << deck;
    EXPECT_FALSE(first.Intersects(decks[deck]))
        << "deck " << deck << " lies at " << testing::PrintToString(decks[deck]);
  }
  EXPECT_GE(first.width, 200);
  EXPECT_GE(first.height, 150);
  // The window's contents follow its size: the picture and its control row lie inside it
  // whole, side by side.
  const wxRect client(wxPoint(0, 0), videoGLFrame->GetClientSize());
  std::vector<wxRect> row;
  for (wxWindow* child : videoGLFrame->GetChildren()) {
    SCOPED_TRACE(std::string(child->GetName().utf8_str()));
    EXPECT_TRUE(child->IsShown());
    EXPECT_GT(child->GetSize().x, 0);
    EXPECT_GT(child->GetSize().y, 0);
    EXPECT_TRUE(client.Contains(child->GetRect()))
        << testing::PrintToString(child->GetRect()) << " in " << testing::PrintToString(client);
    if (child != videoGLFrame->GetOutputCanvas()) row.push_back(child->GetRect());
  }
  ASSERT_EQ(row.size(), 3u);
  for (size_t i = 0; i < row.size(); ++i) {
    EXPECT_FALSE(row[i].Intersects(videoGLFrame->GetOutputCanvas()->GetRect())) << i;
    for (size_t j = i + 1; j < row.size(); ++j) EXPECT_FALSE(row[i].Intersects(row[j])) << i << j;
  }
  EXPECT_GE(videoGLFrame->GetFullScreenButton()->GetSize().x,
            videoGLFrame->GetFullScreenButton()->GetBestSize().x);
  EXPECT_GE(videoGLFrame->GetFaderLabel()->GetSize().x,
            videoGLFrame->GetFaderLabel()->GetBestSize().x);
  EXPECT_GE(videoGLFrame->GetFader()->GetSize().y, videoGLFrame->GetFader()->GetBestSize().y);

  // The place the program chose is not the DJ's: the close stores none, and a restart chooses
  // the same again.
  Program().Close();
  const std::vector<int> unstored{-1, -1, -1, -1};
  EXPECT_EQ(StoredVideoPlace(settings), unstored);
  ASSERT_TRUE(Program().Start());
  EXPECT_EQ(kova::test::WaitForVideoWindowPlace(), first) << "after a restart";
  // The DJ takes the window elsewhere (without a window manager the test moves it, as the DJ's
  // drag of its title bar would): the close stores that place, and a restart stores the same.
  const wxPoint moved(first.x > 200 ? first.x - 150 : first.x + 150, 40);
  videoGLFrame->Move(moved);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return videoGLFrame->GetPosition() == moved; }));
  Program().Close();
  const std::vector<int> stored = StoredVideoPlace(settings);
  EXPECT_EQ(stored, (std::vector<int>{moved.x, moved.y, first.width, first.height}));
  ASSERT_TRUE(Program().Start());
  EXPECT_EQ(kova::test::WaitForVideoWindowPlace(), wxRect(moved, first.GetSize()))
      << "after a restart";
  Program().Close();
  EXPECT_EQ(StoredVideoPlace(settings), stored) << "after a restart";

  // A place the user left the window at stays, the first start's place over deck A too.
  {
    std::ifstream in(settings);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [key, value] : std::vector<std::pair<std::string, int>>{
             {"VideoX", 16}, {"VideoY", 100}, {"VideoW", 420}, {"VideoH", 360}}) {
      const std::string marker = "\"" + key + "\" value=\"";
      const size_t at = text.find(marker);
      ASSERT_NE(at, std::string::npos) << key;
      const size_t end = text.find('"', at + marker.size());
      text.replace(at + marker.size(), end - at - marker.size(), std::to_string(value));
    }
    std::ofstream(settings, std::ios::trunc) << text;
  }
  ASSERT_TRUE(Program().Start());
  EXPECT_EQ(kova::test::WaitForVideoWindowPlace(), wxRect(16, 100, 420, 360)) << "a stored place";
  Program().Close();

  // A run closed before the window was placed leaves the stored place as it was: the window
  // still had the toolkit's default size then.
  ASSERT_TRUE(Program().Start());
  cfg_video_screen_set.store(-1);
  ASSERT_FALSE(VideoWindowPlacedThisRun());
  Program().Close();
  EXPECT_EQ(StoredVideoPlace(settings), (std::vector<int>{16, 100, 420, 360})) << "closed unplaced";
}

std::string SizeName(const testing::TestParamInfo<SkinSize>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// A suite for each size (see the fixture): every size the skin is drawn for has one.
static_assert(std::size(kova::defaultskin::kSizes) == 5, "a suite for each size");
INSTANTIATE_TEST_SUITE_P(Wide, DefaultSkinScreen, testing::Values(kova::defaultskin::kWide),
                         SizeName);
INSTANTIATE_TEST_SUITE_P(Laptop, DefaultSkinScreen, testing::Values(kova::defaultskin::kLaptop),
                         SizeName);
INSTANTIATE_TEST_SUITE_P(Small, DefaultSkinScreen, testing::Values(kova::defaultskin::kSmall),
                         SizeName);
INSTANTIATE_TEST_SUITE_P(Compact, DefaultSkinScreen, testing::Values(kova::defaultskin::kCompact),
                         SizeName);
INSTANTIATE_TEST_SUITE_P(Smallest, DefaultSkinScreen,
                         testing::Values(kova::defaultskin::kSmallest), SizeName);

}  // namespace
