#pragma once
// The built-in controller drivers on the fake MIDI service: named inputs and outputs, the
// controls the drivers reach (each logs the input it receives), hooks that log what the
// drivers ask of the application, and one log that keeps the order of both.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ControllerTestRig.h"
#include "controllers/ControllerHooks.h"
#include "fixtures/MainListViews.h"
#include "fixtures/RecordingControllerHooks.h"
#include "platform/MidiSystem.h"

class wxFrame;
class CQZSlider;

namespace kova::test {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// One message injected and the log lines it must give.
struct Replay {
  Bytes in;
  Lines out;
};

// What the drivers did, in order. A control's input reads
// "<action>@<deck> <status hex> c<channel> n<number> v<value> s<source>" with " rel" for a
// relative movement; the hooks' lines are "learned <status hex> c.. n.. v..", "jogclear@<deck>",
// "load@<deck>" and "phones <split> <tag> <position>". After each injected message, what
// changed in the real playlist view and browser follows: "playlist line <main cursor>",
// "browser row <cursor row>", "browser rows <displayed rows>" and "borders browser|list".
Lines& DriverLog();

// The hooks log into DriverLog, with a main window.
class DriverHooks : public RecordingControllerHooks {
 public:
  DriverHooks() { window = true; }
  void LearnedMidi(int status, int channel, int data1, int data2, int time) override;
  void ClearJogBendBlock(int deck) override;
  void LoadFromCursor(int deck) override;
  void SetPhonesSplitPGMAndPflMixPos(int split, int tag, int pflPosition) override;
};

class DriverRig : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lists the ports, runs MIDI_init and initControllers, and clears the log and the output
  // logs (the start's lights are read with StartLights).
  void Start(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs = {});
  // Bytes as one packet of input 0, then the main thread's processing turn.
  void Inject(const Bytes& bytes, int input = 0);
  // Takes the log.
  Lines TakeLog();
  // Injects each row's message and checks the log it gives.
  void Play(const std::vector<Replay>& rows);
  // Everything sent to output 0 since the last take, one entry per message.
  std::vector<Bytes> TakeSent(int output = 0);
  // The slider of the action (deck -1 global).
  CQZSlider* SliderOf(const char* action, int deck);
  // A control that logs its input, in the control table at action and deck.
  void AddLoggingControl(int action, int deck);
  // The hidden window that holds the controls.
  wxFrame* frame() const { return frame_; }
  // The real views at their control-table entries: the playlist shows five lines, its
  // cursor on line 2.
  MainListViews& views() const { return *views_; }

  // Stops the drivers and MIDI and puts a fresh fake MIDI service in place.
  void Reset();

  std::unique_ptr<kova::platform::FakeMidiSystem> midi_;
  TestClock clock_;
  DriverHooks hooks_;
  std::vector<Bytes> startLights_;

 private:
  void MakeControls();
  // Logs what changed in the views since the last call.
  void LogViewChanges();
  wxFrame* frame_ = nullptr;
  std::unique_ptr<MainListViews> views_;
  struct ViewState {
    int line = -2, row = -2, rows = -1, border = -1;
  } shown_;
  kova::platform::MidiSystem* previousMidi_ = nullptr;
  kova::controllers::ControllerClock* previousClock_ = nullptr;
  kova::controllers::ControllerHooks* previousHooks_ = nullptr;
};

}  // namespace kova::test
