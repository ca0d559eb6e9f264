#pragma once
// The seam through which the controller layer reaches what lies above it: the main window,
// the learned shortcut map, the command table, the engine values, the skin's ids, the
// script folders, the deck players and the deck and mixer handlers the built-in drivers
// drive. The application implements all of it in one place and installs it before the
// first MIDI message can arrive; tests install a complete double.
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
  virtual bool PostMidiProcessRequest() = 0;
  // Whether the main window exists (built-in drivers are looked for only then).
  virtual bool MainWindowExists() = 0;

  // A queued message that no controller slot took: the learned MIDI shortcut map.
  virtual void LearnedMidi(int status, int channel, int data1, int data2, int time) = 0;
  // A script's "call": the command name (UTF-8) and the arguments after it, argCount of
  // them; args holds the first three as integers, -1 where one could not be converted.
  virtual void CallCommand(const char* name, int argCount, const int* args) = 0;
  // A script's "getValue": fills value, dvalue or text (textSize bytes) and answers the
  // type: 0 none, 1 integer, 2 double, 3 UTF-8 text.
  virtual int GetEngineValue(const char* name, int deck, int& value, double& dvalue, char* text,
                             size_t textSize) = 0;
  // The skin script's "getGroupId" and "getControlId": -1 when there is none.
  virtual int GetEngineGroupId(const char* name, int deck) = 0;
  virtual int GetEngineControlId(const char* name, int deck) = 0;

  // The folders searched for controller scripts, in order (the user's Controllers folder,
  // then the application's resources).
  virtual std::vector<std::string> ControllerScriptFolders() = 0;

  // ---- What the built-in controller drivers ask of the application ----
  // Clears the deck player's jog-bend block (deck 0 or 1), before a jog reaches the deck.
  virtual void ClearJogBendBlock(int deck) = 0;
  // Loads the line under the main playlist's cursor onto the deck (FDeck_LoadFromCursor
  // with value -1 and tag -1).
  virtual void LoadFromCursor(int deck) = 0;
  // The headphones' split mode and cue mix (FSetPhonesSplitPGMAndPflMixPos).
  virtual void SetPhonesSplitPGMAndPflMixPos(int split, int tag, int pflPosition) = 0;
};

// The hooks in use. Using them before any are installed is a wiring fault: the process
// stops with a message naming this seam.
ControllerHooks& GetControllerHooks();
// Whether hooks are installed (the start-up check asks).
bool ControllerHooksInstalled();
// Installs hooks (not owned); null uninstalls them. Answers the previous ones.
ControllerHooks* SetControllerHooks(ControllerHooks* hooks);

}  // namespace kova::controllers
