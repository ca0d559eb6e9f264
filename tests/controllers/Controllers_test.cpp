// The controller host on the fake MIDI and HID services and the scripts it runs.
#include "controllers/Controllers.h"

#include <gtest/gtest.h>

#include "fixtures/CaptureStdout.h"
#include "fixtures/ControllerFixture.h"
#include "soundio/QZAudioMidiUtils.h"

using kova::test::ControllerFixture;
using kova::test::ScriptText;
using kova::test::StdoutOf;

namespace {

const std::vector<uint8_t> kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
// Five header bytes come first, so the identity a script is matched against starts at the sixth
// byte, 0x01, and the whole message is 15 bytes long.
const std::vector<uint8_t> kReply0102 = {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x01, 0x02, 0x03,
                                         0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xF7};

// Each callback joins its arguments into the command name, so a test can compare a whole call as
// one string. The last field of a note is the code of the text's final character, which is NaN
// when the text is empty.
const char* kPadScript = R"(
function getControllerUserFriendlyName() { return "Pad Script"; }
function getSupportedMidiSysExIdString() { return "0102"; }
function getSupportedMidiDeviceNameForOutput() { return "Pad"; }
function controllerInit(id) { call("init:" + id); }
function controllerDeinit(id) { call("deinit:" + id); }
function messageReceived(id, s, c, d1, d2) { call("msg:" + [id, s, c, d1, d2].join(",")); }
function timerTick(id) { call("tick:" + id); }
function notificationReceived(id, name, deck, v, dv, text) {
  call("note:" + [id, name, deck, v, dv, text.length, text.charCodeAt(text.length - 1)].join(","));
}
)";

// Builds a script with no SysEx identity, so it can be bound through its input name but not
// through a reply. The label goes into the command names, which tells apart the calls of several
// scripts in one test.
std::string ByName(const std::string& label, const std::string& input,
                   const std::string& output = "Pad") {
  return ScriptText("function getControllerUserFriendlyName() { return '" + label + "'; }\n"
                    "function getSupportedMidiDeviceNameForInput() { return '" + input + "'; }\n"
                    "function getSupportedMidiDeviceNameForOutput() { return '" + output + "'; }\n"
                    "function controllerInit(id) { call('init" + label + ":' + id); }\n"
                    "function messageReceived(id, s, c, d1, d2) { call('msg" + label + "'); }\n");
}

class Host : public ControllerFixture {
 protected:
  // Pad is input 0 and has a destination of the same name; Keys is input 1 and has none. That
  // difference decides whether a slot sends an identity request and waits, or is bound by name at
  // once.
  void SetUp() override {
    ControllerFixture::SetUp();
    midi_.AddSource("Pad");
    midi_.AddSource("Keys");
    midi_.AddDestination("Pad");
  }
};

}  // namespace

// Follows a slot from the identity request to a bound script. The script's "0102" has to match
// just the beginning of the identity in the reply, 0102030405.
TEST_F(Host, AnIdentityReplyBindsTheScriptWhoseIdItBeginsWithOnce) {
  Script("pad.js", ScriptText(kPadScript));
  Start();
  ASSERT_EQ(totalScripts, 1);
  EXPECT_STREQ(controllerJScripts[0]->friendlyName, "Pad Script");
  Select(0);
  ASSERT_EQ(midi_.Sent(0).size(), 1u);
  EXPECT_EQ(midi_.Sent(0)[0], kIdentityRequest);
  CQZHardwareController* slot = CQZHardwareController::instances[0];
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->identified, 0);
  std::string log = StdoutOf([&] { midi_.Deliver(0, kReply0102); });
  // The log shows the identity twice: its first five bytes, then everything from the sixth byte
  // through the closing F7.
  EXPECT_NE(log.find("SysEx (size:15) '0102030405', full '010203040506070809F7'"), std::string::npos)
      << log;
  // Nothing is bound on the reader thread; the main thread's turn binds.
  EXPECT_EQ(slot->identified, 0);
  EXPECT_TRUE(hooks_.calls.empty());
  Drain();
  EXPECT_EQ(slot->identified, 1);
  EXPECT_EQ(slot->scriptIndex, 0);
  ASSERT_EQ(hooks_.Named("init").size(), 1u);
  EXPECT_EQ(hooks_.Named("init")[0].name, "init:0");
  // A second reply binds nothing and calls nothing.
  midi_.Deliver(0, kReply0102);
  Drain();
  EXPECT_EQ(hooks_.Named("init").size(), 1u);
  // Messages now reach the script.
  midi_.Deliver(0, {0x93, 60, 127});
  Drain();
  ASSERT_EQ(hooks_.Named("msg").size(), 1u);
  // Status 0x93 reaches the script split in two: 0x90, which is 144, and channel 3.
  EXPECT_EQ(hooks_.Named("msg")[0].name, "msg:0,144,3,60,127");
  EXPECT_TRUE(hooks_.learned.empty());
}

// "pad" and "PAD" both match the input "Pad", so names are compared without regard to case. Script
// C names Keys and stays out of it.
TEST_F(Host, WithoutAReplyEveryScriptNamingTheInputIsInitialisedAndTheLastStaysBound) {
  Script("a.js", ByName("A", "pad"));
  Script("b.js", ByName("B", "PAD"));
  Script("c.js", ByName("C", "Keys", "Nowhere"));
  Start();
  Select(0);
  CQZHardwareController* slot = CQZHardwareController::instances[0];
  // Ticks go in pairs because a MIDI slot acts on every second one, so each pair gives the slot
  // one chance to check its wait.
  Tick(2);
  EXPECT_EQ(slot->identified, 0);  // not yet two seconds
  clock_.now = clock_.now + 2000;
  Tick(2);
  EXPECT_EQ(slot->identified, 1);
  ASSERT_EQ(hooks_.Named("init").size(), 2u);
  EXPECT_EQ(hooks_.Named("init")[0].name, "initA:0");
  EXPECT_EQ(hooks_.Named("init")[1].name, "initB:0");
  // Index 1 is b.js, the later of the two matches. Both got controllerInit, but the slot keeps a
  // single script index.
  EXPECT_EQ(slot->scriptIndex, 1);
  // A reply that arrives now is late and binds nothing.
  midi_.Deliver(0, kReply0102);
  Drain();
  EXPECT_EQ(slot->scriptIndex, 1);
  EXPECT_EQ(hooks_.Named("init").size(), 2u);
}

// The identity 47112233 fits no script, although script A does name this input.
TEST_F(Host, AReplyMatchingNoScriptBindsNothingAndMessagesGoToTheLearnedMap) {
  Script("a.js", ByName("A", "Pad"));
  Start();
  Select(0);
  midi_.Deliver(0, {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x47, 0x11, 0x22, 0x33, 0xF7});
  Drain();
  CQZHardwareController* slot = CQZHardwareController::instances[0];
  // Here identified means that the search is over, not that a script was found; the index -1 says
  // that none was.
  EXPECT_EQ(slot->identified, 1);
  EXPECT_EQ(slot->scriptIndex, -1);
  clock_.now = clock_.now + 5000;
  Tick(4);
  EXPECT_TRUE(hooks_.Named("init").empty());  // no name fallback after a reply
  midi_.Deliver(0, {0xB0, 7, 64});
  Drain();
  ASSERT_EQ(hooks_.learned.size(), 1u);
  // With no script bound, the message goes to the learned map, again split into status 0xB0 and
  // channel 0.
  EXPECT_EQ(hooks_.learned[0], (std::vector<int>{0xB0, 0, 7, 64}));
}

// Without an output there is nowhere to send a request, so no wait is needed and the name decides
// during Select.
TEST_F(Host, AnInputWithoutOutputIsBoundByNameAtOnce) {
  Script("c.js", ByName("C", "keys", "Nowhere"));
  Start();
  Select(1);
  // Slots are numbered by creation, not by input: input 1 takes slot 0 here.
  CQZHardwareController* slot = CQZHardwareController::instances[0];
  EXPECT_EQ(slot->midiOutIndex, -1);
  EXPECT_EQ(slot->identified, 1);
  ASSERT_EQ(hooks_.Named("init").size(), 1u);
  EXPECT_TRUE(midi_.Sent(0).empty());
}

// A queued record must match the generation of its slot, not just its number. Otherwise the first
// message, sent to the old slot, would reach the script of the new one.
TEST_F(Host, RecordsOfADeselectedOrRecreatedSlotAreDropped) {
  Script("c.js", ByName("C", "Keys", "Nowhere"));
  Start();
  Select(1);
  midi_.Deliver(1, {0x90, 1, 1});
  // Deselect and select again before the main thread drains: same slot, new generation.
  setMidiDeviceInputSelected(1, 0);
  ReInitializeMIDI();
  Select(1);
  midi_.Deliver(1, {0x90, 2, 2});
  Drain();
  EXPECT_EQ(hooks_.Named("msgC").size(), 1u);
  // The stale record is dropped altogether; it does not fall through to the learned map either.
  EXPECT_TRUE(hooks_.learned.empty());
}

TEST_F(Host, SlotsAreLimitedToSixteenAndAnInputGetsOne) {
  // Together with Pad and Keys this makes 19 sources, indexes 0 to 18, which is more than there
  // are slots.
  for (int i = 0; i < 17; ++i) midi_.AddSource("more " + std::to_string(i));
  Start();
  for (int i = 0; i < MIDI_IN_DEVs; ++i) Select(i);
  Select(0);
  int used = 0;
  for (auto* c : CQZHardwareController::instances) used += c != nullptr;
  EXPECT_EQ(used, 16);
  // The value 5 is a marker that shows whether Create writes to its out parameter. With all slots
  // taken it writes -1; for an input that already has a slot it returns null and leaves the 5
  // alone.
  int slot = 5;
  EXPECT_EQ(CQZHardwareController::Create(18, -1, &slot), nullptr);
  EXPECT_EQ(slot, -1);
  slot = 5;
  EXPECT_EQ(CQZHardwareController::Create(0, -1, &slot), nullptr);  // already has a slot
  EXPECT_EQ(slot, 5);
}

// Deselecting takes the connection count from 1 to 0 and frees the slot, with controllerDeinit
// called once on the way.
TEST_F(Host, DeselectingCallsDeinitBeforeThePortsClose) {
  Script("c.js", ByName("C", "Keys", "Nowhere") + "function controllerDeinit(id) { call('deinit:' + id); }");
  Start();
  Select(1);
  EXPECT_EQ(midi_.Connections(1), 1);
  setMidiDeviceInputSelected(1, 0);
  ReInitializeMIDI();
  EXPECT_EQ(hooks_.Named("deinit").size(), 1u);
  EXPECT_EQ(midi_.Connections(1), 0);
  EXPECT_EQ(CQZHardwareController::instances[0], nullptr);
}

// The script asks for its own teardown through the hooks: status 0x90 closes the whole host, any
// other status deselects input 1. Either request has to wait until messageReceived returns,
// because freeing the slot or the script engine sooner would pull them from under the running
// call.
TEST_F(Host, TeardownAskedForInsideAScriptCallRunsAfterIt) {
  Script("c.js", ScriptText(R"(
function getSupportedMidiDeviceNameForInput() { return 'Keys'; }
function getSupportedMidiDeviceNameForOutput() { return 'x'; }
function messageReceived(id, s) {
  call(s == 0x90 ? 'closeapp' : 'deselect', 1);
  call('after:' + id);   // the slot and this script still exist here
}
function controllerDeinit(id) { call('deinit:' + id); }
)"));
  Start();
  Select(1);
  // Both records are queued before the drain. The first one's deselect takes effect between them,
  // so the second has no slot left to go to.
  midi_.Deliver(1, {0xB0, 1, 1});
  midi_.Deliver(1, {0xB0, 1, 2});
  Drain();
  EXPECT_EQ(hooks_.Named("after").size(), 1u);  // the second record found its slot gone
  EXPECT_EQ(hooks_.Named("deinit").size(), 1u);
  EXPECT_EQ(CQZHardwareController::instances[0], nullptr);
  // Deselecting freed the slot but kept the loaded scripts, so selecting the input again binds the
  // same script.
  Select(1);
  midi_.Deliver(1, {0x90, 1, 1});
  Drain();
  EXPECT_EQ(hooks_.Named("after").size(), 2u);
  EXPECT_EQ(totalScripts, 0);  // closing freed the scripts after the call
  EXPECT_EQ(CQZHardwareController::instances[0], nullptr);
}

TEST_F(Host, NotificationsReachBoundScriptsWithTextsMadeValid) {
  Script("pad.js", ScriptText(kPadScript));
  Start();
  Select(0);
  midi_.Deliver(0, kReply0102);
  Drain();
  // The stray byte 0xFF is not valid UTF-8 and becomes U+FFFD, code 65533, which gives a length of
  // 3. The null text below arrives as an empty string.
  CQZHardwareController::SendNotificationToAll("play", 1, 1, 0.5, "ok\xFF");
  CQZHardwareController::SendNotificationToAll("title", -1, 0, 0, nullptr);
  const auto notes = hooks_.Named("note");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].name, "note:0,play,1,1,0.5,3,65533");
  EXPECT_EQ(notes[1].name, "note:0,title,-1,0,0,0,NaN");
}

// Six ticks give three timerTick calls.
TEST_F(Host, MidiSlotsTickEverySecondTick) {
  Script("c.js", ByName("C", "Keys", "Nowhere") + "function timerTick(id) { call('tick'); }");
  Start();
  Select(1);
  Tick(6);
  EXPECT_EQ(hooks_.Named("tick").size(), 3u);
}

// ----- HID

namespace {
// A read without the final 1 gives -1 when the value is unchanged; with it, the current value
// comes back regardless. Byte 512 lies past the page and gives -1, while type 4 at index 127
// covers the last four bytes, 508 to 511, and gives 0. Type 3 gives -1, and page 9 yields the same
// 0x80 as page 0.
const char* kHidScript = R"(
function getControllerType() { return "Hid"; }
function getSupportedHidDeviceVID() { return 0x6F8; }
function getSupportedHidDevicePID() { return 0xB105; }
function controllerInit(id) { call("init:" + id); }
function messageReceivedHid(id) {
  call("hid:" + [getHidData(id, 0, 1, 1), getHidData(id, 0, 0, 0), getHidData(id, 0, 2, 1, 0, 1),
                 getHidData(id, 0, 1, 512, 0, 1), getHidData(id, 0, 4, 127, 0, 1),
                 getHidData(id, 0, 3, 0, 0, 1), getHidData(id, 9, 1, 0, 0, 1)].join(","));
}
)";
}  // namespace

// Two units share vendor and product ids and differ by path, so each gets its own slot; the third
// device matches no script and gets none. HID slots appear during Start, without a Select.
TEST_F(Host, IdenticalHidUnitsGetASlotEachAndReportsFillTheBanks) {
  const int a = hid_.AddDevice(0x6F8, 0xB105, "Console", "/dev/hidraw3");
  const int b = hid_.AddDevice(0x6F8, 0xB105, "Console", "/dev/hidraw4");
  hid_.AddDevice(0x1234, 0x1, "Other", "/dev/hidraw5");
  Script("hid.js", ScriptText(kHidScript));
  Start();
  ASSERT_NE(CQZHardwareController::instances[0], nullptr);
  ASSERT_NE(CQZHardwareController::instances[1], nullptr);
  EXPECT_EQ(CQZHardwareController::instances[2], nullptr);
  EXPECT_EQ(hid_.Device(a).opened, 1);
  EXPECT_EQ(hid_.Device(b).opened, 1);
  EXPECT_EQ(hooks_.Named("init").size(), 2u);
  hid_.QueueReport(a, {0x80, 0x10, 0x34, 0x12});
  hid_.QueueReport(a, {0x80, 0x11, 0x34, 0x12});
  // One tick reads both queued reports, calling the script after each. Word 1 is bytes 2 and 3,
  // low byte first: 0x34, 0x12 gives 0x1234, or 4660.
  Tick();
  const auto reports = hooks_.Named("hid");
  ASSERT_EQ(reports.size(), 2u);
  // First report: nothing differs from the previous bank (it is the same report).
  EXPECT_EQ(reports[0].name, "hid:-1,-1,4660,-1,0,-1,128");
  // Second: byte 1 changed; bit 0 (the top bit of byte 0) did not.
  EXPECT_EQ(reports[1].name, "hid:17,-1,4660,-1,0,-1,128");
  EXPECT_EQ(CQZHardwareController::instances[0]->reportSize, 4);
}

// The six-byte report is read before timerTick runs in the same tick, so setHidData already knows
// to send six bytes.
TEST_F(Host, HidWritesUseTheFirstReportsLengthAndStayInsideThePage) {
  const int a = hid_.AddDevice(0x6F8, 0xB105, "Console", "/dev/hidraw3");
  Script("hid.js", ScriptText(std::string(kHidScript) + R"(
function timerTick(id) {
  setHidData(id, 0, 0, 8, 1);              // bit 8: top bit of byte 1, sent at once
  setHidData(id, 0, 1, 600, 7, 0, 1);      // outside the page: nothing written, page sent
  setHidData(id, 0, 2, 1, 0xABCD, 0, 0);   // not sent
  sendHid(id, [1, 2, 3], 64);
  sendHid(id, new Array(513).fill(1), 513);
  setHidData(id, 5, 1, 0);                 // too few arguments
  setHidData(9, 0, 1, 0, 1);               // no such slot
}
)"));
  Start();
  hid_.QueueReport(a, {9, 9, 9, 9, 9, 9});
  std::string log = StdoutOf([&] { Tick(); });
  const auto& written = hid_.Device(a).written;
  ASSERT_EQ(written.size(), 3u) << log;
  EXPECT_EQ(written[0], (std::vector<uint8_t>{0, 0x80, 0, 0, 0, 0}));
  // The write to byte 600 changed nothing, yet its send flag still sent the page, so the bit set
  // earlier appears again.
  EXPECT_EQ(written[1], (std::vector<uint8_t>{0, 0x80, 0, 0, 0, 0}));
  // sendHid takes its length from the array when the requested size, here 64, is larger. A size of
  // 513 exceeds the 512-byte page and is refused, which is why there are three writes in all.
  EXPECT_EQ(written[2], (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_NE(log.find("js sendHid (uniqueId=0, size=513) refused"), std::string::npos) << log;
  EXPECT_NE(log.find("js setHidData params error"), std::string::npos);
  EXPECT_NE(log.find("js setHidData (uniqueId=9) ERROR - can not find owner"), std::string::npos);
  // The word written without sending sits in the output bank.
  // sendHid copied [1, 2, 3] over the start of the output page; the high byte of the word
  // written without sending is still there.
  const uint8_t* page = CQZHardwareController::instances[0]->outputBank[0];
  // The word 0xABCD was stored low byte first, 0xCD in byte 2 and 0xAB in byte 3. The 3 from
  // sendHid then replaced 0xCD.
  EXPECT_EQ(std::vector<int>(page, page + 4), (std::vector<int>{1, 2, 3, 0xAB}));
}

// A failed read does not end the tick: timerTick still runs, and its failed write is logged with a
// count of -1 and the device's error text.
TEST_F(Host, AFailedHidWriteAndReadAreLogged) {
  const int a = hid_.AddDevice(0x6F8, 0xB105, "Console", "/dev/hidraw3");
  Script("hid.js", ScriptText(std::string(kHidScript) + "function timerTick(id) { sendHid(id, [1], 1); }"));
  Start();
  hid_.Device(a).failWrites = true;
  hid_.Device(a).failReads = true;
  const std::string log = StdoutOf([&] { Tick(); });
  EXPECT_NE(log.find("HID: unable to read"), std::string::npos);
  EXPECT_NE(log.find("SendHID (size=1) numw=-1"), std::string::npos);
  EXPECT_NE(log.find("error - 'device unplugged'"), std::string::npos);
}

// A unit that fails to open still occupies a slot and its script still gets timerTick, but on
// every second tick: four ticks give two calls. An open unit ticks every time.
TEST_F(Host, AHidUnitThatCannotBeOpenedGetsNoReadsAndTicksLikeAMidiSlot) {
  const int a = hid_.AddDevice(0x6F8, 0xB105, "Console", "/dev/hidraw3");
  hid_.Device(a).openable = false;
  hid_.QueueReport(a, {1, 2, 3});
  Script("hid.js", ScriptText(std::string(kHidScript) + "function timerTick(id) { call('tick'); }"));
  Start();
  ASSERT_NE(CQZHardwareController::instances[0], nullptr);
  EXPECT_TRUE(hooks_.Named("init").empty());  // no device: no controllerInit
  Tick(4);
  EXPECT_EQ(hooks_.Named("tick").size(), 2u);
  EXPECT_TRUE(hooks_.Named("hid").empty());
  // The queued report is still there, which shows that the device was not read.
  EXPECT_EQ(hid_.Device(a).input.size(), 1u);
}
