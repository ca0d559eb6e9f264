// Latency of a controller change from the MIDI reader thread to the command it causes:
// the packet is split on a reader thread, queued, a processing turn is posted, and the
// main thread drains the queue into the learned map (BM_MidiToLearnedMap) or into a bound
// controller script whose messageReceived calls call("setCrossfader", value)
// (BM_MidiToScriptCommand). The posted turn wakes the main thread through a condition
// variable, the stand-in for the toolkit's event loop here. Each iteration is one message;
// the counters give the median and the 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controllers/ControllerHooks.h"
#include "controllers/Controllers.h"
#include "controllers/QZMidiQueue.h"
#include "platform/MidiSystem.h"
#include "soundio/QZAudioMidiUtils.h"
#include "soundio/QZMidi.h"

namespace {

using Clock = std::chrono::steady_clock;

class WakeHooks : public kova::controllers::ControllerHooks {
 public:
  bool PostMidiProcessRequest() override {
    {
      std::lock_guard<std::mutex> hold(lock);
      posted = true;
    }
    wake.notify_one();
    return true;
  }
  void LearnedMidi(int, int, int, int, int) override { arrived = Clock::now(); }
  void CallCommand(const char*, int, const int*) override { arrived = Clock::now(); }
  std::vector<std::string> ControllerScriptFolders() override { return {folder}; }
  // What the measured paths never ask: no window, no values, no drivers.
  bool MainWindowExists() override { return false; }
  int GetEngineValue(const char*, int, int&, double&, char*, size_t) override { return 0; }
  int GetEngineGroupId(const char*, int) override { return -1; }
  int GetEngineControlId(const char*, int) override { return -1; }
  void ClearJogBendBlock(int) override {}
  void LoadFromCursor(int) override {}
  void SetPhonesSplitPGMAndPflMixPos(int, int, int) override {}

  void WaitForPost() {
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [&] { return posted; });
    posted = false;
  }

  std::mutex lock;
  std::condition_variable wake;
  bool posted = false;
  Clock::time_point arrived;
  std::string folder;
};

// The reader thread: delivers one controller change each time it is asked.
class Reader {
 public:
  explicit Reader(kova::platform::FakeMidiSystem& midi)
      : midi_(midi), thread_([this] { Run(); }) {}
  ~Reader() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Clock::time_point Send(uint8_t value) {
    std::unique_lock<std::mutex> hold(lock_);
    value_ = value;
    pending_ = true;
    wake_.notify_one();
    done_.wait(hold, [&] { return !pending_; });
    return sent_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return pending_ || stop_; });
      if (stop_) return;
      sent_ = Clock::now();
      midi_.Deliver(0, {0xB0, 7, value_});
      pending_ = false;
      done_.notify_one();
    }
  }
  kova::platform::FakeMidiSystem& midi_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool pending_ = false;
  bool stop_ = false;
  uint8_t value_ = 0;
  Clock::time_point sent_;
  std::thread thread_;
};

void Report(benchmark::State& state, std::vector<double>& latencies) {
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
}

void Measure(benchmark::State& state, bool script) {
  kova::platform::FakeMidiSystem midi;
  midi.AddSource("Bench Pad");
  auto* previousMidi = kova::platform::SetMidiSystem(&midi);
  WakeHooks hooks;
  char folder[] = "/tmp/kova-bench-XXXXXX";
  hooks.folder = mkdtemp(folder);
  std::ofstream(hooks.folder + "/pad.js")
      << "function getLanguageVersion() { return 1; }\n"
         "function getSupportedMidiDeviceNameForInput() { return 'Bench Pad'; }\n"
         "function getSupportedMidiDeviceNameForOutput() { return 'none'; }\n"
         "function messageReceived(id, s, c, d1, d2) { call('setCrossfader', d2); }\n";
  auto* previousHooks = kova::controllers::SetControllerHooks(&hooks);
  MIDI_init(1, nullptr);
  initControllers();
  CQZMidiIn* learnedInput = nullptr;
  if (script) {
    setMidiDeviceInputSelected(0, 1);
    ReInitializeMIDI();
  } else {
    // An input that queues without a controller, as the learned map receives it.
    learnedInput = new CQZMidiIn(
        0,
        [](void*, int status, int channel, int d1, int d2, int time) {
          PutMidiData(-1, 0, 0, status, channel, d1, d2, time);
        },
        nullptr, nullptr);
  }
  std::vector<double> latencies;
  {
    Reader reader(midi);
    uint8_t value = 0;
    for (auto _ : state) {
      const Clock::time_point sent = reader.Send(value);
      value = static_cast<uint8_t>((value + 1) & 127);
      hooks.WaitForPost();
      MIDIProcessRequestCallback(nullptr, 0);
      latencies.push_back(std::chrono::duration<double, std::micro>(hooks.arrived - sent).count());
    }
  }
  Report(state, latencies);
  delete learnedInput;
  deinitControllers();
  MIDI_uninit();
  std::remove((hooks.folder + "/pad.js").c_str());
  std::remove(hooks.folder.c_str());
  kova::controllers::SetControllerHooks(previousHooks);
  kova::platform::SetMidiSystem(previousMidi);
}

void BM_MidiToLearnedMap(benchmark::State& state) { Measure(state, false); }
void BM_MidiToScriptCommand(benchmark::State& state) { Measure(state, true); }

BENCHMARK(BM_MidiToLearnedMap)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_MidiToScriptCommand)->Iterations(5000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
