// MIDI input and output over the fake MIDI service: the packet splitter, the device
// tables and their selection functions, and sending.
#include "soundio/QZMidi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/CaptureStdout.h"
#include "soundio/QZAudioMidiUtils.h"

using kova::platform::FakeMidiSystem;

namespace {

// One callback call flattened to plain ints, so a whole delivery can be compared with == against a
// table row. A data byte the packet did not carry is recorded as -1.
struct Delivered {
  bool sysex;
  std::vector<int> values;  // status, channel, data1, data2, time; or the sysex bytes
  bool operator==(const Delivered& o) const { return sysex == o.sysex && values == o.values; }
};

// The callbacks are free functions and ignore their context, so they reach the running test's list
// through this pointer. It is set only between SetUp and TearDown; a delivery outside that span
// would go through null.
std::vector<Delivered>* sink = nullptr;

void OnShort(void* context, int status, int channel, int d1, int d2, int time) {
  sink->push_back({false, {status, channel, d1, d2, time}});
}
// Copies the bytes, so the record does not depend on how long the delivered buffer lives.
void OnSysEx(void* context, const uint8_t* data, int length) {
  sink->push_back({true, std::vector<int>(data, data + length)});
}

class Midi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two inputs differ only in case, which lets the name lookup show that it tells them
    // apart.
    fake_.AddSource("Deck Pad");
    fake_.AddSource("deck pad");
    fake_.AddDestination("Deck Pad");
    // The fake has its devices and is installed before MIDI_init, so the tables are built from it
    // and not from the machine's own MIDI service.
    previous_ = kova::platform::SetMidiSystem(&fake_);
    MIDI_init(1, nullptr);
    sink = &got_;
  }
  void TearDown() override {
    // Shut down while the fake is still installed, then put the previous service back, since fake_
    // dies with the fixture.
    MIDI_uninit();
    kova::platform::SetMidiSystem(previous_);
    sink = nullptr;
  }
  FakeMidiSystem fake_;
  kova::platform::MidiSystem* previous_ = nullptr;
  std::vector<Delivered> got_;
};

Delivered S(int status, int channel, int d1, int d2, int time = 0) {
  return {false, {status, channel, d1, d2, time}};
}

}  // namespace

TEST_F(Midi, SplitterCaseTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    std::vector<Delivered> expected;
  };
  std::vector<uint8_t> sysex256(256, 0x42);
  sysex256.front() = 0xF0;
  sysex256.back() = 0xF7;
  std::vector<uint8_t> notes256;
  // A status byte at every third place and data kept below 128. As 256 = 85 * 3 + 1, the last byte
  // (i = 255) is a lone 0x91 that completes no message.
  for (int i = 0; i < 256; ++i) notes256.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0x91 : i % 128));
  std::vector<Delivered> notes256Expected;
  // The bound leaves that lone byte out: the last message starts at i = 252 and carries 125 and
  // 126.
  for (int i = 0; i + 3 <= 256; i += 3) notes256Expected.push_back(S(0x90, 1, (i + 1) % 128, (i + 2) % 128));
  // The first byte is always split into a high nibble (status) and a low nibble (channel), even
  // when it is a data byte: 60 is 0x3C, hence status 0x30 and channel 12.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"clock byte", {0xF8}, {S(0xF0, 8, -1, -1)}},
      {"program change", {0xC3, 7}, {S(0xC0, 3, 7, -1)}},
      {"note on", {0x90, 60, 100}, {S(0x90, 0, 60, 100)}},
      {"two notes of four bytes: one message", {0x90, 60, 100, 61}, {S(0x90, 0, 60, 100)}},
      {"five bytes, running-status shape", {0x90, 60, 100, 62, 90}, {S(0x90, 0, 60, 100)}},
      {"two notes", {0x90, 60, 100, 0x80, 60, 0}, {S(0x90, 0, 60, 100), S(0x80, 0, 60, 0)}},
      {"seven bytes drop the last", {0x90, 1, 2, 0x91, 3, 4, 5}, {S(0x90, 0, 1, 2), S(0x90, 1, 3, 4)}},
      {"eight bytes", {0xB0, 1, 2, 0xB1, 3, 4, 0xB2, 5}, {S(0xB0, 0, 1, 2), S(0xB0, 1, 3, 4)}},
      {"running-status data pair alone", {60, 100}, {S(0x30, 12, 100, -1)}},
      {"sysex of four", {0xF0, 1, 2, 0xF7}, {{true, {0xF0, 1, 2, 0xF7}}}},
      {"sysex of 256", sysex256, {{true, std::vector<int>(sysex256.begin(), sysex256.end())}}},
      {"256 bytes of notes", notes256, notes256Expected},
      {"six bytes", {0xE0, 0, 64, 0xE1, 127, 127}, {S(0xE0, 0, 0, 64), S(0xE0, 1, 127, 127)}},
  };
  CQZMidiIn in(0, OnShort, OnSysEx, nullptr);
  ASSERT_EQ(in.open, 1);
  for (const Case& c : cases) {
    got_.clear();
    fake_.Deliver(0, c.packet, 0);
    EXPECT_EQ(got_, c.expected) << c.what;
  }
}

TEST_F(Midi, EveryLengthUpToEightSplitsAsTheRulesSay) {
  CQZMidiIn in(0, OnShort, OnSysEx, nullptr);
  for (int length = 0; length <= 8; ++length) {
    std::vector<uint8_t> packet;
    // Data bytes are 10 plus their position, so a value taken from the wrong place shows.
    for (int i = 0; i < length; ++i) packet.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0x94 : 10 + i));
    got_.clear();
    fake_.Deliver(0, packet, -3);
    // Division alone would give 0 for one or two bytes, yet a short packet still makes one
    // message. Beyond three, the incomplete rest is dropped: 5 bytes give 1 message, 8 give 2.
    size_t messages = length == 0 ? 0 : length <= 3 ? 1 : static_cast<size_t>(length / 3);
    ASSERT_EQ(got_.size(), messages) << length;
    for (size_t m = 0; m < messages; ++m) {
      EXPECT_FALSE(got_[m].sysex);
      EXPECT_EQ(got_[m].values[0], 0x90);
      EXPECT_EQ(got_[m].values[1], 4);
      // Only packets of one or two bytes lack data: with length 2, the first data byte is 11 and
      // the second is -1.
      EXPECT_EQ(got_[m].values[2], 3 * m + 1 < static_cast<size_t>(length) ? 10 + 3 * static_cast<int>(m) + 1 : -1);
      EXPECT_EQ(got_[m].values[3], 3 * m + 2 < static_cast<size_t>(length) ? 10 + 3 * static_cast<int>(m) + 2 : -1);
      // The time given to Deliver arrives unchanged, a negative one included.
      EXPECT_EQ(got_[m].values[4], -3);
    }
  }
}

TEST_F(Midi, AnInputWithoutCallbacksGetsNothingAndClosesItsConnection) {
  {
    // The inner scope ends the input's life, so the count of 0 after it shows that the destructor
    // disconnects.
    CQZMidiIn in(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(fake_.Connections(0), 1);
    fake_.Deliver(0, {0x90, 1, 2});
    fake_.Deliver(0, {0xF0, 1, 2, 0xF7});
  }
  EXPECT_EQ(fake_.Connections(0), 0);
  EXPECT_TRUE(got_.empty());
  // An index past the end is clamped to the last input.
  CQZMidiIn last(57, OnShort, OnSysEx, nullptr);
  EXPECT_EQ(last.index, 1);
  EXPECT_EQ(fake_.Connections(1), 1);
}

TEST_F(Midi, TablesAndSelection) {
  EXPECT_EQ(getMidiDeviceInputTotal(), 2);
  EXPECT_EQ(MIDI_OUT_DEVs, 1);
  EXPECT_EQ(getMidiDeviceIndexFromInputName("deck pad"), 1);  // case-sensitive
  EXPECT_EQ(getMidiDeviceIndexFromInputName("Deck Pad"), 0);
  EXPECT_EQ(getMidiDeviceIndexFromInputName("DECK PAD"), -1);
  // Room for four letters and the terminator: the name is cut to "Deck" and the call still answers
  // 1.
  char name[5];
  EXPECT_EQ(getMidiDeviceInputNameFromIndex(0, name, sizeof name), 1);
  EXPECT_STREQ(name, "Deck");
  EXPECT_EQ(getMidiDeviceInputNameFromIndex(2, name, sizeof name), 0);
  // A failed lookup empties the buffer, so the "Deck" left by the call before does not survive.
  EXPECT_STREQ(name, "");
  EXPECT_EQ(getMidiDeviceInputSelected(0), 0);
  setMidiDeviceInputSelected(0, 1);
  // There are only two inputs, so selecting index 7 changes nothing and reading it back gives 0.
  setMidiDeviceInputSelected(7, 1);
  EXPECT_EQ(getMidiDeviceInputSelected(0), 1);
  EXPECT_EQ(getMidiDeviceInputSelected(7), 0);
  EXPECT_EQ(getMidiDeviceInputSelected(-1), 0);
}

TEST_F(Midi, SendingShortMessagesAndBlocks) {
  CQZMidiOut out(0);
  ASSERT_EQ(out.open, 1);
  // Sent as three bytes although a program change carries one data byte; the trailing 0 is
  // expected below.
  out.out(0xC0, 5, 0);
  std::vector<uint8_t> block(256, 0x10);
  out.outlong(block.data(), 256);
  // 256 bytes is the longest block sent. One byte more, or a length of 0, sends nothing, which
  // leaves two messages in all.
  std::vector<uint8_t> tooLong(257, 0x10);
  out.outlong(tooLong.data(), 257);
  out.outlong(block.data(), 0);
  const auto sent = fake_.Sent(0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (std::vector<uint8_t>{0xC0, 5, 0}));
  EXPECT_EQ(sent[1], block);
  // Unlike an input, an output index past the end is not clamped: it stays closed, and sending
  // through it does nothing.
  CQZMidiOut missing(3);
  EXPECT_EQ(missing.open, 0);
  missing.out(0x90, 1, 1);
  EXPECT_EQ(fake_.Sent(0).size(), 2u);
}

TEST(MidiTables, NoMoreThanAHundredEntriesAndNoServiceGivesEmptyTables) {
  FakeMidiSystem many;
  for (int i = 0; i < 120; ++i) many.AddSource("in " + std::to_string(i));
  auto* previous = kova::platform::SetMidiSystem(&many);
  MIDI_init(1, nullptr);
  EXPECT_EQ(MIDI_IN_DEVs, MIDI_MAX_DEVICES);
  EXPECT_STREQ(MIDI_IN_DEVICE[99].name, "in 99");
  MIDI_uninit();

  struct NoService : FakeMidiSystem {
    bool Open(const char*, const char*, const char*) override { return false; }
  } none;
  // With a source present, the empty tables must come from the refused Open and not from a lack of
  // devices.
  none.AddSource("never listed");
  kova::platform::SetMidiSystem(&none);
  // MIDI_init still answers 1 without a service; only the printed line and the empty tables tell.
  const std::string log = kova::test::StdoutOf([] { EXPECT_EQ(MIDI_init(1, nullptr), 1); });
  EXPECT_EQ(MIDI_IN_DEVs, 0);
  EXPECT_EQ(MIDI_OUT_DEVs, 0);
  EXPECT_NE(log.find("no sequencer"), std::string::npos);
  MIDI_uninit();
  // Both fakes are locals, so the global pointer must leave them before the test returns.
  kova::platform::SetMidiSystem(previous);
}
