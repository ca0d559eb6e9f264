#pragma once
// The seam through which the controller layer reaches what lies above it (the main window,
// the learned shortcut map, the command table, the engine values, and the list views,
// players and mixer handlers that the built-in drivers drive). Every call has a do-nothing
// default; the application fills it.
//
// Threads: PostMidiProcessRequest is called on the MIDI reader thread and must be safe
// there (it only posts an event); every other call comes from the main thread.
#include <cstddef>
#include <string>
#include <vector>

namespace kova::controllers {

class ControllerHooks {
 public:
  virtual ~ControllerHooks() = default;

  // Asks the main thread for one MIDI processing turn (the main window's menu command 64,
  // which runs MIDIProcessRequestCallback). false when nothing could be posted (no window).
  virtual bool PostMidiProcessRequest() { return false; }
  // Whether the main window exists (built-in drivers are looked for only then).
  virtual bool MainWindowExists() { return false; }

  // A queued message that no controller slot took: the learned MIDI shortcut map.
  virtual void LearnedMidi(int status, int channel, int data1, int data2, int time) {}
  // A script's "call": the command name (UTF-8) and the arguments after it, argCount of
  // them; args holds the first three as integers, -1 where one could not be converted.
  virtual void CallCommand(const char* name, int argCount, const int* args) {}
  // A script's "getValue": fills value, dvalue or text (textSize bytes) and answers the
  // type: 0 none, 1 integer, 2 double, 3 UTF-8 text.
  virtual int GetEngineValue(const char* name, int deck, int& value, double& dvalue, char* text,
                             size_t textSize) {
    return 0;
  }
  // The skin script's "getGroupId" and "getControlId": -1 when there is none.
  virtual int GetEngineGroupId(const char* name, int deck) { return -1; }
  virtual int GetEngineControlId(const char* name, int deck) { return -1; }

  // The folders searched for controller scripts, in order (the user's Controllers folder,
  // then the application's resources).
  virtual std::vector<std::string> ControllerScriptFolders() { return {}; }

  // ---- What the built-in controller drivers ask of the application ----
  // Clears the deck player's jog-bend block (deck 0 or 1), before a jog reaches the deck.
  virtual void ClearJogBendBlock(int deck) {}
  // Loads the line under the main playlist's cursor onto the deck (FDeck_LoadFromCursor
  // with value -1 and tag -1).
  virtual void LoadFromCursor(int deck) {}
  // The browser: expands the node at its cursor; moves its cursor one line (down 1, up 0).
  virtual void ExpandBrowserNodeAtCursor() {}
  virtual void MoveBrowserCursor(int down) {}
  // Moves the main playlist's cursor by step lines, not above the first line.
  virtual void MovePlaylistCursor(int step) {}
  // The focus borders: on the browser in browser mode (1), on the playlist in list mode (0).
  virtual void SetListBrowserBorders(int browserMode) {}
  // The headphones' split mode and cue mix (FSetPhonesSplitPGMAndPflMixPos).
  virtual void SetPhonesSplitPGMAndPflMixPos(int split, int tag, int pflPosition) {}
};

// The hooks in use: the installed ones, else the do-nothing defaults.
ControllerHooks& GetControllerHooks();
// Installs hooks (not owned); null returns to the defaults. Answers the previous ones.
ControllerHooks* SetControllerHooks(ControllerHooks* hooks);

}  // namespace kova::controllers
