#pragma once
// A controller host on the fake MIDI and HID services, with a test clock, recording hooks
// and a folder of scripts written by the test.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controllers/ControllerHooks.h"
#include "controllers/Controllers.h"
#include "controllers/QZMidiQueue.h"
#include "fixtures/RecordingControllerHooks.h"
#include "fixtures/TempDir.h"
#include "platform/HidDevices.h"
#include "platform/MidiSystem.h"
#include "soundio/QZMidi.h"

namespace kova::test {

class TestClock : public kova::controllers::ControllerClock {
 public:
  // Read on the main thread only (the script engine's interrupt check runs there).
  double NowMs() override {
    const double t = now;
    now = t + stepPerRead;
    return t;
  }
  long Seconds() override { return static_cast<long>(now / 1000.0); }
  void SleepMs(int ms) override {
    now = now + ms;
    slept.push_back(ms);
  }
  double now = 100000.0;
  // Added on every reading, so a script that never returns sees time pass.
  double stepPerRead = 0.0;
  std::vector<int> slept;
};

struct CommandCall {
  std::string name;
  int argCount;
  std::vector<int> args;
};

class RecordingHooks : public RecordingControllerHooks {
 public:
  void LearnedMidi(int status, int channel, int d1, int d2, int time) override {
    learned.push_back({status, channel, d1, d2});
  }
  void CallCommand(const char* name, int argCount, const int* args) override {
    calls.push_back({name, argCount, std::vector<int>(args, args + 3)});
    const std::string n = name;
    if (n == "sleep") kova::controllers::ScriptSleep(args[0]);
    // A command that takes long itself (a dialog, a load) without sleeping.
    if (n == "slow" && clock != nullptr) clock->now = clock->now + args[0];
    if (n == "closeapp") deinitControllers();
    if (n == "deselect") {
      setSelected(args[0], 0);
      ReInitializeMIDI();
    }
  }
  int GetEngineValue(const char* name, int deck, int& value, double& dvalue, char* text,
                     size_t textSize) override {
    const std::string n = name;
    if (n == "pitch") return value = 12 + deck, 1;
    if (n == "bpm") return dvalue = 128.5, 2;
    if (n == "title") {
      std::snprintf(text, textSize, "%s", "Caf\xC3\xA9 \xFF");
      return 3;
    }
    return 0;
  }

  // Calls whose name starts with prefix.
  std::vector<CommandCall> Named(const std::string& prefix) const {
    std::vector<CommandCall> out;
    for (const auto& c : calls) {
      if (c.name.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    }
    return out;
  }

  std::vector<CommandCall> calls;
  std::vector<std::vector<int>> learned;
  void (*setSelected)(int, int) = nullptr;
  TestClock* clock = nullptr;
};

class ControllerRig : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a script into the scripts folder.
  void Script(const std::string& file, const std::string& text);
  // MIDI_init and initControllers.
  void Start();
  // The main thread's processing turn.
  void Drain() { MIDIProcessRequestCallback(nullptr, 0); }
  // Selects MIDI input index and creates its slot.
  void Select(int input);
  void Tick(int times = 1) {
    for (int i = 0; i < times; ++i) CQZHardwareController::SendTickToAll();
  }

  kova::platform::FakeMidiSystem midi_;
  kova::platform::FakeHidSystem hid_;
  TestClock clock_;
  RecordingHooks hooks_;
  TempDir dir_;

 private:
  kova::platform::MidiSystem* previousMidi_ = nullptr;
  kova::platform::HidSystem* previousHid_ = nullptr;
  kova::controllers::ControllerClock* previousClock_ = nullptr;
  kova::controllers::ControllerHooks* previousHooks_ = nullptr;
};

// The text of a script with the required function and the given body.
std::string ScriptText(const std::string& body);

}  // namespace kova::test
