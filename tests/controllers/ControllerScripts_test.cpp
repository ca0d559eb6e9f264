// Loading controller scripts and what they can do: the natives, the conversions, the
// limits on time, memory and size, and the skin script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/CaptureStdout.h"
#include "fixtures/ControllerFixture.h"
#include "soundio/QZAudioMidiUtils.h"

using kova::test::ControllerFixture;
using kova::test::ScriptText;
using kova::test::StdoutOf;

namespace {

// Gives the tests one input and one output, both at index 0 of their lists. A test writes its
// scripts first and then calls Start, because Start is what loads them. BindKeys ties "Keys" to a
// script, and Message sends it something to handle.
class Scripts : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    midi_.AddSource("Keys");
    midi_.AddDestination("Keys Out");
  }
  // Starts with the scripts written so far and binds "Keys" to the script named keys.
  std::string StartLogged() {
    return StdoutOf([&] { Start(); });
  }
  // Compares the whole friendlyName, case included, and gives nullptr when no loaded script has
  // it.
  TControllerJScript* Find(const char* name) {
    for (int i = 0; i < totalScripts; ++i) {
      if (std::strcmp(controllerJScripts[i]->friendlyName, name) == 0) return controllerJScripts[i];
    }
    return nullptr;
  }
  // A script bound to the "Keys" input (no output) running body on every message.
  void KeysScript(const std::string& file, const std::string& label, const std::string& body) {
    // The body is pasted in as the inside of messageReceived, so it can read id, s, c, d1 and d2.
    // Many bodies branch on d1, which lets one script play several parts. The label ends up
    // between single quotes in the script and so must not contain one.
    Script(file, ScriptText("function getControllerUserFriendlyName() { return '" + label + "'; }\n"
                            "function getSupportedMidiDeviceNameForInput() { return 'Keys'; }\n"
                            "function getSupportedMidiDeviceNameForOutput() { return 'Keys Out'; }\n"
                            "function messageReceived(id, s, c, d1, d2) {\n" + body + "\n}\n"));
  }
  // Binds the Keys input (its output answers no identity request: the time-out binds).
  void BindKeys() {
    // Needs Start to have run. The selection comes first because the wait for a reply begins
    // there; only then does moving the clock 3000 ms make the ticks see a wait that has run out.
    Select(0);
    clock_.now = clock_.now + 3000;
    Tick(2);
  }
  // Delivery and handling both happen inside the capture, so the returned text is what was printed
  // for this one message. The value d1 arrives in the script as its fourth parameter.
  std::string Message(uint8_t d1 = 1) {
    return StdoutOf([&] {
      midi_.Deliver(0, {0xB0, d1, 0});
      Drain();
    });
  }
};

}  // namespace

// Ten files are written and four load: .hidden.js, c_bom.js, e_kind.js and f_sysex.js. Each of the
// others breaks one loading rule.
TEST_F(Scripts, LoadingRulesAndTheirLogLines) {
  // Written without ScriptText, so it has no getLanguageVersion; the log reports that as version
  // -1.
  Script("a_none.js", "function getFileVersion() { return 3; }");
  Script("b_two.js", "function getLanguageVersion() { return 2; }");
  Script("c_bom.js", "\xEF\xBB\xBF" + ScriptText("function getControllerType() { return 'Hid'; }\n"
                                                    "function getControllerUserFriendlyName() { return 'bom'; }"));
  // The literal is in two pieces because a hex escape takes in every hex digit that follows.
  // Joined up, the f of "function" would be read as part of \xBF.
  Script("d_bombad.js", "\xEF\xBB\xBF" "function (");
  Script("e_kind.js", ScriptText("function getControllerType() { return 'hID'; }\n"
                                 "function getControllerUserFriendlyName() { return 'kind'; }"));
  Script("f_sysex.js", ScriptText("function getSupportedMidiSysExIdString() { return '00201F'; }\n"
                                  "function getSupportedMidiDeviceNameForInput() { return 'In'; }\n"
                                  "function getControllerUserFriendlyName() { return 'sysex'; }\n"
                                  "function getFileVersion() { return 7.5; }"));
  // 70 * 1024 is 71680 characters, past the limit of 65535 bytes named in the log.
  Script("g_big.js", ScriptText("var x = '" + std::string(70 * 1024, 'x') + "';"));
  Script("h_throw.js", ScriptText("throw new Error('at load');"));
  Script("notes.txt", ScriptText(""));
  Script(".hidden.js", ScriptText("function getControllerUserFriendlyName() { return 'hidden'; }"));
  const std::string log = StartLogged();
  EXPECT_NE(log.find("error - js script getLanguageVersion: -1"), std::string::npos) << log;
  EXPECT_NE(log.find("error - js script getLanguageVersion: 2"), std::string::npos);
  // BOM=1 shows that the byte order mark was noticed, so the syntax error comes from the script
  // text and not from the three bytes before it.
  EXPECT_NE(log.find("error - script was not evaluated ok BOM=1 '" + dir_.file("scripts/d_bombad.js")),
            std::string::npos);
  EXPECT_NE(log.find("error - js script larger than 65535 bytes is not loaded"), std::string::npos);
  EXPECT_NE(log.find("at load"), std::string::npos);
  EXPECT_NE(log.find("script NOT loaded '" + dir_.file("scripts/g_big.js") + "'"), std::string::npos);
  // Sorted by name, hidden files included.
  ASSERT_EQ(totalScripts, 4);
  // A dot sorts before the letters, which puts .hidden.js ahead of c_bom.js.
  EXPECT_STREQ(controllerJScripts[0]->friendlyName, "hidden");
  EXPECT_STREQ(controllerJScripts[1]->friendlyName, "bom");
  // The type text maps to a number: 'Hid' gives 1, the unknown spelling 'hID' gives -1, and a
  // script without getControllerType, such as f_sysex.js, gets 0.
  EXPECT_EQ(controllerJScripts[1]->kind, 1);
  EXPECT_EQ(Find("kind")->kind, -1);
  TControllerJScript* sysex = Find("sysex");
  EXPECT_EQ(sysex->kind, 0);
  EXPECT_EQ(sysex->fileVersion, 8);  // floor(7.5 + 0.5)
  EXPECT_STREQ(sysex->sysExId1, "00201F");
  EXPECT_STREQ(sysex->outputName1, "none");  // an id but no output name: neither filled
  EXPECT_STREQ(sysex->inputName1, "none");
}

TEST_F(Scripts, OverlongTextsAreCutAndAnEmptyIdCountsAsNone) {
  midi_.AddDestination("Keys");  // the input's own output: an identity request is sent
  // The accented letter takes two bytes in UTF-8, so this name is 600 bytes long. The second id is
  // 200 plain one-byte characters, which can be cut at any position.
  Script("long.js", ScriptText("function getControllerUserFriendlyName() { return '\xC3\xA9'.repeat(300); }\n"
                               "function getSupportedMidiSysExIdString() { return ''; }\n"
                               "function getSupportedMidiSysExIdString2() { return 'AB'.repeat(100); }\n"
                               "function controllerInit() { call('init'); }"));
  Start();
  ASSERT_EQ(totalScripts, 1);
  // 126 bytes are 63 two-byte letters. A 127th byte would be the first half of the 64th.
  EXPECT_EQ(std::strlen(controllerJScripts[0]->friendlyName), 126u);  // whole characters only
  EXPECT_STREQ(controllerJScripts[0]->sysExId1, "none");
  EXPECT_EQ(std::strlen(controllerJScripts[0]->sysExId2), 63u);
  // The empty id would begin any reply; counted as none, it matches nothing.
  Select(0);
  // An identity reply in the MIDI standard's form: 06 02 marks it as a reply, and the identifying
  // bytes start at 0x47.
  midi_.Deliver(0, {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x47, 0x01, 0x02, 0x03, 0xF7});
  Drain();
  // The reply counts as an answer, so the controller is identified, yet no script is bound and
  // controllerInit never runs.
  EXPECT_EQ(CQZHardwareController::instances[0]->identified, 1);
  EXPECT_EQ(CQZHardwareController::instances[0]->scriptIndex, -1);
  EXPECT_TRUE(hooks_.Named("init").empty());
}

// Numbers are rounded as floor(x + 0.5): 2.5 gives 3 and -2.5 gives floor(-2.0) = -2. NaN,
// Infinity and 1e10, which does not fit an int, all become -1.
TEST_F(Scripts, CallPassesTheNameAndIntegersConvertedAsTheOldEngineDid) {
  KeysScript("k.js", "keys", R"(
    call("deckPlayPause", 1);
    call("conv", 2.5, -2.5, 1e10);
    call("more", NaN, Infinity, "7", 4, 5);
    call("x".repeat(300), true);
    call();
  )");
  Start();
  BindKeys();
  const std::string log = Message();
  // Five calls are made but four reach the hooks. The one without a name is only logged.
  ASSERT_EQ(hooks_.calls.size(), 4u) << log;
  EXPECT_EQ(hooks_.calls[0].name, "deckPlayPause");
  EXPECT_EQ(hooks_.calls[0].argCount, 1);
  EXPECT_EQ(hooks_.calls[0].args[0], 1);
  EXPECT_EQ(hooks_.calls[1].args, (std::vector<int>{3, -2, -1}));
  // argCount reports all five values after the name, while only the first three are handed over,
  // so a command must not read as many as argCount says.
  EXPECT_EQ(hooks_.calls[2].argCount, 5);
  EXPECT_EQ(hooks_.calls[2].args, (std::vector<int>{-1, -1, 7}));
  // The 300-character name is cut to 127, and true is passed as 1.
  EXPECT_EQ(hooks_.calls[3].name.size(), 127u);
  EXPECT_EQ(hooks_.calls[3].args[0], 1);
  EXPECT_NE(log.find("js function '' (0 params) unknown or bad params"), std::string::npos);
}

TEST_F(Scripts, SendMidiSendsOnlyValidMessages) {
  midi_.AddDestination("Keys");  // index 1: the output named like the input
  // Of the eight sendMidi calls only the first and seventh go out. The others have a missing
  // argument, channel 16, a status below 0x80, data above 127, text that is no number, and an id
  // with no controller behind it.
  Script("k.js", ScriptText(R"(
function getSupportedMidiDeviceNameForInput() { return 'Keys'; }
function getSupportedMidiDeviceNameForOutput() { return 'Keys'; }
function messageReceived(id) {
  sendMidi(id, 0x90, 2, 60, 127);
  sendMidi(id, 0x90, 2, 60);
  sendMidi(id, 0x90, 16, 60, 1);
  sendMidi(id, 0x10, 2, 60, 1);
  sendMidi(id, 0xB0, 0, 128, 1);
  sendMidi(id, 0xB0, 0, 1, "x");
  sendMidi(id, 0xB0, 0, 1.4, 2);
  sendMidi(15, 0xB0, 0, 1, 2);
}
)"));
  Start();
  Select(0);
  // Selecting sends an identity request to the output named like the input. Left in place, it
  // would be counted among the messages sent by the script.
  midi_.ClearSent();
  midi_.Deliver(0, {0xF0, 0x7E, 0, 0x06, 0x02, 0x55, 0, 0, 0, 0xF7});  // no id: binds nothing
  Drain();
  clock_.now = clock_.now + 3000;
  Tick(2);  // already identified: the time-out does not bind either
  EXPECT_EQ(CQZHardwareController::instances[0]->scriptIndex, -1);
  // Bind by hand to exercise the natives of a script without a sysex id.
  CQZHardwareController::instances[0]->scriptIndex = 0;
  const std::string log = Message();
  const auto sent = midi_.Sent(1);
  ASSERT_EQ(sent.size(), 2u) << log;
  // The channel is merged into the status byte: 0x90 with channel 2 gives 0x92.
  EXPECT_EQ(sent[0], (std::vector<uint8_t>{0x92, 60, 127}));
  // From the call with 1.4 as data1, which is rounded to 1 before the range is checked.
  EXPECT_EQ(sent[1], (std::vector<uint8_t>{0xB0, 1, 2}));
  EXPECT_NE(log.find("js sendMidi params error -- should be: sendMidi(uniqueId,status,channel,data1,data2);"),
            std::string::npos);
  EXPECT_NE(log.find("js sendMidi (uniqueId=0) not sent: status=144 channel=16"), std::string::npos);
  EXPECT_NE(log.find("not sent: status=16 channel=2"), std::string::npos);
  EXPECT_NE(log.find("data1=128"), std::string::npos);
  // The text "x" converts to -1, which falls outside the data range and so blocks the message.
  EXPECT_NE(log.find("data2=-1"), std::string::npos);
}

TEST_F(Scripts, GetValueAndDebug) {
  // The results are put into command names because call passes its other arguments as integers,
  // which would lose the .5 of the bpm and the texts.
  KeysScript("k.js", "keys", R"(
    call("pitch:" + getValue("pitch", 1) + ":" + getValue("pitch"));
    call("bpm:" + getValue("bpm", 0));
    var t = getValue("title", 0);
    call("title:" + t.length + ":" + t.charCodeAt(3) + ":" + t.charCodeAt(5));
    call("none:" + getValue("nothing", 0));
    debug("one");
    debug("two", 2, {});
    try { getValue(); } catch (e) { call("threw"); }
  )");
  Start();
  BindKeys();
  const std::string log = Message();
  // Named("pitch") finds the call recorded as "pitch:13:11", so it does not need the whole name.
  EXPECT_EQ(hooks_.Named("pitch")[0].name, "pitch:13:11");
  EXPECT_EQ(hooks_.Named("bpm")[0].name, "bpm:128.5");
  // The title reaches the script as characters and not as bytes: 233 is an accented e, and 65533
  // is U+FFFD, the Unicode replacement character.
  EXPECT_EQ(hooks_.Named("title")[0].name, "title:6:233:65533");
  // An unknown value name gives 0, whereas getValue without arguments throws an error the script
  // can catch.
  EXPECT_EQ(hooks_.Named("none")[0].name, "none:0");
  EXPECT_EQ(hooks_.Named("threw").size(), 1u);
  EXPECT_NE(log.find("js debug 'one'"), std::string::npos);
  EXPECT_NE(log.find("js debug (3 params): "), std::string::npos);
  // Parameters are numbered from 0, so p[2] is the empty object.
  EXPECT_NE(log.find("    p[2]='[object Object]' "), std::string::npos);
}

TEST_F(Scripts, GarbageToTheNativesIsLoggedOrIgnoredAndTheScriptCarriesOn) {
  KeysScript("k.js", "keys", R"(
    var evil = { valueOf: function () { throw new Error("no number"); },
                 toString: function () { throw new Error("no text"); } };
    sendHid(evil, evil, evil);
    sendHid(0, "abc", 3);
    getHidData(evil, 0, 0, 0);
    getHidData(1);
    setHidData(evil, 1, 1, 1, 1);
    sendMidi(evil, evil, evil, evil, evil);
    debug(evil);
    call(evil, evil);
    call("s\uD800" + "x");
    call("done");
  )");
  Start();
  BindKeys();
  const std::string log = Message();
  EXPECT_EQ(hooks_.Named("done").size(), 1u) << log;
  EXPECT_NE(log.find("js getHidData params error"), std::string::npos);
  EXPECT_NE(log.find("js sendHid (uniqueId=0, size=3)"), std::string::npos);
}

TEST_F(Scripts, AnEndlessLoopIsEndedAfterTwoSecondsAndOnlyThatScriptStops) {
  KeysScript("a.js", "looper", "if (d1 == 1) { while (true) {} } call('looper');");
  midi_.AddSource("Pads");
  Script("b.js", ScriptText("function getControllerUserFriendlyName() { return 'other'; }\n"
                            "function getSupportedMidiDeviceNameForInput() { return 'Pads'; }\n"
                            "function getSupportedMidiDeviceNameForOutput() { return 'none here'; }\n"
                            "function messageReceived() { call('other'); }"));
  Start();
  BindKeys();
  Select(1);  // "Pads" gets the looper's output too, so it binds by name after the time-out
  clock_.now = clock_.now + 3000;
  Tick(2);
  // From here each reading of the clock moves it on by 50 ms, so about 40 readings use up the 2
  // seconds. With a clock that stands still the loop would never end. It is set after the binding
  // and cleared again before the next message, so that other calls are not timed out.
  clock_.stepPerRead = 50;
  const std::string log = Message(1);
  clock_.stepPerRead = 0;
  EXPECT_NE(log.find("error - js script 'looper' ran longer than 2 seconds and is stopped"),
            std::string::npos) << log;
  TControllerJScript* looper = Find("looper");
  EXPECT_TRUE(looper->stopped);
  EXPECT_EQ(looper->global, nullptr);
  // With d1 = 2 the body would skip the loop and call 'looper' at once, so silence here proves
  // that the script no longer runs.
  Message(2);
  EXPECT_TRUE(hooks_.Named("looper").empty());  // stopped for the run
  // Source 1 is "Pads", whose script must still answer.
  midi_.Deliver(1, {0x90, 1, 1});
  Drain();
  EXPECT_EQ(hooks_.Named("other").size(), 1u);
}

TEST_F(Scripts, SleepCountsAgainstTheLimitAndZeroOrLessDoesNotSleep) {
  KeysScript("a.js", "sleeper", R"(
    if (d1 == 1) { call("sleep", 0); call("sleep", -5); call("sleep", 300); call("slept"); }
    if (d1 == 2) { call("sleep", 5000); call("never"); }
  )");
  Start();
  BindKeys();
  Message(1);
  // Only the 300 ms sleep reaches the clock; 0 and -5 return without sleeping.
  EXPECT_EQ(clock_.slept, (std::vector<int>{300}));
  EXPECT_EQ(hooks_.Named("slept").size(), 1u);
  const std::string log = Message(2);
  EXPECT_EQ(clock_.slept.size(), 2u);
  // Each message gets a fresh limit. Had the 300 ms of the first message counted, this sleep would
  // have been cut to 1700.
  EXPECT_EQ(clock_.slept[1], 2000);  // woken at the limit
  EXPECT_TRUE(hooks_.Named("never").empty());
  EXPECT_NE(log.find("'sleeper' ran longer than 2 seconds"), std::string::npos);
}

TEST_F(Scripts, TimeSpentInsideACommandIsNotTheScripts) {
  // The slow commands take 8000 ms in all and the sleep takes 1000. Only the sleep counts, which
  // leaves the script under 2000; counting the commands would end it during the second one.
  KeysScript("a.js", "patient", R"(
    call("slow", 1500); call("slow", 1500); call("sleep", 1000); call("slow", 5000); call("after");
  )");
  Start();
  BindKeys();
  const std::string log = Message();
  EXPECT_EQ(hooks_.Named("after").size(), 1u) << log;
  EXPECT_FALSE(Find("patient")->stopped);
}

// A command that waits for the user's answer for `args[0]` ms (a question's own loop), while
// the messages in `during` come and are handled inside it.
class AskingHooks : public kova::test::RecordingHooks {
 public:
  // The call is recorded before the wait, and the clock moves before the messages are delivered.
  // The nested calls therefore start when the asking call is already args[0] ms old, and they run
  // while it is still on the stack.
  void CallCommand(const char* name, int argCount, const int* args) override {
    RecordingHooks::CallCommand(name, argCount, args);
    if (std::string(name) != "ask") return;
    clock->now = clock->now + args[0];
    for (uint8_t d1 : during) {
      midi->Deliver(0, {0xB0, d1, 0});
      MIDIProcessRequestCallback(nullptr, 0);
    }
  }
  std::vector<uint8_t> during;
  // Not owned. It must be set before a script calls "ask", as must the clock.
  kova::platform::FakeMidiSystem* midi = nullptr;
};

TEST_F(Scripts, ACallWhileTheScriptWaitsForAnAnswerHasALimitOfItsOwn) {
  KeysScript("a.js", "asker", R"(
    if (d1 == 1) { call("ask", 3000); call("answered"); }
    if (d1 == 2) { var n = 0; for (var i = 0; i < 3000000; ++i) n += i; call("meanwhile"); }
    if (d1 == 3) { while (true) {} }
  )");
  AskingHooks asking;
  // The replacement takes over the fixture's folders and selection callback, and has to be
  // installed before Start. Calls are then recorded in asking and no longer in hooks_.
  asking.folders = hooks_.folders;
  asking.setSelected = hooks_.setSelected;
  asking.clock = &clock_;
  asking.midi = &midi_;
  kova::controllers::SetControllerHooks(&asking);
  Start();
  BindKeys();

  // Long past the asking call's own limit, a message the script handles meanwhile runs as
  // long as it takes, and the asking call goes on once answered.
  asking.during = {2};
  // The outer call is 3000 ms old when message 2 arrives. Measured from the outer start, the
  // nested loop would already be over the limit; measured from its own start, it has used nothing.
  std::string log = Message(1);
  EXPECT_EQ(asking.Named("meanwhile").size(), 1u) << log;
  EXPECT_EQ(asking.Named("answered").size(), 1u) << log;
  EXPECT_FALSE(Find("asker")->stopped) << log;

  // A call that runs away meanwhile is still ended at its own limit.
  asking.during = {3};
  clock_.stepPerRead = 50;
  log = Message(1);
  clock_.stepPerRead = 0;
  EXPECT_NE(log.find("error - js script 'asker' ran longer than 2 seconds and is stopped"),
            std::string::npos) << log;
  EXPECT_TRUE(Find("asker")->stopped);
}

TEST_F(Scripts, EndlessAllocationStopsThatScriptAndFreesTheHeapForTheOthers) {
  // Every object stays reachable through all, so collecting garbage cannot make room and the
  // memory limit must step in.
  KeysScript("a.js", "hog", "var all = []; for (var i = 0; ; ++i) all.push({ a: i, b: i, c: i, d: i, e: i, f: i, g: i, h: i, j: i, k: i, l: i, m: i, n: i, o: i });");
  Script("b.js", ScriptText("function getControllerUserFriendlyName() { return 'small'; }\n"
                            "var kept = []; for (var i = 0; i < 1000; ++i) kept.push({ i: i });\n"
                            "function timerTick() { call('tick:' + kept.length); }"));
  Start();
  BindKeys();
  const std::string log = Message();
  EXPECT_NE(log.find("error - js script 'hog' ran out of memory and is stopped"), std::string::npos)
      << log;
  // Another script still runs and can allocate.
  KeysScript("c.js", "later", "call('later:' + new Array(1000).fill(7).length);");
  // This file was written after Start, so it is loaded by hand, added to the end of the list and
  // bound to the controller in place of the stopped script.
  TControllerJScript* later = iniTControllerJScript(dir_.file("scripts/c.js").c_str());
  ASSERT_NE(later, nullptr);
  controllerJScripts[totalScripts++] = later;
  CQZHardwareController::instances[0]->scriptIndex = totalScripts - 1;
  Message();
  // Filling 1000 elements needs memory, so this call shows that what the stopped script held was
  // given back.
  EXPECT_EQ(hooks_.Named("later:1000").size(), 1u);
}

// Typed-array contents live outside the engine's cells; what a script holds in them counts
// against the memory limit, what it lets go of does not.
TEST_F(Scripts, TypedArraysAScriptHoldsCountAgainstTheMemoryLimit) {
  // Both loops allocate 64 arrays of 4 MiB, 256 MiB in all. With d1 = 1 only the newest is
  // reachable and the rest can be freed. With d1 = 2 held keeps them all, and as it is not
  // declared with var it is a global that outlives the call.
  KeysScript("a.js", "hoarder", R"(
    if (d1 == 1) { for (var i = 0; i < 64; ++i) { var t = new Uint8Array(4 << 20); t[7] = i; } call("churned"); }
    if (d1 == 2) { held = []; for (var i = 0; i < 64; ++i) held.push(new Uint8Array(4 << 20)); call("kept 256 MB"); }
    if (d1 == 3) { call("still running"); }
  )");
  Script("b.js", ScriptText("function getControllerUserFriendlyName() { return 'small'; }\n"
                            "var kept = new Float32Array(1024);\n"
                            "function timerTick() { call('tick:' + kept.length); }"));
  Start();
  BindKeys();
  std::string log = Message(1);
  EXPECT_EQ(hooks_.Named("churned").size(), 1u) << log;
  EXPECT_FALSE(Find("hoarder")->stopped);
  log = Message(2);
  EXPECT_NE(log.find("error - js script 'hoarder' ran out of memory and is stopped"),
            std::string::npos)
      << log;
  EXPECT_TRUE(hooks_.Named("kept").empty());
  EXPECT_TRUE(Find("hoarder")->stopped);
  Message(3);
  EXPECT_TRUE(hooks_.Named("still running").empty());
  EXPECT_FALSE(Find("small")->stopped);
}

// One allocation past the limit in a call that returns at once is caught as the call ends.
TEST_F(Scripts, ATypedArrayPastTheLimitKeptByOneCallStopsTheScript) {
  // 8 << 20 elements of 8 bytes each make 64 MiB in a single allocation, kept alive by the global
  // whole.
  KeysScript("a.js", "grabber", R"(
    if (d1 == 1) { whole = new Float64Array(8 << 20); }
    if (d1 == 2) { call("still running"); }
  )");
  Start();
  BindKeys();
  const std::string log = Message(1);
  EXPECT_NE(log.find("error - js script 'grabber' ran out of memory and is stopped"),
            std::string::npos)
      << log;
  Message(2);
  EXPECT_TRUE(hooks_.Named("still running").empty());
}

TEST_F(Scripts, SyntaxErrorsAndThrowsAreLoggedAndOtherScriptsWork) {
  // With d1 = 1 the throw comes before call('fine'); with d1 = 2 that call is reached.
  KeysScript("a.js", "thrower", "if (d1 == 1) throw new Error('bad pad'); call('fine');");
  Script("b.js", ScriptText("function ( {"));
  Start();
  BindKeys();
  const std::string log = Message(1);
  EXPECT_NE(log.find("js error in 'thrower'"), std::string::npos) << log;
  EXPECT_NE(log.find("bad pad"), std::string::npos);
  Message(2);
  EXPECT_EQ(hooks_.Named("fine").size(), 1u);  // a throw does not stop the script
}

TEST_F(Scripts, TheSkinScript) {
  // An empty skin script is accepted, and calling a function it does not define gives 0.
  EXPECT_EQ(initSkinJScript(""), 1);
  EXPECT_EQ(callSkinCallbackFunction("btn_onmousedown", -1, -1, -1), 0);
  EXPECT_EQ(initSkinJScript("function yes(x, y, b, v) { call('deckPlayPause', 0); return v === undefined; }\n"
                            "function text() { return 'abc'; }\n"
                            "function num() { return 41.6; }\n"
                            "function ids() { return getGroupId('pages') + getControlId('x', 1); }\n"
                            "function noName() { return getGroupId(); }"),
            1);
  // The parameter v arrives as undefined, so the function returns true, which comes back as 1.
  EXPECT_EQ(callSkinCallbackFunction("yes", -1, -1, -1), 1);
  EXPECT_EQ(hooks_.Named("deckPlayPause").size(), 1u);
  // A result that is no number gives 0 here, unlike the -1 that call uses for its arguments.
  // Fractions are rounded, so 41.6 gives 42.
  EXPECT_EQ(callSkinCallbackFunction("text", -1, -1, -1), 0);
  EXPECT_EQ(callSkinCallbackFunction("num", -1, -1, -1), 42);
  // An unknown group and an unknown control each give -1, and the sum is -2.
  EXPECT_EQ(callSkinCallbackFunction("ids", -1, -1, -1), -2);
  EXPECT_EQ(callSkinCallbackFunction("noName", -1, -1, -1), 0);
  const std::string log = StdoutOf([] { EXPECT_EQ(initSkinJScript("function yes( {"), 0); });
  EXPECT_NE(log.find("error - skin script was not evaluated ok = 'function yes( {'"), std::string::npos);
  // The failed load has also removed the functions of the skin script before it, so yes is no
  // longer found.
  EXPECT_EQ(callSkinCallbackFunction("yes", -1, -1, -1), 0);
  EXPECT_EQ(initSkinJScript("function other() { return 1; }"), 1);
  EXPECT_EQ(callSkinCallbackFunction("text", -1, -1, -1), 0);  // the old skin's functions are gone
  EXPECT_EQ(callSkinCallbackFunction("other", -1, -1, -1), 1);
}
