#pragma once
// The ALSA sequencer behind MidiSystem. The event decoder is separate so that event
// conversion and system-exclusive reassembly are testable without the kernel device.
#include <alsa/asoundlib.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/MidiSystem.h"

namespace kova::platform {

// Turns sequencer events of one source back into MIDI bytes: a channel or system event
// gives its message with its own status byte (running status off); system-exclusive
// chunks are gathered until the closing F7 and handed on whole. Reader thread only.
class AlsaMidiEventDecoder {
 public:
  AlsaMidiEventDecoder();
  ~AlsaMidiEventDecoder();
  AlsaMidiEventDecoder(const AlsaMidiEventDecoder&) = delete;
  AlsaMidiEventDecoder& operator=(const AlsaMidiEventDecoder&) = delete;

  // True when the event completes a packet, which is then in packet.
  bool Feed(const snd_seq_event_t& event, std::vector<uint8_t>& packet);

 private:
  snd_midi_event_t* parser_ = nullptr;
  std::vector<uint8_t> sysex_;
  bool inSysex_ = false;
  bool overflow_ = false;
};

// MIDI bytes to sequencer events, one event per complete message or system-exclusive
// block, each passed to emit. Main thread.
void EncodeMidiBytes(const uint8_t* data, size_t length,
                     const std::function<void(snd_seq_event_t&)>& emit);

class AlsaMidiSystem : public MidiSystem {
 public:
  // The sequencer device to open; "default" for the system's own.
  explicit AlsaMidiSystem(std::string device = "default");
  ~AlsaMidiSystem() override;

  bool Open(const char* clientName, const char* inPortName, const char* outPortName) override;
  void Close() override;
  std::vector<std::string> SourceNames() override;
  std::vector<std::string> DestinationNames() override;
  bool Connect(int source, MidiPacketSink* sink) override;
  void Disconnect(int source, MidiPacketSink* sink) override;
  bool Send(int destination, const uint8_t* data, size_t length) override;

  // The sequencer client number of this system, -1 when not open.
  int ClientId() const { return clientId_; }

 private:
  struct Endpoint {
    std::string name;
    int client;
    int port;
  };
  void ListEndpoints();
  void ReadLoop();
  void Dispatch(const snd_seq_event_t& event);

  std::string device_;
  snd_seq_t* seq_ = nullptr;
  int clientId_ = -1;
  int inPort_ = -1;
  int outPort_ = -1;
  std::vector<Endpoint> sources_;
  std::vector<Endpoint> destinations_;
  // Held by the reader while it hands a packet on and by Connect/Disconnect.
  std::mutex dispatchLock_;
  std::vector<std::vector<MidiPacketSink*>> sinks_;
  std::map<std::pair<int, int>, std::unique_ptr<AlsaMidiEventDecoder>> decoders_;
  // Reader thread: the packet being handed on, kept to avoid allocating per event.
  std::vector<uint8_t> packet_;
  std::thread reader_;
  int wakePipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
};

}  // namespace kova::platform
