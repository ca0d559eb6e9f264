/*
 * Carries MIDI between the ALSA sequencer and the program's sinks. Open lists the other clients'
 * ports and starts a reader thread; that thread takes events from the sequencer, finds the source
 * by client and port, lets that source's decoder rebuild the bytes and hands complete packets to
 * the sink connected last. Sending goes the other way on the caller's thread, with bytes turned
 * into events and output at once. The endpoint lists change only while no reader runs, whereas
 * sinks and decoders are guarded by dispatchLock_.
 */
#include "platform/MidiSystemAlsa.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kova::platform {

namespace {

// The debug line format of the whole program, kept here so the platform layer needs
// nothing above it.
void LogLine(const char* text) {
  std::printf("-- qnt: %s\n", text);
  std::fflush(stdout);
}

// Somewhat larger than the longest block handed on, so a block of that size fits the encoder in
// one piece and leaves as a single event.
constexpr size_t kEncoderBuffer = kMidiSysExLimit + 16;

}  // namespace

AlsaMidiEventDecoder::AlsaMidiEventDecoder() {
  if (snd_midi_event_new(64, &parser_) == 0) snd_midi_event_no_status(parser_, 1);
  sysex_.reserve(kMidiSysExLimit);
}

AlsaMidiEventDecoder::~AlsaMidiEventDecoder() {
  if (parser_ != nullptr) snd_midi_event_free(parser_);
}

// System-exclusive data may arrive split over several events, so its state lives in the members
// between calls; other events are decoded on their own. A false result means only that there is no
// packet to hand on yet, or none at all from this event.
bool AlsaMidiEventDecoder::Feed(const snd_seq_event_t& event, std::vector<uint8_t>& packet) {
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    const auto* chunk = static_cast<const uint8_t*>(event.data.ext.ptr);
    const size_t length = event.data.ext.len;
    if (chunk == nullptr || length == 0) return false;
    // An F0 starts afresh even in the middle of a block, which discards an unfinished one.
    if (chunk[0] == 0xF0) {
      sysex_.clear();
      inSysex_ = true;
      overflow_ = false;
    }
    if (!inSysex_) return false;  // a continuation whose start we never saw
    if (!overflow_) {
      // Checked before copying: with 4000 bytes gathered, a chunk of 96 still fits, while one of
      // 97 makes 4097 and drops the block. inSysex_ stays set, so the remaining chunks are
      // swallowed up to the F7 and the log line appears once per block.
      if (sysex_.size() + length > kMidiSysExLimit) {
        overflow_ = true;
        sysex_.clear();
        LogLine("MIDI: system-exclusive block over 4096 bytes dropped");
      } else {
        sysex_.insert(sysex_.end(), chunk, chunk + length);
      }
    }
    if (chunk[length - 1] != 0xF7) return false;
    inSysex_ = false;
    if (overflow_) return false;
    // Swapping hands the block over without a copy and leaves the packet's old storage here for
    // the next one.
    packet.swap(sysex_);
    sysex_.clear();
    return true;
  }
  if (parser_ == nullptr) return false;
  unsigned char bytes[16];
  snd_midi_event_reset_decode(parser_);
  // The decoder takes a non-const pointer, so it is given a copy of the caller's event.
  snd_seq_event_t copy = event;
  const long n = snd_midi_event_decode(parser_, bytes, sizeof bytes, &copy);
  // Sequencer events with no MIDI form, such as notices about subscriptions, give an error here
  // and are passed over.
  if (n <= 0) return false;
  packet.assign(bytes, bytes + n);
  return true;
}

void EncodeMidiBytes(const uint8_t* data, size_t length,
                     const std::function<void(snd_seq_event_t&)>& emit) {
  snd_midi_event_t* encoder = nullptr;
  if (data == nullptr || length == 0 || snd_midi_event_new(kEncoderBuffer, &encoder) != 0) return;
  size_t position = 0;
  while (position < length) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // Consumes bytes up to the end of one message and says how many it took. For 90 3C 40 80 3C 00
    // the first pass uses 3 and emits a note-on, the second uses the other 3 and emits a note-off.
    const long used = snd_midi_event_encode(encoder, data + position,
                                            static_cast<long>(length - position), &event);
    if (used <= 0) break;
    position += static_cast<size_t>(used);
    // A trailing incomplete message leaves the type at NONE and is not emitted. A system-exclusive
    // event points into the encoder's buffer, so emit must be done with it before returning.
    if (event.type != SND_SEQ_EVENT_NONE) emit(event);
  }
  snd_midi_event_free(encoder);
}

AlsaMidiSystem::AlsaMidiSystem(std::string device) : device_(std::move(device)) {}

// Closing joins the reader; destroying a std::thread that is still joinable would end the program.
AlsaMidiSystem::~AlsaMidiSystem() { Close(); }

bool AlsaMidiSystem::Open(const char* clientName, const char* inPortName,
                          const char* outPortName) {
  if (seq_ != nullptr) return true;
  if (snd_seq_open(&seq_, device_.c_str(), SND_SEQ_OPEN_DUPLEX, 0) < 0) {
    seq_ = nullptr;
    return false;
  }
  snd_seq_set_client_name(seq_, clientName);
  clientId_ = snd_seq_client_id(seq_);
  inPort_ = snd_seq_create_simple_port(seq_, inPortName,
                                       SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  outPort_ = snd_seq_create_simple_port(seq_, outPortName,
                                        SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  // Needs clientId_, to leave out this client's own ports. It must also come before sinks_ is
  // sized and the reader starts, since the reader walks sources_ without changing it.
  ListEndpoints();
  packet_.reserve(kMidiSysExLimit);
  sinks_.assign(sources_.size(), {});
  if (pipe(wakePipe_) == 0) {
    stopping_ = false;
    reader_ = std::thread([this] { ReadLoop(); });
  }
  return true;
}

void AlsaMidiSystem::Close() {
  if (seq_ == nullptr) return;
  // Set before the byte is written, so that the reader, once woken, finds the flag already true.
  stopping_ = true;
  if (wakePipe_[1] >= 0) {
    const char byte = 1;
    (void)!write(wakePipe_[1], &byte, 1);
  }
  // The reader uses seq_, the pipe and sources_, so all of them may be released only after it has
  // ended.
  if (reader_.joinable()) reader_.join();
  for (int& fd : wakePipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  snd_seq_close(seq_);
  seq_ = nullptr;
  clientId_ = -1;
  sources_.clear();
  destinations_.clear();
  std::lock_guard<std::mutex> hold(dispatchLock_);
  sinks_.clear();
  decoders_.clear();
}

void AlsaMidiSystem::ListEndpoints() {
  sources_.clear();
  destinations_.clear();
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  // The queries look for the next number above the one set, so -1 starts with client 0, and
  // likewise with port 0 below.
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(seq_, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    if (id == clientId_ || id == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq_, port) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(port);
      if (caps & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
      Endpoint endpoint{snd_seq_port_info_get_name(port), id, snd_seq_port_info_get_port(port)};
      const unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
      const unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
      // Both bits are required: the port must allow the transfer and also let others subscribe to
      // it. A port that qualifies in both directions appears in both lists.
      if ((caps & readable) == readable) sources_.push_back(endpoint);
      if ((caps & writable) == writable) destinations_.push_back(endpoint);
    }
  }
}

std::vector<std::string> AlsaMidiSystem::SourceNames() {
  std::vector<std::string> names;
  for (const auto& e : sources_) names.push_back(e.name);
  return names;
}

std::vector<std::string> AlsaMidiSystem::DestinationNames() {
  std::vector<std::string> names;
  for (const auto& e : destinations_) names.push_back(e.name);
  return names;
}

bool AlsaMidiSystem::Connect(int source, MidiPacketSink* sink) {
  if (seq_ == nullptr || sink == nullptr || source < 0 ||
      source >= static_cast<int>(sources_.size())) {
    return false;
  }
  std::lock_guard<std::mutex> hold(dispatchLock_);
  // Only the first sink subscribes to the port and creates its decoder; later ones share them. If
  // the subscription fails, nothing has been recorded.
  if (sinks_[source].empty()) {
    const Endpoint& e = sources_[source];
    if (snd_seq_connect_from(seq_, inPort_, e.client, e.port) < 0) return false;
    decoders_[{e.client, e.port}] = std::make_unique<AlsaMidiEventDecoder>();
  }
  sinks_[source].push_back(sink);
  return true;
}

void AlsaMidiSystem::Disconnect(int source, MidiPacketSink* sink) {
  if (seq_ == nullptr || source < 0 || source >= static_cast<int>(sources_.size())) return;
  // Taking the lock waits for a packet being handed on, which is what lets the caller destroy the
  // sink afterwards. The mutex is not recursive, so a sink must not connect or disconnect from
  // within OnMidiPacket.
  std::lock_guard<std::mutex> hold(dispatchLock_);
  auto& list = sinks_[source];
  const size_t before = list.size();
  list.erase(std::remove(list.begin(), list.end(), sink), list.end());
  // The last sink to leave ends the subscription; the check on the earlier size skips this for a
  // source that had none.
  if (before > 0 && list.empty()) {
    const Endpoint& e = sources_[source];
    snd_seq_disconnect_from(seq_, inPort_, e.client, e.port);
    decoders_.erase({e.client, e.port});
  }
}

bool AlsaMidiSystem::Send(int destination, const uint8_t* data, size_t length) {
  if (seq_ == nullptr || destination < 0 || destination >= static_cast<int>(destinations_.size())) {
    return false;
  }
  const Endpoint& e = destinations_[destination];
  bool ok = true;
  EncodeMidiBytes(data, length, [&](snd_seq_event_t& event) {
    snd_seq_ev_set_source(&event, outPort_);
    snd_seq_ev_set_dest(&event, e.client, e.port);
    snd_seq_ev_set_direct(&event);
    // Bypasses the output buffer, so no drain is needed. A failure is remembered, but the
    // remaining events are still sent.
    if (snd_seq_event_output_direct(seq_, &event) < 0) ok = false;
  });
  return ok;
}

void AlsaMidiSystem::ReadLoop() {
  const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
  std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
  snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
  // The extra last entry is the pipe's read end, through which Close interrupts a poll that has no
  // timeout.
  fds[count].fd = wakePipe_[0];
  fds[count].events = POLLIN;
  while (!stopping_) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (stopping_) break;
    // Drains everything, because events already fetched into the library's buffer would not wake
    // the next poll. Asking first also keeps the blocking input call from waiting where the pipe
    // could not reach it.
    while (snd_seq_event_input_pending(seq_, 1) > 0) {
      snd_seq_event_t* event = nullptr;
      if (snd_seq_event_input(seq_, &event) < 0 || event == nullptr) break;
      Dispatch(*event);
    }
  }
}

void AlsaMidiSystem::Dispatch(const snd_seq_event_t& event) {
  std::lock_guard<std::mutex> hold(dispatchLock_);
  int index = -1;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].client == event.source.client && sources_[i].port == event.source.port) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0 || sinks_[index].empty()) return;
  // One decoder per source keeps system-exclusive chunks from two ports apart when they arrive
  // interleaved.
  auto decoder = decoders_.find({event.source.client, event.source.port});
  if (decoder == decoders_.end()) return;
  if (decoder->second->Feed(event, packet_)) {
    sinks_[index].back()->OnMidiPacket(packet_.data(), packet_.size(), 0);
  }
}

}  // namespace kova::platform
