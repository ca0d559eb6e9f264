// Start-up finds the built-in driver's model by the MIDI port names, opens its ports and
// starts it; shut-down stops it and closes them.
#include <gtest/gtest.h>

#include "controllers/ControllerDrivers.h"
#include "controllers/Controllers.h"
#include "controllers/QZControllersBehringer.h"
#include "controllers/QZMidiQueue.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/DriverFixture.h"
#include "soundio/QZAudioMidiUtils.h"
#include "soundio/QZMidi.h"

using kova::test::Bytes;

// The suite keeps the name its cases are known by.
using DriverRig = kova::test::DriverFixture;
using kova::test::StdoutOf;

namespace {

struct DetectionCase {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  // Compared with controllerType after start-up; 0 means that no driver runs.
  int type;
  int input;   // index of the opened input, -1 none
  int output;  // index of the opened output, -1 none
  const char* line;  // a debug line that start-up writes, "" none
};

// The type follows the input: in the mixed case the first match is the Rmx at input 1, so the type
// is 0x400 although the output opened is a Mk2. The Xponent and Reloop rows expect output -1 even
// where an output of the same name is listed. The debug lines print the type in decimal, so 0x400
// reads 1024.
const DetectionCase kDetection[] = {
    {{"USB BCD-2000 MIDI 1"}, {"USB BCD-2000 MIDI 1"}, 0x1, 0, 0, "controllerType = 1"},
    {{"Behringer BCD2000 Port"}, {}, 0x1, 0, -1, "controllerType = 1"},
    {{"Behringer BCD-3000 MIDI"}, {"Behringer BCD-3000 MIDI"}, 0x2, 0, 0, "controllerType = 2"},
    {{"x BCD3000 y"}, {}, 0x2, 0, -1, "controllerType = 2"},
    {{"M-Audio Xponent MIDI 1"}, {"M-Audio Xponent MIDI 1"}, 0x8000, 0, -1,
     "yes, we found a 'M-Audio Xponent' controller (in)"},
    {{"Reloop IE2 Port 1"}, {"Reloop IE2 Port 1"}, 0x10000, 0, -1,
     "yes, we found a 'Reloop Digital Jockey 2 Interface Edition' controller (in)"},
    {{"Reloop Digital Jockey - IE2 MIDI"}, {}, 0x10000, 0, -1,
     "yes, we found a 'Reloop Digital Jockey 2 Interface Edition' controller (in)"},
    {{"Hercules DJ Control MP3 MIDI"}, {"Hercules DJ Control MP3 MIDI"}, 0x100, 0, 0,
     "controllerType = 256"},
    {{"Hercules DJ Console Mk2 MIDI"}, {"Hercules DJ Console Mk2 MIDI"}, 0x80, 0, 0,
     "yes, we found a 'Hercules DJ Console Mk2' controller (out)"},
    {{"Hercules DJ Console Mk2 MIDI"}, {}, 0x80, 0, -1,
     "yes, we found a 'Hercules DJ Console Mk2' controller (in)"},
    {{"Hercules DJ Console Rmx MIDI"}, {"Hercules DJ Console Rmx MIDI"}, 0x400, 0, 0,
     "yes, we found a 'Hercules DJ Console RMX' controller (in)"},
    {{"Hercules DJ Control MP3 e2 MIDI"}, {"Hercules DJ Control MP3 e2 MIDI"}, 0x1000, 0, 0,
     "yes, we found a 'Hercules DJ Control MP3 e2' controller (out)"},
    // The first matching input wins; the outputs are searched on their own.
    {{"Midi Through", "DJ Console Rmx", "BCD2000"}, {"Midi Through", "DJ Console Mk2"}, 0x400, 1,
     1, "controllerType = 1024"},
    // The port names the devices' own drivers give, whatever their letter case.
    {{"Hercules DJ Console RMX MIDI"}, {"Hercules DJ Console RMX MIDI"}, 0x400, 0, 0,
     "yes, we found a 'Hercules DJ Console RMX' controller (out)"},
    {{"Some Keyboard", "hercules dj console mk2", "BCD2000"}, {"HERCULES DJ CONSOLE MK2"}, 0x80, 1,
     0, "controllerType = 128"},
    {{"usb bcd-3000 midi"}, {"usb bcd-3000 midi"}, 0x2, 0, 0, "controllerType = 2"},
    {{"M-AUDIO XPONENT"}, {}, 0x8000, 0, -1, "yes, we found a 'M-Audio Xponent' controller (in)"},
    {{"Some Keyboard"}, {}, 0, -1, -1, "controllerType = 0"},
};

}  // namespace

TEST_F(DriverRig, TheModelIsFoundByPortNameAndItsPortsOpened) {
  for (size_t i = 0; i < std::size(kDetection); ++i) {
    const DetectionCase& c = kDetection[i];
    SCOPED_TRACE("case " + std::to_string(i) + ": " + c.inputs.front());
    // Start runs inside the capture, so its debug lines land in log while the driver stays started
    // for the checks below.
    const std::string log = StdoutOf([&] { Start(c.inputs, c.outputs); });
    EXPECT_EQ(controllerType.load(), c.type);
    // An ASSERT, as the lines after it dereference the pointer: a missing input must end the test,
    // not crash it.
    ASSERT_EQ(MidiInController != nullptr, c.input >= 0);
    if (c.input >= 0) {
      EXPECT_EQ(MidiInController->index, c.input);
      EXPECT_EQ(MidiInController->open, 1);
      EXPECT_EQ(midi_->Connections(c.input), 1);
    }
    ASSERT_EQ(MidiOutController != nullptr, c.output >= 0);
    if (c.output >= 0) {
      EXPECT_EQ(MidiOutController->index, c.output);
    }
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    // Shut-down closes the ports and forgets the model.
    deinitControllers();
    EXPECT_EQ(MidiInController, nullptr);
    EXPECT_EQ(MidiOutController, nullptr);
    EXPECT_EQ(controllerType.load(), 0);
    // Checks each listed source, not just the opened one, so a connection to a wrong port is
    // noticed too.
    for (int s = 0; s < static_cast<int>(c.inputs.size()); ++s) EXPECT_EQ(midi_->Connections(s), 0);
    // The fresh service has empty port lists; without it the next case's names would be added
    // after these and its indexes would not fit.
    Reset();
  }
}

// The e2's port name begins with the whole name DJ Control MP3, so a search for the shorter name
// matches it too; the type must still be 0x1000, not 0x100.
TEST_F(DriverRig, AnMP3e2IsNotTakenForAnMP3AndWritesNoBehringerOrMP3Line) {
  const std::string log = StdoutOf([&] { Start({"DJ Control MP3 e2"}, {"DJ Control MP3 e2"}); });
  EXPECT_EQ(controllerType.load(), 0x1000);
  EXPECT_NE(log.find("yes, we found a 'Hercules DJ Control MP3 e2' controller (in)"),
            std::string::npos);
  EXPECT_EQ(log.find("Mk2"), std::string::npos);
}

// Both ports would match a BCD2000, so the missing window alone keeps the driver from starting.
// The flag has to be cleared before Start, as initControllers runs inside it.
TEST_F(DriverRig, WithoutAMainWindowNoDriverStarts) {
  hooks_.window = false;
  Start({"BCD2000"}, {"BCD2000"});
  EXPECT_EQ(controllerType.load(), 0);
  EXPECT_EQ(MidiInController, nullptr);
  EXPECT_EQ(MidiOutController, nullptr);
  EXPECT_TRUE(startLights_.empty());
}

// The record's source is not the type: the Mk2 (0x80) and the MP3 (0x100) both queue as 2, and
// types 0x400 and 0x800 both as 4.
TEST_F(DriverRig, EachModelQueuesWithItsSource) {
  struct Row {
    const char* name;
    int type;
    int source;
  };
  const Row rows[] = {{"BCD2000", 0x1, 1},          {"DJ Console Mk2", 0x80, 2},
                      {"DJ Control MP3", 0x100, 2}, {"DJ Console Rmx", 0x400, 4},
                      {"Xponent", 0x8000, 8},       {"Reloop IE2", 0x10000, 16},
                      {"DJ Control MP3 e2", 0x1000, 32}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start({row.name});
    ASSERT_EQ(controllerType.load(), row.type);
    // Deliver is called directly, since Inject would also run the processing turn and the record
    // would no longer wait in the queue to be read.
    ASSERT_TRUE(midi_->Deliver(0, {0xB0, 99, 5}));
    TQZMidiRecord record;
    ASSERT_EQ(theMIDIqueue.getBlock(&record, 32), 1);
    EXPECT_EQ(record.controller, 0);
    EXPECT_EQ(record.source, row.source);
    EXPECT_EQ(record.status, 0xB0);
    EXPECT_EQ(record.data1, 99);
    EXPECT_EQ(record.data2, 5);
    MIDIProcessRequestCallback(nullptr, 0);
    Reset();
  }
  // The Steel is an RMX-series model.
  controllerType.store(0x800);
  // No driver is started here; the callback is called by hand with just the type set, and the
  // source must follow from that type.
  MIDICallbackHercules(nullptr, 0xB0, 0, 1, 2, 0);
  TQZMidiRecord record;
  ASSERT_EQ(theMIDIqueue.getBlock(&record, 32), 1);
  EXPECT_EQ(record.source, 4);
  // The type was set without a start, so it is put back by hand before TearDown runs
  // deinitControllers.
  controllerType.store(0);
}

// The same play message is injected twice. With the slot selected it ends in the learned map; once
// the slot is deselected, the driver that was running all along gets it again and plays deck A.
// Each change of selection needs its ReInitializeMIDI before the next message.
TEST_F(DriverRig, AScriptedSlotOnTheDriversInputGetsItsMessagesWhileItExists) {
  Start({"BCD2000"}, {"BCD2000"});
  setMidiDeviceInputSelected(0, 1);
  ReInitializeMIDI();
  ASSERT_NE(CQZHardwareController::Slot(0), nullptr);
  Inject({0x90, 18, 127});
  // The slot has no script: the message reaches the learned map through it, not the driver.
  EXPECT_EQ(TakeLog(), (kova::test::Lines{"learned 90 c0 n18 v127"}));
  setMidiDeviceInputSelected(0, 0);
  ReInitializeMIDI();
  Inject({0x90, 18, 127});
  EXPECT_EQ(TakeLog(), (kova::test::Lines{"deck_play_pause@0 90 c0 n18 v127 s1"}));
}
