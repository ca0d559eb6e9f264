// The MIDI service: the fake backend, ALSA event conversion and system-exclusive
// reassembly without the kernel device, and the real sequencer when one can be opened.
#include "platform/MidiSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "fixtures/CaptureStdout.h"
#include "platform/MidiSystemAlsa.h"

using namespace kova::platform;

namespace {

// Keeps a copy of each packet in order of arrival. The lock and the condition variable let packets
// come in on another thread while the test waits in WaitFor.
struct RecordingSink : MidiPacketSink {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::vector<uint8_t>> packets;
  void OnMidiPacket(const uint8_t* data, size_t length, int) override {
    std::lock_guard<std::mutex> hold(lock);
    packets.emplace_back(data, data + length);
    arrived.notify_all();
  }
  // Waits until count packets arrived (or a generous bound passes, which fails the test).
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    // The predicate is tested under the lock before the first sleep, so packets that came before
    // the call count and no wake-up is missed. After ten seconds without enough packets the result
    // is false.
    return arrived.wait_for(hold, std::chrono::seconds(10), [&] { return packets.size() >= count; });
  }
};

// The event only points at the bytes and does not copy them, so the vector must outlive the event
// and stay unchanged until it has been fed or sent. That is why callers keep each chunk in a named
// variable.
snd_seq_event_t SysExChunk(std::vector<uint8_t>& bytes) {
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  snd_seq_ev_set_sysex(&ev, bytes.size(), bytes.data());
  return ev;
}

}  // namespace

// Two sinks on one source act as a stack: the note-on reaches only slot, and once slot disconnects
// the note-off goes to driver again. With no sink left Deliver returns false, and so does Connect
// for index 5, as only source 0 was added.
TEST(FakeMidiSystem, TheSinkConnectedLastReceivesUntilItDisconnects) {
  FakeMidiSystem midi;
  midi.AddSource("Pad In");
  midi.AddDestination("Pad Out");
  ASSERT_TRUE(midi.Open("Tarnvale", "InPort", "OutPort"));
  RecordingSink driver, slot;
  ASSERT_TRUE(midi.Connect(0, &driver));
  ASSERT_TRUE(midi.Connect(0, &slot));
  midi.Deliver(0, {0x90, 1, 2});
  midi.Disconnect(0, &slot);
  midi.Deliver(0, {0x80, 1, 0});
  ASSERT_EQ(slot.packets.size(), 1u);
  EXPECT_EQ(slot.packets[0], (std::vector<uint8_t>{0x90, 1, 2}));
  ASSERT_EQ(driver.packets.size(), 1u);
  EXPECT_EQ(driver.packets[0], (std::vector<uint8_t>{0x80, 1, 0}));
  midi.Disconnect(0, &driver);
  EXPECT_FALSE(midi.Deliver(0, {0x90, 1, 2}));
  EXPECT_FALSE(midi.Connect(5, &driver));
}

TEST(AlsaMidiEventDecoder, ChannelAndSystemEventsBecomeWholeMessagesWithoutRunningStatus) {
  AlsaMidiEventDecoder decoder;
  std::vector<uint8_t> packet;
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  snd_seq_ev_set_noteon(&ev, 3, 60, 100);
  ASSERT_TRUE(decoder.Feed(ev, packet));
  // The status byte joins the message kind and the channel counted from 0: note-on 0x90 with
  // channel 3 gives 0x93. In the same way program change 0xC0 on channel 15 gives 0xCF below.
  EXPECT_EQ(packet, (std::vector<uint8_t>{0x93, 60, 100}));
  // The same status again still carries its status byte.
  snd_seq_ev_set_noteon(&ev, 3, 61, 90);
  ASSERT_TRUE(decoder.Feed(ev, packet));
  EXPECT_EQ(packet, (std::vector<uint8_t>{0x93, 61, 90}));
  snd_seq_ev_set_controller(&ev, 0, 7, 127);
  ASSERT_TRUE(decoder.Feed(ev, packet));
  EXPECT_EQ(packet, (std::vector<uint8_t>{0xB0, 7, 127}));
  snd_seq_ev_set_pgmchange(&ev, 15, 5);
  ASSERT_TRUE(decoder.Feed(ev, packet));
  EXPECT_EQ(packet, (std::vector<uint8_t>{0xCF, 5}));
  // Clearing drops the channel data of the program change, since the clock is set up by its type
  // alone and must come out as a single byte.
  snd_seq_ev_clear(&ev);
  ev.type = SND_SEQ_EVENT_CLOCK;
  ASSERT_TRUE(decoder.Feed(ev, packet));
  EXPECT_EQ(packet, (std::vector<uint8_t>{0xF8}));
}

// 1024 bytes go in as four chunks of 256. Feed returns false for the first three and true for the
// fourth, which ends in 0xF7, and only then does packet hold the whole block.
TEST(AlsaMidiEventDecoder, SysExChunksAreGatheredUntilTheEndByte) {
  AlsaMidiEventDecoder decoder;
  std::vector<uint8_t> whole(1024);
  // Data bytes stay below 0x80, so no byte inside the block can pass for a status or end byte.
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i % 128);
  whole.front() = 0xF0;
  whole.back() = 0xF7;
  std::vector<uint8_t> packet;
  for (size_t at = 0; at < whole.size(); at += 256) {
    std::vector<uint8_t> chunk(whole.begin() + at, whole.begin() + std::min(at + 256, whole.size()));
    snd_seq_event_t ev = SysExChunk(chunk);
    const bool last = at + 256 >= whole.size();
    EXPECT_EQ(decoder.Feed(ev, packet), last) << at;
    // A clock byte between chunks passes through and leaves the block intact.
    if (!last) {
      snd_seq_event_t clock;
      snd_seq_ev_clear(&clock);
      clock.type = SND_SEQ_EVENT_CLOCK;
      std::vector<uint8_t> other;
      EXPECT_TRUE(decoder.Feed(clock, other));
    }
  }
  EXPECT_EQ(packet, whole);
}

// The first chunk and seven middle ones make exactly 4096 bytes; the eighth takes the block to
// 4608, over the limit. The end chunk must then yield nothing either, rather than a shortened
// message.
TEST(AlsaMidiEventDecoder, OverlongSysExIsDroppedWithALogLineAndTheNextOneArrives) {
  AlsaMidiEventDecoder decoder;
  std::vector<uint8_t> packet;
  std::vector<uint8_t> chunk(512, 0x11);
  chunk.front() = 0xF0;
  const std::string log = kova::test::StdoutOf([&] {
    snd_seq_event_t first = SysExChunk(chunk);
    EXPECT_FALSE(decoder.Feed(first, packet));
    std::vector<uint8_t> middle(512, 0x22);
    for (int i = 0; i < 8; ++i) {
      snd_seq_event_t ev = SysExChunk(middle);
      EXPECT_FALSE(decoder.Feed(ev, packet));
    }
    std::vector<uint8_t> end{0x33, 0xF7};
    snd_seq_event_t last = SysExChunk(end);
    EXPECT_FALSE(decoder.Feed(last, packet));
  });
  EXPECT_NE(log.find("over 4096 bytes dropped"), std::string::npos) << log;
  // A fresh 0xF0 starts a new block, so the dropped one leaves nothing behind in the same decoder.
  std::vector<uint8_t> small{0xF0, 0x7E, 0x01, 0xF7};
  snd_seq_event_t ev = SysExChunk(small);
  ASSERT_TRUE(decoder.Feed(ev, packet));
  EXPECT_EQ(packet, small);
  // A continuation without its start is ignored.
  std::vector<uint8_t> stray{0x10, 0xF7};
  snd_seq_event_t strayEvent = SysExChunk(stray);
  EXPECT_FALSE(decoder.Feed(strayEvent, packet));
}

// Each message is encoded to sequencer events and fed to a new decoder, so no state carries over
// between cases. Only packets that Feed reports complete are collected, and there must be exactly
// one per message.
TEST(AlsaMidiEventDecoder, EncodingAndDecodingGiveTheBytesBack) {
  const std::vector<std::vector<uint8_t>> cases = {
      {0x90, 60, 127}, {0xB5, 1, 2}, {0xC0, 9}, {0xE2, 0, 64}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}};
  for (const auto& bytes : cases) {
    AlsaMidiEventDecoder decoder;
    std::vector<std::vector<uint8_t>> out;
    EncodeMidiBytes(bytes.data(), bytes.size(), [&](snd_seq_event_t& ev) {
      std::vector<uint8_t> packet;
      if (decoder.Feed(ev, packet)) out.push_back(packet);
    });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], bytes);
  }
  // Two messages in one buffer become two events.
  const uint8_t two[] = {0x90, 1, 2, 0x80, 1, 0};
  int events = 0;
  EncodeMidiBytes(two, sizeof two, [&](snd_seq_event_t&) { ++events; });
  EXPECT_EQ(events, 2);
}

// A second sequencer client with virtual ports talks to the system's client.
class AlsaSequencer : public ::testing::Test {
 protected:
  // Without a sequencer the test is skipped, not failed. TearDown still runs after a skip, so
  // peer_ is set to null there to keep it from being closed, and system_ gets Close without ever
  // having been opened.
  void SetUp() override {
    const int rc = snd_seq_open(&peer_, "default", SND_SEQ_OPEN_DUPLEX, 0);
    if (rc < 0) {
      peer_ = nullptr;
      GTEST_SKIP() << "no ALSA sequencer here (snd_seq_open: " << snd_strerror(rc) << ")";
    }
    snd_seq_set_client_name(peer_, "Kova Test Peer");
    // Capabilities are seen from the other client: a port others may read and subscribe to is a
    // source for the system under test, and the writable one below is a destination.
    peerOut_ = snd_seq_create_simple_port(peer_, "Peer Out",
                                          SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC);
    peerIn_ = snd_seq_create_simple_port(peer_, "Peer In",
                                         SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC);
    ASSERT_TRUE(system_.Open("Tarnvale", "InPort", "OutPort"));
  }
  void TearDown() override {
    system_.Close();
    if (peer_ != nullptr) snd_seq_close(peer_);
  }
  // Gives the position of the first equal name, which serves as the index for Connect, or -1 when
  // the name is not listed.
  int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
  }
  // Takes the event by value, so the addressing set here leaves the caller's event as it was. The
  // event goes to whoever subscribes to peerOut_, at once and past any queue, so the system must
  // be connected to that port before anything is sent.
  void PeerSend(snd_seq_event_t ev) {
    snd_seq_ev_set_source(&ev, peerOut_);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    snd_seq_event_output_direct(peer_, &ev);
  }

  snd_seq_t* peer_ = nullptr;
  int peerOut_ = -1;
  int peerIn_ = -1;
  AlsaMidiSystem system_;
};

// Two notes and a system-exclusive block go through the real sequencer and must arrive as three
// packets in the order sent.
TEST_F(AlsaSequencer, PeerPortsAreListedByNameAndTheirEventsArriveAsPackets) {
  const int source = IndexOf(system_.SourceNames(), "Peer Out");
  ASSERT_GE(source, 0);
  EXPECT_GE(IndexOf(system_.DestinationNames(), "Peer In"), 0);
  RecordingSink sink;
  ASSERT_TRUE(system_.Connect(source, &sink));
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  snd_seq_ev_set_noteon(&ev, 0, 60, 100);
  PeerSend(ev);
  snd_seq_ev_set_noteon(&ev, 0, 62, 100);  // running status on the wire arrives whole
  PeerSend(ev);
  std::vector<uint8_t> block(1024, 0x05);
  block.front() = 0xF0;
  block.back() = 0xF7;
  // The 1024 bytes go out in six pieces, five of 200 and a last one of 24, yet they count as one
  // packet in the wait below.
  for (size_t at = 0; at < block.size(); at += 200) {
    std::vector<uint8_t> piece(block.begin() + at, block.begin() + std::min(at + 200, block.size()));
    snd_seq_event_t chunk = SysExChunk(piece);
    PeerSend(chunk);
  }
  ASSERT_TRUE(sink.WaitFor(3));
  // The sink is local to this test while system_ stays open until TearDown, so it is disconnected
  // before it goes out of scope. The checks after this read packets without the lock.
  system_.Disconnect(source, &sink);
  EXPECT_EQ(sink.packets[0], (std::vector<uint8_t>{0x90, 60, 100}));
  EXPECT_EQ(sink.packets[1], (std::vector<uint8_t>{0x90, 62, 100}));
  EXPECT_EQ(sink.packets[2], block);
}
