/*
 * Chooses which MIDI service the program talks to and implements the in-memory one that tests use.
 * Callers reach a service through GetMidiSystem, which prefers the installed pointer over the ALSA
 * one. In the fake, packets flow from Deliver to the source's last connected sink, and bytes
 * passed to Send are recorded per destination for Sent to read back. Endpoints are addressed by
 * index, so their order of addition is their number.
 */
#include "platform/MidiSystem.h"

#include <algorithm>
#include <atomic>

#include "platform/MidiSystemAlsa.h"

namespace kova::platform {

namespace {
// Null stands for the ALSA service. The pointer is not owned, so an installed service must outlive
// its use here.
std::atomic<MidiSystem*> installed{nullptr};
}  // namespace

MidiSystem& GetMidiSystem() {
  MidiSystem* system = installed.load(std::memory_order_acquire);
  if (system != nullptr) return *system;
  // Built on the first call that finds nothing installed, so a test that installs its own service
  // beforehand never creates this one.
  static AlsaMidiSystem alsa;
  return alsa;
}

MidiSystem* SetMidiSystem(MidiSystem* system) {
  return installed.exchange(system, std::memory_order_acq_rel);
}

void FakeMidiSystem::AddSource(const std::string& name) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  sources_.push_back(name);
  // Grows in step with sources_, so that source i always has its sink list at sinks_[i];
  // destinations_ and sent_ are paired the same way.
  sinks_.emplace_back();
}

void FakeMidiSystem::AddDestination(const std::string& name) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  destinations_.push_back(name);
  sent_.emplace_back();
}

bool FakeMidiSystem::Deliver(int source, const std::vector<uint8_t>& bytes, int timeMs) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (source < 0 || source >= static_cast<int>(sinks_.size()) || sinks_[source].empty()) {
    return false;
  }
  // The lock stays held during the callback, so a Disconnect on another thread waits for it to
  // finish. Being recursive, it still lets the sink call back into this object on the same thread.
  sinks_[source].back()->OnMidiPacket(bytes.data(), bytes.size(), timeMs);
  return true;
}

std::vector<std::vector<uint8_t>> FakeMidiSystem::Sent(int destination) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (destination < 0 || destination >= static_cast<int>(sent_.size())) return {};
  return sent_[destination];
}

void FakeMidiSystem::ClearSent() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (auto& list : sent_) list.clear();
}

int FakeMidiSystem::Connections(int source) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (source < 0 || source >= static_cast<int>(sinks_.size())) return 0;
  return static_cast<int>(sinks_[source].size());
}

bool FakeMidiSystem::Open(const char*, const char*, const char*) {
  open_ = true;
  return true;
}

void FakeMidiSystem::Close() { open_ = false; }

std::vector<std::string> FakeMidiSystem::SourceNames() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return open_ ? sources_ : std::vector<std::string>{};
}

std::vector<std::string> FakeMidiSystem::DestinationNames() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return open_ ? destinations_ : std::vector<std::string>{};
}

bool FakeMidiSystem::Connect(int source, MidiPacketSink* sink) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!open_ || sink == nullptr || source < 0 || source >= static_cast<int>(sinks_.size())) {
    return false;
  }
  sinks_[source].push_back(sink);
  return true;
}

void FakeMidiSystem::Disconnect(int source, MidiPacketSink* sink) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (source < 0 || source >= static_cast<int>(sinks_.size())) return;
  auto& list = sinks_[source];
  // Removes every entry of this sink, even if it was connected twice; the sink connected before it
  // becomes the current one again.
  list.erase(std::remove(list.begin(), list.end(), sink), list.end());
}

bool FakeMidiSystem::Send(int destination, const uint8_t* data, size_t length) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!open_ || destination < 0 || destination >= static_cast<int>(sent_.size())) return false;
  sent_[destination].emplace_back(data, data + length);
  return true;
}

}  // namespace kova::platform
