#pragma once
// A fresh user and a fresh installation for one application test: a home folder without
// any data, an application folder with the shipped English language as the default and the
// default skin the build draws, the
// process's HOME pointing at the first and the application path at the second. Everything
// goes back when the object goes away.
#include <wx/string.h>

class wxWindow;

#include <string>
#include <vector>

#include "fixtures/ScopedEnv.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "platform/AudioDevicesTest.h"
#include "platform/UiHooks.h"

namespace kova::test {

class AppTestEnvironment {
 public:
  AppTestEnvironment();
  ~AppTestEnvironment();
  AppTestEnvironment(const AppTestEnvironment&) = delete;
  AppTestEnvironment& operator=(const AppTestEnvironment&) = delete;

  const std::string& home() const { return home_; }
  const std::string& appDir() const { return appDir_; }
  // home()/Documents/KOVA-SOR/ + name.
  std::string dataFile(const std::string& name) const;
  // The shipped English language file of the source tree.
  static std::string EnglishLanguageFile();

 private:
  TempDir root_;
  std::string home_;
  std::string appDir_;
  ScopedEnv homeVariable_;
  ScopedEnv configHomeVariable_;
};

// What an application start in a test needs first: the found skins
// of an earlier start forgotten, and one test audio device installed as the system's. Answers
// the installed device list (the system owns it); `device` gets the device's id.
kova::platform::TestAudioDevices* PrepareApplicationStart(
    kova::platform::AudioDeviceId* device = nullptr);

// Starts the program as main does, with its own wiring (after PrepareApplicationStart), and
// waits until its main window shows. False when the start or the window did not come.
bool StartProgramUntilItsWindowShows();

// Closes a started application's window (answering yes to the exit question through hooks),
// lets the toolkit finish, forgets the found skins, and lets go of what the program keeps for
// its process's life (the MIDI device tables, the sample dialog's last folder).
void CloseStartedApplication(kova::test::ScriptedUiHooks& hooks);

// Pumps until the started program's main window has kept one place for a while: it takes its
// place a moment after it is first shown, and a real pointer aims at where it stays.
void WaitUntilTheMainWindowStaysPut();

// Files dropped on the started program's drop zone of deck (0 A, 1 B), as the toolkit delivers
// a drop of them. False when the deck has no drop zone that takes files.
bool DropFilesOnDeck(int deck, const std::vector<std::string>& paths);
// Waits (bounded, never a measure of speed) until the deck's disk thread has answered a load
// request; the deck's event word then, 0 when no answer came. The word is left for the
// display tick.
int WaitForDeckLoadAnswer(int deck);

// With KOVA_CAPTURE_DIR set, what the display server shows of window is saved there as
// name.png, for a person to look at; nothing otherwise.
void CaptureWindowWhenAsked(wxWindow* window, const char* name);
// The same for the display server's whole screen, the program's other windows and the window
// manager's frames included.
void CaptureScreenWhenAsked(const char* name);

// Every file below folder with its bytes (folders themselves left out), for "nothing changed" comparisons.
std::string SnapshotFolder(const std::string& folder);

}  // namespace kova::test
