#pragma once
// The started program's test sound device run at about a sound card's pace (a period of 512
// frames in 11.6 ms) on a thread of its own, whatever loop the main thread is in: decks play
// on, and what waits for the sound thread's next period gets it.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/AudioDevices.h"
#include "platform/AudioDevicesTest.h"

namespace kova::test {

class PacedSoundCard {
 public:
  // The system's devices must be the test backend's (PrepareApplicationStart installs them).
  PacedSoundCard()
      : devices_(
            dynamic_cast<kova::platform::TestAudioDevices*>(&kova::platform::SystemAudioDevices())),
        thread_([this] {
          while (devices_ && !stop_.load()) {
            devices_->Pump(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(11));
          }
        }) {}
  ~PacedSoundCard() {
    stop_.store(true);
    thread_.join();
  }
  PacedSoundCard(const PacedSoundCard&) = delete;
  PacedSoundCard& operator=(const PacedSoundCard&) = delete;

  bool running() const { return devices_ != nullptr; }

 private:
  kova::platform::TestAudioDevices* devices_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kova::test
