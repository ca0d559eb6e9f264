#pragma once
// The system's MIDI service: one client with an input port and an output port, the other
// clients' ports listed by name, and one reader thread that hands every received packet
// (one event is one packet, time 0) to the sink connected to its source. The ALSA
// sequencer backs it on Linux; FakeMidiSystem drives tests with named endpoints.
//
// Threads: Open, Close, the listings, Connect, Disconnect and Send belong to the main
// thread. Sinks are called on the reader thread (FakeMidiSystem: on the thread calling
// Deliver), never while Disconnect of that sink is returning.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kova::platform {

// The longest system-exclusive block handed on whole; longer ones are dropped with a log line.
constexpr size_t kMidiSysExLimit = 4096;

class MidiPacketSink {
 public:
  virtual ~MidiPacketSink() = default;
  // Reader thread. timeMs is the packet's time relative to now (0: now).
  virtual void OnMidiPacket(const uint8_t* data, size_t length, int timeMs) = 0;
};

class MidiSystem {
 public:
  virtual ~MidiSystem() = default;
  // Creates the client and its two ports and starts the reader. false when there is no
  // MIDI service (the listings then stay empty).
  virtual bool Open(const char* clientName, const char* inPortName, const char* outPortName) = 0;
  virtual void Close() = 0;
  // The other clients' ports that can send to us (sources) or receive from us
  // (destinations), by port name, in a stable order.
  virtual std::vector<std::string> SourceNames() = 0;
  virtual std::vector<std::string> DestinationNames() = 0;
  // A source may be connected by several sinks; the one connected last receives its
  // packets until it disconnects.
  virtual bool Connect(int source, MidiPacketSink* sink) = 0;
  // When it returns, the sink is not being called and will not be called again.
  virtual void Disconnect(int source, MidiPacketSink* sink) = 0;
  // Sends bytes (one or more complete messages, or one system-exclusive block) at once.
  virtual bool Send(int destination, const uint8_t* data, size_t length) = 0;
};

// The service in use: the installed one, else the ALSA sequencer.
MidiSystem& GetMidiSystem();
// Installs a service (not owned); null returns to the ALSA sequencer. Answers the previous one.
MidiSystem* SetMidiSystem(MidiSystem* system);

// Test backend: named endpoints; Deliver plays the reader thread on the calling thread.
class FakeMidiSystem : public MidiSystem {
 public:
  void AddSource(const std::string& name);
  void AddDestination(const std::string& name);
  // Hands one packet of source to its current sink; false when none is connected.
  bool Deliver(int source, const std::vector<uint8_t>& bytes, int timeMs = 0);
  // Everything sent to a destination so far, one entry per Send.
  std::vector<std::vector<uint8_t>> Sent(int destination) const;
  void ClearSent();
  // How many sinks are connected to the source.
  int Connections(int source) const;
  bool IsOpen() const { return open_; }

  bool Open(const char* clientName, const char* inPortName, const char* outPortName) override;
  void Close() override;
  std::vector<std::string> SourceNames() override;
  std::vector<std::string> DestinationNames() override;
  bool Connect(int source, MidiPacketSink* sink) override;
  void Disconnect(int source, MidiPacketSink* sink) override;
  bool Send(int destination, const uint8_t* data, size_t length) override;

 private:
  mutable std::recursive_mutex lock_;
  bool open_ = false;
  std::vector<std::string> sources_;
  std::vector<std::string> destinations_;
  std::vector<std::vector<MidiPacketSink*>> sinks_;
  std::vector<std::vector<std::vector<uint8_t>>> sent_;
};

}  // namespace kova::platform
