/*
 * Builds a throwaway home and installation for an application test, then starts, drives,
 * photographs and closes the program inside it. An AppTestEnvironment must exist before the start,
 * because the program finds its language, skin and user data through the paths it sets.
 * StartProgramUntilItsWindowShows prepares the start itself and returns once the window has
 * settled; CloseStartedApplication clears process-wide state for the next start. The helpers in
 * between work through the program's own globals, such as MainFrame and decks.
 */
#include "AppTestEnvironment.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/Waits.h"
#include "gui/QZCustomControl.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "soundio/QZMidi.h"

namespace kova::test {

namespace {

// Kept outside the object because SetApplicationPathSource is given a plain function, which can
// carry no object with it. The process has one such path, so a second environment would replace
// the first one's.
wxString theTestAppDir;
wxString TestAppDir() { return theTestAppDir; }

}  // namespace

std::string AppTestEnvironment::EnglishLanguageFile() {
  return std::string(KOVA_SOURCE_DIR) + "/resources/languages/english.xml";
}

// Members are initialised in the header's order: root_ must stay before home_ and appDir_, and
// home_ before homeVariable_, which reads its text.
AppTestEnvironment::AppTestEnvironment()
    : home_(root_.path() + "/home"),
      appDir_(root_.path() + "/app"),
      homeVariable_("HOME", home_.c_str()),
      configHomeVariable_("XDG_CONFIG_HOME", nullptr) {
  std::filesystem::create_directories(home_);
  std::filesystem::create_directories(appDir_ + "/languages");
  std::filesystem::create_directories(appDir_ + "/Resources");
  std::filesystem::copy_file(EnglishLanguageFile(), appDir_ + "/languages/language.xml");
  // The default skin as the build draws it.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KOVA_BINARY_DIR) + "/Resources")) {
    const std::string name = entry.path().filename().string();
    // With position 0, rfind can match only at the very start, so "kova_sornet_a.png" is copied
    // and "old_kova_sornet_a.png" is not.
    if (name.rfind("kova_sornet_", 0) == 0) {
      std::filesystem::copy_file(entry.path(), appDir_ + "/Resources/" + name);
    }
  }
  // The plug-in probe lies next to the program, as the build puts it.
  std::filesystem::create_symlink(std::string(KOVA_BINARY_DIR) + "/kova-vst-probe",
                                  appDir_ + "/kova-vst-probe");

  theTestAppDir = wxString::FromUTF8(appDir_.c_str());
  SetApplicationPathSource(TestAppDir);
}

// The body runs before the members are destroyed, so the path source is gone before the temporary
// folder it leads to.
AppTestEnvironment::~AppTestEnvironment() {
  SetApplicationPathSource(nullptr);
}

std::string AppTestEnvironment::dataFile(const std::string& name) const {
  return home_ + "/Documents/KOVA-SOR/" + name;
}

std::string SnapshotFolder(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // With the error_code forms a missing folder does not throw: the walk ends at once and the
  // snapshot is empty.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory()) continue;
    const std::string relative = std::filesystem::relative(it->path(), folder).string();
    files[relative] = ReadFileBytes(it->path().string());
  }
  // The map is sorted by relative path, so the order in which the file system lists files does not
  // matter. A file a.txt holding "hi" becomes "a.txt\nhi\n--\n".
  std::string snapshot;
  for (const auto& [name, bytes] : files) snapshot += name + "\n" + bytes + "\n--\n";
  return snapshot;
}

kova::platform::TestAudioDevices* PrepareApplicationStart(kova::platform::AudioDeviceId* device) {
  ForgetFoundSkins();
  auto devices = std::make_unique<kova::platform::TestAudioDevices>();
  const kova::platform::AudioDeviceId id =
      devices->AddDevice(kova::platform::TestAudioDeviceConfig());
  if (device) *device = id;
  // Taken before the move, which leaves devices null.
  kova::platform::TestAudioDevices* installed = devices.get();
  kova::platform::ReplaceSystemAudioDevices(std::move(devices));
  return installed;
}

void CloseStartedApplication(kova::test::ScriptedUiHooks& hooks) {
  // The copy lets the wait look for this very window even if MainFrame changes during the close.
  // Find only compares the pointer, so the window may already be deleted.
  if (wxWindow* frame = MainFrame) {
    // Queued before Close, since the exit question comes up inside that call.
    hooks.QueueAnswer(wxYES);
    frame->Close(true);
    // The toolkit deletes a closed window when it next runs idle.
    PumpUntil([frame] { return wxTopLevelWindows.Find(frame) == nullptr; }, 30000);
  }
  TakeServerInput();
  ForgetFoundSkins();
  // What the program keeps for the life of its process goes with it: a test process starts
  // the program again, and the next start must find only its own MIDI devices, and its first
  // sample dialog must open in the samples folder.
  MIDI_uninit();
  FDeck_ZaravuzezFX_SamplesDefaultDirAlreadyUsed = 0;
}

void WaitUntilTheMainWindowStaysPut() {
  wxRect last;
  int unchanged = 0;
  // The first look normally differs from the empty rectangle, so 41 looks at one place are needed;
  // any move sets the count back to 0.
  PumpUntil([&] {
    const wxRect now = MainFrame->GetScreenRect();
    unchanged = now == last ? unchanged + 1 : 0;
    last = now;
    return unchanged >= 40;
  });
}

bool DropFilesOnDeck(int deck, const std::vector<std::string>& paths) {
  const int action = GetActionIndex("dz_deck");
  if (action == QZ_ACTION_NONE) return false;
  // The cast gives null for an empty slot as well as for a control of another type, and both end
  // in false below.
  auto* zone =
      dynamic_cast<QZCustomControl*>(QZBaseWindow::Controls[GetActionControlIndex(action, deck)]);
  CQZDropTarget* target = zone ? zone->GetQZDropTarget() : nullptr;
  if (!target || !target->fileCallback) return false;
  wxArrayString names;
  for (const std::string& path : paths) names.Add(wxString::FromUTF8(path.c_str()));
  // True means that the callback ran, not that the deck took the files.
  target->fileCallback(names, target->context, target->id);
  return true;
}

int WaitForDeckLoadAnswer(int deck) {
  constexpr int kAnswers = kDeckEventLoaded | kDeckEventLoadFailed | kDeckEventNotLoaded;
  int events = 0;
  PollUntil(
      [&] {
        // The deck is looked up again on each poll, so one that does not exist yet counts as no
        // events. The whole word is returned, so callers should test single bits.
        events = decks[deck] ? decks[deck]->eventWord.load() : 0;
        return (events & kAnswers) != 0;
      },
      std::chrono::seconds(60));
  return events;
}

void CaptureWindowWhenAsked(wxWindow* window, const char* name) {
  const char* folder = std::getenv("KOVA_CAPTURE_DIR");
  if (!folder || !window) return;
  WaitForTheNextFrame(window);
  // Cuts off what lies outside the display: a window 400 wide at x 1300 on a 1440 wide screen
  // gives a picture 140 wide.
  const wxRect shown = window->GetScreenRect().Intersect(wxRect(wxGetDisplaySize()));
  const wxImage shot = ScreenPixels(shown);
  shot.SaveFile(wxString::FromUTF8(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

void CaptureScreenWhenAsked(const char* name) {
  const char* folder = std::getenv("KOVA_CAPTURE_DIR");
  if (!folder || !MainFrame) return;
  WaitForTheNextFrame(MainFrame);
  const wxImage shot = ScreenPixels(wxRect(wxGetDisplaySize()));
  shot.SaveFile(wxString::FromUTF8(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

bool StartProgramUntilItsWindowShows() {
  PrepareApplicationStart();
  // The order matters: MainFrame is checked for null before the wait calls through it.
  if (!RunApplicationStart() || !MainFrame ||
      !PumpUntil([] { return MainFrame->IsShownOnScreen(); }, 60000)) {
    return false;
  }
  // Real input aims at where the window stays.
  WaitUntilTheMainWindowStaysPut();
  return true;
}

}  // namespace kova::test
