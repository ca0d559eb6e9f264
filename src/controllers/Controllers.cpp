/*
 * Runs controller and skin scripts in one SpiderMonkey context and ties MIDI and HID devices to
 * them through numbered slots. Scripts load first; a slot is then made per device and bound to a
 * script by SysEx identity, port name or HID ids, after which the script gets messages, ticks and
 * notifications. Reader-thread callbacks queue their messages, while script code runs on the main
 * thread through RunInScript, under a time and memory limit that a watchdog thread helps to
 * enforce. Slots and globals that a running call may still use are released after the outermost
 * call returns.
 */
#include "controllers/Controllers.h"

#include <jsapi.h>
#include <jsfriendapi.h>
#include <js/Array.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>
#include <js/String.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/QZCommonUtils.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/ControllerHooks.h"
#include "controllers/QZMidiQueue.h"
#include "platform/Clock.h"
#include "soundio/QZMidi.h"

using kova::controllers::GetControllerClock;
using kova::controllers::GetControllerHooks;
using kova::controllers::kScriptCallLimitMs;

// Filled from index 0 in load order; a slot refers to its script by this index. The SysEx callback
// reads the table on the driver's thread, so initControllers fills it before making slots, and
// deinitControllers and FinishDeinit delete the slots before the scripts.
TControllerJScript* controllerJScripts[kMaxControllerScripts] = {};
int totalScripts = 0;
THidControllerInfo hidControllers[kMaxHidControllers] = {};
int hidControllersTotal = 0;
// Null marks a free slot. A slot that is closing keeps its entry until it is deleted, so its
// number is not given out again before then.
CQZHardwareController* CQZHardwareController::instances[kMaxControllerSlots] = {};
int CQZHardwareController::tickNo = 0;

// The persistent root keeps the script's global alive between calls, when nothing on the stack
// refers to it. It has to be deleted before the context is destroyed.
struct TControllerJScript::Global {
  Global(JSContext* cx, JSObject* object) : object(cx, object) {}
  JS::PersistentRootedObject object;
};

// ---------------------------------------------------------------------------------------
// Clocks

namespace kova::controllers {
namespace {

// Script limits are measured on the monotonic clock, so a change of the system time cannot
// lengthen or shorten a call. Seconds is wall-clock time in whole seconds.
class SystemClock : public ControllerClock {
 public:
  double NowMs() override { return kova::platform::MonotonicMilliseconds(); }
  long Seconds() override { return static_cast<long>(std::time(nullptr)); }
  void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

std::atomic<ControllerClock*> installedClock{nullptr};

}  // namespace

// An installed clock wins; without one the system clock is used, built on the first request, so
// callers need no null check.
ControllerClock& GetControllerClock() {
  ControllerClock* clock = installedClock.load(std::memory_order_acquire);
  if (clock != nullptr) return *clock;
  static SystemClock system;
  return system;
}

ControllerClock* SetControllerClock(ControllerClock* clock) {
  return installedClock.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace kova::controllers

// ---------------------------------------------------------------------------------------
// The script engine: one context, a watchdog, deferred teardown

namespace {

// Main thread, except `running`, which the watchdog thread reads.
struct ScriptEngine {
  JSContext* cx = nullptr;
  int depth = 0;          // script calls on the stack
  int inCommands = 0;     // of them, those waiting in a command they called (a dialog's loop)
  double deadline = 0;    // clock time at which the running call is ended
  bool expired = false;   // the running call went over its time
  bool outOfMemory = false;  // the running script holds more malloc memory than allowed
  double sleptMs = 0;     // time slept by scripts, so command time can be told from it
  std::atomic<bool> running{false};  // set under watchdogLock
  bool watchdogStop = false;  // under watchdogLock
  std::thread watchdog;
  std::mutex watchdogLock;
  std::condition_variable watchdogWake;
  std::vector<TControllerJScript*> toRelease;  // stopped scripts whose global goes at depth 0
  // Set when deinitControllers is called from inside a script; RunDeferredWork then finishes the
  // teardown.
  bool deinitPending = false;
  // Stops RunDeferredWork from entering itself: deleting a slot may call its script, and that call
  // ends at depth 0, where the deferred work would start again.
  bool releasingDeferred = false;
};

ScriptEngine& Engine() {
  // Never destroyed: the watchdog thread may still wait on it when the process exits.
  static ScriptEngine* engine = new ScriptEngine();
  return *engine;
}

// The heap limit covers the engine's cells only: what a script's zone holds in malloc
// memory (typed-array contents above all) is bounded by the same figure.
constexpr double kScriptMallocLimitBytes = static_cast<double>(JS::DefaultHeapMaxBytes);

// The malloc memory the current realm's zone accounts for, or -1 when it cannot be asked.
double ZoneMallocBytes(JSContext* cx) {
  // Reads zone.mallocBytes from the engine's memory-info object. Exceptions are cleared so that
  // the script never sees them, and the -1 of a failed reading lies below the limit, so a script
  // that cannot be measured carries on.
  JS::RootedObject info(cx, js::gc::NewMemoryInfoObject(cx));
  JS::RootedValue zone(cx);
  JS::RootedValue bytes(cx);
  if (!info || !JS_GetProperty(cx, info, "zone", &zone) || !zone.isObject()) {
    JS_ClearPendingException(cx);
    return -1;
  }
  JS::RootedObject zoneObject(cx, &zone.toObject());
  if (!JS_GetProperty(cx, zoneObject, "mallocBytes", &bytes) || !bytes.isNumber()) {
    JS_ClearPendingException(cx);
    return -1;
  }
  return bytes.toNumber();
}

// Whether the running script's zone holds more malloc memory than the limit; garbage does
// not count, so a first answer over the limit is asked again after a collection.
bool ScriptHoldsTooMuchMemory(JSContext* cx) {
  if (ZoneMallocBytes(cx) <= kScriptMallocLimitBytes) return false;
  JS_GC(cx);
  return ZoneMallocBytes(cx) > kScriptMallocLimitBytes;
}

// Returning false ends the script without an exception it could catch. The flag set just before
// tells RunInScript the reason, since no pending exception does. Outside a script call nothing is
// checked.
bool OnInterrupt(JSContext* cx) {
  ScriptEngine& e = Engine();
  if (e.depth > 0 && GetControllerClock().NowMs() >= e.deadline) {
    e.expired = true;
    return false;
  }
  if (e.depth > 0 && ScriptHoldsTooMuchMemory(cx)) {
    e.outOfMemory = true;
    return false;
  }
  return true;
}

// A collection during a script call is where malloc memory shows: the script is asked at
// its next interrupt check whether it holds too much.
void OnGarbageCollection(JSContext* cx, JSGCStatus status, JS::GCReason, void*) {
  // Only requests the check; OnInterrupt does the measuring, which creates objects of its own.
  if (status == JSGC_END && Engine().depth > 0) JS_RequestInterruptCallback(cx);
}

// Between script calls the watchdog sleeps until the next call begins: a controller left
// alone costs no wake-ups.
void WatchdogLoop() {
  ScriptEngine& e = Engine();
  std::unique_lock<std::mutex> hold(e.watchdogLock);
  // The lock is held except while waiting. During a call the loop wakes about every 20 ms and
  // requests an interrupt, so an endless script loop is noticed roughly that soon after its
  // deadline. The deadline itself is compared in OnInterrupt, on the main thread.
  while (!e.watchdogStop) {
    if (!e.running.load(std::memory_order_acquire)) {
      e.watchdogWake.wait(hold, [&] { return e.watchdogStop || e.running.load(); });
      continue;
    }
    e.watchdogWake.wait_for(hold, std::chrono::milliseconds(20));
    if (e.running.load(std::memory_order_acquire)) JS_RequestInterruptCallback(e.cx);
  }
}

// Under the watchdog's lock, so that the watchdog, between its look at `running` and its
// sleep, cannot miss the call's start.
void SetScriptCallRunning(ScriptEngine& e, bool running) {
  {
    std::lock_guard<std::mutex> hold(e.watchdogLock);
    e.running.store(running, std::memory_order_release);
  }
  // The end of a call needs no wake-up: the watchdog finds the flag down after its current 20 ms
  // wait and goes to sleep.
  if (running) e.watchdogWake.notify_one();
}

void ShutDownEngine();

// Builds the engine on first use and returns null when a step fails. The self-hosted code has to
// be initialised before the first global is made, and MakeGlobal gets its context from here.
JSContext* Context() {
  ScriptEngine& e = Engine();
  if (e.cx != nullptr) return e.cx;
  if (!JS_Init()) return nullptr;
  e.cx = JS_NewContext(JS::DefaultHeapMaxBytes);
  if (e.cx == nullptr) return nullptr;
  if (!JS::InitSelfHostedCode(e.cx)) {
    JS_DestroyContext(e.cx);
    e.cx = nullptr;
    return nullptr;
  }
  JS_AddInterruptCallback(e.cx, OnInterrupt);
  JS_SetGCCallback(e.cx, OnGarbageCollection, nullptr);
  // Started last, because the loop passes e.cx to the engine as soon as a call runs.
  e.watchdog = std::thread(WatchdogLoop);
  // The engine must be shut down before its library's own statics go at exit.
  std::atexit(ShutDownEngine);
  return e.cx;
}

const char* ScriptName(const TControllerJScript* s) {
  return std::strcmp(s->friendlyName, "none") != 0 ? s->friendlyName : s->path;
}

void ReleaseGlobal(TControllerJScript* s) {
  delete s->global;
  s->global = nullptr;
}

// The script is still running in its realm at this point, so its global is only queued for
// release; the stopped flag makes RunInScript refuse it from now on. Nested calls can each stop
// the same script, hence the search for an existing entry.
void StopScript(TControllerJScript* s) {
  s->stopped = true;
  if (std::find(Engine().toRelease.begin(), Engine().toRelease.end(), s) ==
      Engine().toRelease.end()) {
    Engine().toRelease.push_back(s);
  }
}

void RunDeferredWork();

// Taking the exception off the context also clears it, so it cannot leak into the next call.
// NoSideEffects builds the message without running the script's own code, such as a toString on
// the thrown object.
void ReportPendingException(JSContext* cx, TControllerJScript* s) {
  JS::ExceptionStack stack(cx);
  if (!JS::StealPendingExceptionStack(cx, &stack)) {
    JS_ClearPendingException(cx);
    return;
  }
  JS::ErrorReportBuilder report(cx);
  if (report.init(cx, stack, JS::ErrorReportBuilder::NoSideEffects)) {
    printdebugstring("js error in '%s': %s", ScriptName(s), report.toStringResult().c_str());
  } else {
    JS_ClearPendingException(cx);
    printdebugstring("js error in '%s'", ScriptName(s));
  }
}

// Runs body in the script's realm under the watchdog. A body that fails by running over
// its time or out of memory stops the script for the rest of the run; any other error is
// logged and the script carries on.
template <typename Body>
bool RunInScript(TControllerJScript* s, Body body) {
  // A stopped script, or one whose global was never made or is already released, is refused
  // without a log line.
  if (s == nullptr || s->stopped || s->global == nullptr) return false;
  ScriptEngine& e = Engine();
  JSContext* cx = e.cx;
  // A call made while every call on the stack waits in a command (a question's loop, which
  // may run on for as long as the user takes) is the script's time of its own: it has a limit
  // of its own, and the calls below it their own again once it returns.
  struct Limit {
    double deadline;
    bool expired;
    bool outOfMemory;
  };
  // True for an outermost call (0 == 0) and for one made while a command waits (depth 1,
  // inCommands 1). With depth 1 and inCommands 0 the new call was made by running script code, so
  // it shares the caller's deadline.
  const bool ownLimit = e.depth == e.inCommands;
  const Limit below{e.deadline, e.expired, e.outOfMemory};
  if (ownLimit) {
    e.deadline = GetControllerClock().NowMs() + kScriptCallLimitMs;
    e.expired = false;
    e.outOfMemory = false;
  }
  // Only the outermost call switches the watchdog; nested ones run under the same flag.
  if (e.depth == 0) SetScriptCallRunning(e, true);
  ++e.depth;
  bool ok;
  {
    // The realm and the root end with this block, before the deferred work below, which may
    // release this very global.
    JSAutoRealm realm(cx, s->global->object);
    JS::RootedObject global(cx, s->global->object);
    ok = body(cx, global);
    // A call that ends without another interrupt check is asked here.
    if (ok && !e.outOfMemory && ScriptHoldsTooMuchMemory(cx)) {
      e.outOfMemory = true;
      ok = false;
    }
    if (!ok) {
      // The order matters: a call ended for time or memory may leave no exception, so the flags
      // are read first. outOfMemory is cleared so that a caller sharing this limit is not blamed
      // for the nested script's memory, while expired stays set, because that caller is past the
      // same deadline.
      if (e.expired) {
        JS_ClearPendingException(cx);
        printdebugstring("error - js script '%s' ran longer than 2 seconds and is stopped",
                         ScriptName(s));
        StopScript(s);
      } else if (e.outOfMemory || JS_IsThrowingOutOfMemory(cx)) {
        e.outOfMemory = false;
        JS_ClearPendingException(cx);
        printdebugstring("error - js script '%s' ran out of memory and is stopped", ScriptName(s));
        StopScript(s);
      } else if (JS_IsExceptionPending(cx)) {
        ReportPendingException(cx, s);
      }
    }
  }
  --e.depth;
  // The caller gets its old deadline back unchanged; NativeCall then moves it forward by the time
  // its command took.
  if (ownLimit) {
    e.deadline = below.deadline;
    e.expired = below.expired;
    e.outOfMemory = below.outOfMemory;
  }
  // Depth has to be 0 and the watchdog idle first, because the deferred work may start script
  // calls of its own, each of which begins as an outermost call.
  if (e.depth == 0) {
    SetScriptCallRunning(e, false);
    RunDeferredWork();
  }
  return ok;
}

// ----- text between the engine and the system

// UTF-8 to UTF-16; every byte that does not start a valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16Lossy(const char* text, size_t length) {
  std::u16string out;
  out.reserve(length);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    // The lead byte gives the number of continuation bytes and the lowest code that length may
    // carry. E2 82 AC starts with code 0x02 and need 2, then becomes 0x82 and 0x20AC. C0, C1 and
    // F5 upwards cannot start a valid sequence and are replaced one by one.
    const unsigned c = s[i];
    unsigned code = 0xFFFD;
    size_t need = 0;
    unsigned min = 0;
    if (c < 0x80) {
      code = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need = 1, code = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, code = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, code = c & 0x07, min = 0x10000;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= need; ++k) {
      if (i + k >= length || (s[i + k] & 0xC0) != 0x80) break;
      code = (code << 6) | (s[i + k] & 0x3F);
    }
    // Catches cut-off sequences (the loop stopped early), overlong forms, codes above 10FFFF and
    // surrogates. The bytes read so far are replaced by a single U+FFFD and the byte that broke
    // the sequence is looked at again: E2 82 41 gives U+FFFD and then the letter A.
    if (k <= need || code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.push_back(0xFFFD);
      i += k > 1 ? k : 1;
      continue;
    }
    i += need + 1;
    // Codes beyond 16 bits become a surrogate pair: 1F600 less 10000 is F600, whose upper bits 3D
    // give D83D and whose lower ten bits 200 give DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

// Null text becomes the empty string; a null result means that the engine could not allocate the
// string.
JSString* NewStringLossy(JSContext* cx, const char* text) {
  const std::u16string wide = Utf8ToUtf16Lossy(text != nullptr ? text : "", text ? std::strlen(text) : 0);
  return JS_NewUCStringCopyN(cx, wide.data(), wide.size());
}

// Aborted means that the conversion failed with no exception pending: the script is being ended,
// and the native has to return false at once. NotConvertible leaves the choice of a fallback to
// the caller.
enum class Conversion { Ok, NotConvertible, Aborted };

// Integers convert as the old engine did: floor(d + 0.5), and NaN, the infinities and
// values outside 32 bits cannot be converted.
Conversion ToInteger(JSContext* cx, JS::HandleValue v, int& out) {
  if (v.isInt32()) {
    out = v.toInt32();
    return Conversion::Ok;
  }
  double d;
  // Can run script code, such as an object's valueOf, so it may throw or be interrupted. A thrown
  // exception is dropped and counts as not convertible.
  if (!JS::ToNumber(cx, v, &d)) {
    if (!JS_IsExceptionPending(cx)) return Conversion::Aborted;
    JS_ClearPendingException(cx);
    return Conversion::NotConvertible;
  }
  if (!std::isfinite(d)) return Conversion::NotConvertible;
  // Halves go upwards: 2.5 gives 3 and -2.5 gives -2. The range is tested before the cast, because
  // casting a double that does not fit an int is undefined.
  const double r = std::floor(d + 0.5);
  if (r < -2147483648.0 || r > 2147483647.0) return Conversion::NotConvertible;
  out = static_cast<int>(r);
  return Conversion::Ok;
}

// The value as UTF-8 text; false only when the script is being ended.
bool ToUtf8(JSContext* cx, JS::HandleValue v, std::string& out) {
  // The value's own toString may run here. If it throws, the exception is dropped and the text is
  // empty, which still counts as success.
  JS::RootedString str(cx, JS::ToString(cx, v));
  if (str == nullptr) {
    if (!JS_IsExceptionPending(cx)) return false;
    JS_ClearPendingException(cx);
    out.clear();
    return true;
  }
  JS::UniqueChars chars = JS_EncodeStringToUTF8(cx, str);
  out = chars ? chars.get() : "";
  return true;
}

// An integer argument: the value, or fallback when it is missing or not convertible.
// false only when the script is being ended.
bool IntArg(JSContext* cx, const JS::CallArgs& args, unsigned i, int fallback, int& out,
            bool* converted = nullptr) {
  // The fallback is written first, so out has a defined value on each path, including the one that
  // returns false.
  out = fallback;
  if (converted != nullptr) *converted = false;
  if (i >= args.length()) return true;
  int v;
  switch (ToInteger(cx, args[i], v)) {
    case Conversion::Ok:
      out = v;
      if (converted != nullptr) *converted = true;
      return true;
    case Conversion::NotConvertible:
      return true;
    case Conversion::Aborted:
      return false;
  }
  return true;
}

// A slot waiting for its deferred deletion counts as gone for the natives.
CQZHardwareController* LiveSlot(int uniqueId) {
  CQZHardwareController* c = CQZHardwareController::Slot(uniqueId);
  return c != nullptr && !c->closing ? c : nullptr;
}

// ----- natives

bool NativeCall(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setUndefined();
  if (argc == 0) {
    printdebugstring("js function '%s' (%d params) unknown or bad params", "", 0);
    return true;
  }
  std::string name;
  if (!ToUtf8(cx, args[0], name)) return false;
  char buffer[128];
  CopyUtf8Bounded(buffer, sizeof buffer, name.c_str());
  int values[3] = {-1, -1, -1};
  // At most three arguments are converted, though the count passed on covers all of them:
  // call("x", 1, "abc") gives the values 1, -1, -1 and the count 2.
  for (unsigned i = 0; i < 3 && i + 1 < argc; ++i) {
    if (!IntArg(cx, args, i + 1, -1, values[i])) return false;
  }
  // Time spent inside the command (a track load, a dialog) is not the script's: only its
  // sleeps count against its limit.
  ScriptEngine& e = Engine();
  auto& clock = GetControllerClock();
  const double start = clock.NowMs();
  const double sleptBefore = e.sleptMs;
  // While this count equals the depth, a script call made from inside the command gets a time
  // limit of its own in RunInScript.
  ++e.inCommands;
  GetControllerHooks().CallCommand(buffer, static_cast<int>(argc) - 1, values);
  --e.inCommands;
  // ScriptSleep reached the deadline during the command; returning false without an exception ends
  // the script here.
  if (e.expired) return false;
  // A command that took 500 ms, of which the script slept 100, moves the deadline forward by 400
  // ms: the sleep stays charged to the script.
  const double commandTime = clock.NowMs() - start - (e.sleptMs - sleptBefore);
  if (commandTime > 0) e.deadline += commandTime;
  return true;
}

bool NativeDebug(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setUndefined();
  std::string text;
  if (argc == 1) {
    if (!ToUtf8(cx, args[0], text)) return false;
    printdebugstring("js debug '%s'", text.c_str());
    return true;
  }
  printdebugstring("js debug (%d params): ", static_cast<int>(argc));
  for (unsigned i = 0; i < argc; ++i) {
    if (!ToUtf8(cx, args[i], text)) return false;
    printdebugstring("    p[%d]='%s' ", static_cast<int>(i), text.c_str());
  }
  return true;
}

bool IsDataByte(int v) { return v >= 0 && v <= 127; }

bool NativeSendMidi(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setUndefined();
  if (argc != 5) {
    printdebugstring(
        "js sendMidi params error -- should be: sendMidi(uniqueId,status,channel,data1,data2);");
    return true;
  }
  int v[5];
  bool ok[5];
  for (unsigned i = 0; i < 5; ++i) {
    if (!IntArg(cx, args, i, -1, v[i], &ok[i])) return false;
  }
  if (!ok[0] || v[0] < 0 || v[0] >= kMaxControllerSlots) return true;
  // Status and channel are combined, so status 0x90 with channel 2 sends 0x92, and a complete
  // status byte can be given with channel 0. The checks below demand a result of 0x80 to 0xFF and
  // data bytes of 0 to 127.
  const int statusByte = v[1] | v[2];
  if (!ok[1] || !ok[2] || v[1] < 0 || v[2] < 0 || v[2] > 15 || statusByte < 0x80 ||
      statusByte > 0xFF || !ok[3] || !ok[4] || !IsDataByte(v[3]) || !IsDataByte(v[4])) {
    printdebugstring("js sendMidi (uniqueId=%d) not sent: status=%d channel=%d data1=%d data2=%d",
                     v[0], v[1], v[2], v[3], v[4]);
    return true;
  }
  if (CQZHardwareController* c = LiveSlot(v[0])) {
    c->SendMidi(static_cast<uint8_t>(statusByte), static_cast<uint8_t>(v[3]),
                static_cast<uint8_t>(v[4]));
  }
  return true;
}

bool NativeSendHid(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setUndefined();
  if (argc != 3) {
    printdebugstring("js sendHid params error -- should be: sendHid(uniqueId,data,size);");
    return true;
  }
  int uniqueId;
  bool idOk;
  if (!IntArg(cx, args, 0, -1, uniqueId, &idOk)) return false;
  JS::RootedObject array(cx, args[1].isObject() ? &args[1].toObject() : nullptr);
  int length = -1;
  if (array != nullptr) {
    uint32_t n;
    if (JS::GetArrayLength(cx, array, &n)) {
      // Clamped so that a huge length stays positive and is refused by the size check below.
      length = n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(n);
    } else if (!JS_IsExceptionPending(cx)) {
      return false;
    } else {
      JS_ClearPendingException(cx);
    }
  }
  // The size argument counts only when no length could be read from the data argument; otherwise
  // the array's own length decides.
  if (length < 0 && !IntArg(cx, args, 2, 0, length)) return false;
  if (length > kHidPageBytes) {
    printdebugstring("js sendHid (uniqueId=%d, size=%d) refused: more than %d bytes", uniqueId,
                     length, kHidPageBytes);
    return true;
  }
  // Starts as zeros, so an element that cannot be read or converted is sent as 0. The size check
  // above keeps the loop within this buffer.
  uint8_t report[kHidPageBytes] = {};
  for (int i = 0; array != nullptr && i < length; ++i) {
    JS::RootedValue element(cx);
    if (!JS_GetElement(cx, array, static_cast<uint32_t>(i), &element)) {
      if (!JS_IsExceptionPending(cx)) return false;
      JS_ClearPendingException(cx);
      continue;
    }
    int byte;
    if (ToInteger(cx, element, byte) == Conversion::Ok) {
      // Only the low eight bits are kept: -1 is sent as 255 and 256 as 0.
      report[i] = static_cast<uint8_t>(byte);
    } else if (!JS_IsExceptionPending(cx) && Engine().expired) {
      return false;
    }
  }
  printdebugstring("js sendHid (uniqueId=%d, size=%d)", uniqueId, length);
  if (!idOk || uniqueId < 0 || uniqueId >= kMaxControllerSlots || length < 1) return true;
  // The last argument stores the report as output page 0 too, so a later setHidData changes single
  // items of what was sent here.
  if (CQZHardwareController* c = LiveSlot(uniqueId)) c->SendHID(report, length, 1);
  return true;
}

bool NativeGetValue(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  if (argc == 0) {
    // Raises a script exception, which RunInScript logs if the script does not catch it.
    JS_ReportErrorASCII(cx, "getValue needs a name");
    return false;
  }
  std::string name;
  if (!ToUtf8(cx, args[0], name)) return false;
  int deck;
  if (!IntArg(cx, args, 1, -1, deck)) return false;
  int value = 0;
  double dvalue = 0;
  char text[1024] = "";
  const int type = GetControllerHooks().GetEngineValue(name.c_str(), deck, value, dvalue, text,
                                                       sizeof text);
  switch (type) {
    case 1: args.rval().setInt32(value); break;
    case 2: args.rval().setNumber(dvalue); break;
    case 3: {
      text[sizeof text - 1] = 0;
      JSString* s = NewStringLossy(cx, text);
      if (s == nullptr) return false;
      args.rval().setString(s);
      break;
    }
    default: args.rval().setInt32(0); break;
  }
  return true;
}

bool NativeGetHidData(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  // Stays -1 for bad arguments, an unknown slot, an item outside the page and, unless the sixth
  // argument is set, an item that has not changed.
  args.rval().setInt32(-1);
  if (argc < 4) {
    printdebugstring(
        "js getHidData params error -- should be: "
        "getHidData(uniqueId,page,dataType,dataOffset[,dataSize,returnValueAnyway]);");
    return true;
  }
  int v[6];
  bool ok[6];
  for (unsigned i = 0; i < 6; ++i) {
    if (!IntArg(cx, args, i, 0, v[i], &ok[i])) return false;
  }
  if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) return true;
  if (v[0] < 0 || v[0] >= kMaxControllerSlots) return true;
  if (CQZHardwareController* c = LiveSlot(v[0])) {
    args.rval().setInt32(c->GetHidData(v[1], v[2], v[3], v[4], v[5]));
  }
  return true;
}

bool NativeSetHidData(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setUndefined();
  if (argc < 5) {
    printdebugstring(
        "js setHidData params error -- should be: "
        "setHidData(uniqueId,page,dataType,dataOffset,data[,dataSize,sendNow]);");
    return true;
  }
  int v[7];
  bool ok[7];
  for (unsigned i = 0; i < 7; ++i) {
    // The last argument, sendNow, defaults to 1, so a plain five-argument call sends at once; a
    // script that sets several items passes 0 until the last one. Data that cannot be converted is
    // written as 0.
    if (!IntArg(cx, args, i, i == 6 ? 1 : 0, v[i], &ok[i])) return false;
  }
  if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) return true;
  CQZHardwareController* c =
      v[0] >= 0 && v[0] < kMaxControllerSlots ? LiveSlot(v[0]) : nullptr;
  if (c == nullptr) {
    printdebugstring("js setHidData (uniqueId=%d) ERROR - can not find owner", v[0]);
    return true;
  }
  c->SetHidData(v[1], v[2], v[3], v[4], v[5], v[6]);
  return true;
}

// The deck defaults to -1. False means either a raised exception or a script being ended, and the
// callers pass it on unchanged.
bool NameAndDeck(JSContext* cx, const JS::CallArgs& args, std::string& name, int& deck) {
  if (args.length() == 0) {
    JS_ReportErrorASCII(cx, "a name is needed");
    return false;
  }
  return ToUtf8(cx, args[0], name) && IntArg(cx, args, 1, -1, deck);
}

bool NativeGetGroupId(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string name;
  int deck;
  if (!NameAndDeck(cx, args, name, deck)) return false;
  args.rval().setInt32(GetControllerHooks().GetEngineGroupId(name.c_str(), deck));
  return true;
}

bool NativeGetControlId(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string name;
  int deck;
  if (!NameAndDeck(cx, args, name, deck)) return false;
  args.rval().setInt32(GetControllerHooks().GetEngineControlId(name.c_str(), deck));
  return true;
}

// The number after each function only sets the function's length property in the script; the
// engine does not enforce it, so each native checks its own arguments. The closing entry marks the
// end of the table.
const JSFunctionSpec kControllerNatives[] = {
    JS_FN("call", NativeCall, 1, 0),
    JS_FN("debug", NativeDebug, 1, 0),
    JS_FN("sendMidi", NativeSendMidi, 5, 0),
    JS_FN("sendHid", NativeSendHid, 3, 0),
    JS_FN("getValue", NativeGetValue, 1, 0),
    JS_FN("getHidData", NativeGetHidData, 4, 0),
    JS_FN("setHidData", NativeSetHidData, 5, 0),
    JS_FS_END};

// The skin script gets no functions that reach a device, but can look up group and control ids.
const JSFunctionSpec kSkinNatives[] = {
    JS_FN("call", NativeCall, 1, 0),
    JS_FN("debug", NativeDebug, 1, 0),
    JS_FN("getValue", NativeGetValue, 1, 0),
    JS_FN("getGroupId", NativeGetGroupId, 1, 0),
    JS_FN("getControlId", NativeGetControlId, 1, 0),
    JS_FS_END};

const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps,
                              nullptr, nullptr, nullptr};

// A global of its own realm with the standard classes and the natives.
bool MakeGlobal(TControllerJScript* s, const JSFunctionSpec* natives) {
  JSContext* cx = Context();
  if (cx == nullptr) return false;
  JS::RealmOptions options;
  JS::RootedObject global(cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr,
                                                 JS::FireOnNewGlobalHook, options));
  // On failure s->global stays null, which RunInScript treats as a script that cannot be run; the
  // caller frees the object.
  if (global == nullptr) {
    JS_ClearPendingException(cx);
    return false;
  }
  // The classes and natives are defined in the current realm, so the new global's realm has to be
  // entered first.
  JSAutoRealm realm(cx, global);
  if (!JS::InitRealmStandardClasses(cx) || !JS_DefineFunctions(cx, global, natives)) {
    JS_ClearPendingException(cx);
    return false;
  }
  s->global = new TControllerJScript::Global(cx, global);
  return true;
}

bool Evaluate(TControllerJScript* s, const char* text, size_t length, const char* name) {
  const std::u16string wide = Utf8ToUtf16Lossy(text, length);
  return RunInScript(s, [&](JSContext* cx, JS::HandleObject) {
    JS::CompileOptions options(cx);
    options.setFileAndLine(name, 1);
    JS::SourceText<char16_t> source;
    // Borrowed means that the engine reads straight from wide without taking it over, so that
    // string has to outlive the evaluation. It does, because RunInScript returns before Evaluate
    // ends.
    if (!source.init(cx, wide.data(), wide.size(), JS::SourceOwnership::Borrowed)) return false;
    JS::RootedValue result(cx);
    return JS::Evaluate(cx, options, source, &result);
  });
}

// One argument of a script callback.
struct Arg {
  // The kind decides which field is read. The text is not owned and has to stay valid until
  // CallGlobal has turned it into a script string.
  enum { Int, Double, Text } kind;
  int i = 0;
  double d = 0;
  const char* text = nullptr;
};

std::vector<Arg> IntArgs(int count, const int* values) {
  std::vector<Arg> args;
  for (int i = 0; i < count; ++i) args.push_back(Arg{Arg::Int, values[i]});
  return args;
}

// Calls a global function of the script inside its realm. False when the engine failed (an
// exception, out of memory); an absent function is no failure and leaves `called` false.
bool CallGlobal(JSContext* cx, JS::HandleObject global, const char* function,
                const std::vector<Arg>& in, JS::MutableHandleValue rv, bool& called) {
  called = false;
  JS::RootedValue fn(cx);
  if (!JS_GetProperty(cx, global, function, &fn)) return false;
  // Script functions are optional: a missing or non-callable property is reported as success with
  // called false, so the caller keeps its default.
  if (!fn.isObject() || !JS::IsCallable(&fn.toObject())) return true;
  // Rooted, because making a string for a later argument can start a collection that would
  // otherwise lose or move the earlier ones.
  JS::RootedValueVector argv(cx);
  for (const Arg& a : in) {
    JS::Value v;
    if (a.kind == Arg::Int) {
      v = JS::Int32Value(a.i);
    } else if (a.kind == Arg::Double) {
      v = JS::NumberValue(a.d);
    } else {
      JSString* str = NewStringLossy(cx, a.text);
      if (str == nullptr) return false;
      v = JS::StringValue(str);
    }
    if (!argv.append(v)) return false;
  }
  if (!JS_CallFunctionValue(cx, global, fn, argv, rv)) return false;
  called = true;
  return true;
}

// Calls a function of the script; false when it failed or the script is stopped.
bool CallFunction(TControllerJScript* s, const char* function, const std::vector<Arg>& in) {
  return RunInScript(s, [&](JSContext* cx, JS::HandleObject global) {
    JS::RootedValue rv(cx);
    bool called = false;
    return CallGlobal(cx, global, function, in, &rv, called);
  });
}

void CallWithId(TControllerJScript* s, const char* function, int id) {
  CallFunction(s, function, {Arg{Arg::Int, id}});
}

TControllerJScript* theSkinScript = nullptr;

void FreeScript(TControllerJScript* s) {
  if (s == nullptr) return;
  auto& list = Engine().toRelease;
  // A stopped script may still be queued for release; left in the list, it would be touched by
  // RunDeferredWork after its deletion.
  list.erase(std::remove(list.begin(), list.end(), s), list.end());
  ReleaseGlobal(s);
  delete s;
}

void DestroySlotNow(int slot);
void FinishDeinit();

// Does what had to wait for the outermost call to return. Closing slots go first, because deleting
// one calls into its script; then a pending teardown; then the globals of stopped scripts,
// including those stopped during the first two steps.
void RunDeferredWork() {
  ScriptEngine& e = Engine();
  if (e.releasingDeferred) return;
  e.releasingDeferred = true;
  for (int i = 0; i < kMaxControllerSlots; ++i) {
    CQZHardwareController* c = CQZHardwareController::instances[i];
    if (c != nullptr && c->closing) DestroySlotNow(i);
  }
  if (e.deinitPending) {
    e.deinitPending = false;
    FinishDeinit();
  }
  if (!e.toRelease.empty()) {
    for (TControllerJScript* s : e.toRelease) ReleaseGlobal(s);
    e.toRelease.clear();
    // Collects at once, so that the memory of a script stopped for holding too much is given back
    // now and not at some later collection.
    JS_GC(e.cx);
  }
  e.releasingDeferred = false;
}

bool InsideScriptCall() { return Engine().depth > 0; }

void ShutDownEngine() {
  ScriptEngine& e = Engine();
  if (e.cx == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(e.watchdogLock);
    // Set under the lock so that the watchdog cannot miss it between its test and its wait. The
    // thread is joined before the context goes, because it still uses e.cx.
    e.watchdogStop = true;
  }
  e.watchdogWake.notify_all();
  if (e.watchdog.joinable()) e.watchdog.join();
  // Scripts still loaded at exit are released without being called.
  FreeScript(theSkinScript);
  theSkinScript = nullptr;
  for (auto& entry : controllerJScripts) {
    FreeScript(entry);
    entry = nullptr;
  }
  // Persistent roots have to be gone before the context is destroyed, so globals still queued for
  // release are dropped here.
  for (TControllerJScript* s : e.toRelease) ReleaseGlobal(s);
  e.toRelease.clear();
  JS_DestroyContext(e.cx);
  // A null context turns a second call into a no-op.
  e.cx = nullptr;
  JS_ShutDown();
}

}  // namespace

// Sleeps inside a script count against its limit, so a sleep is cut off at the deadline: with 30
// ms left, a request for 100 sleeps 30 and marks the call expired, and NativeCall then ends the
// script. The slept time is recorded so that NativeCall can leave it out of the command's time.
// Outside a script the whole time is slept.
void kova::controllers::ScriptSleep(int ms) {
  if (ms <= 0) return;
  ScriptEngine& e = Engine();
  auto& clock = GetControllerClock();
  if (e.depth == 0) {
    clock.SleepMs(ms);
    return;
  }
  const double remaining = e.deadline - clock.NowMs();
  if (ms < remaining) {
    clock.SleepMs(ms);
    e.sleptMs += ms;
    return;
  }
  if (remaining > 0) {
    // Rounded up so that the sleep does not end just before the deadline.
    clock.SleepMs(static_cast<int>(std::ceil(remaining)));
    e.sleptMs += remaining;
  }
  e.expired = true;
}

// ---------------------------------------------------------------------------------------
// Loading scripts

int getJSFunctionResultAsInt(TControllerJScript* script, const char* function, int argCount,
                             const int* args, int& out, int defaultValue) {
  // The default is in place before anything can fail, so it survives a stopped script, a missing
  // function, an exception and a result that is no number. The return value is 1 only when the
  // script supplied the value.
  out = defaultValue;
  int result = 0;
  const std::vector<Arg> in = IntArgs(argCount, args);
  RunInScript(script, [&](JSContext* cx, JS::HandleObject global) {
    JS::RootedValue rv(cx);
    bool called = false;
    if (!CallGlobal(cx, global, function, in, &rv, called)) return false;
    if (!called) return true;
    if (rv.isBoolean()) {
      out = rv.toBoolean() ? 1 : 0;
      result = 1;
      return true;
    }
    int v;
    const Conversion c = ToInteger(cx, rv, v);
    if (c == Conversion::Aborted) return false;
    if (c == Conversion::Ok) {
      out = v;
      result = 1;
    }
    return true;
  });
  return result;
}

int getJSFunctionResultAsString(TControllerJScript* script, const char* function, int argCount,
                                const int* args, char* out, size_t outSize,
                                const char* defaultValue) {
  CopyUtf8Bounded(out, outSize, defaultValue);
  int result = 0;
  const std::vector<Arg> in = IntArgs(argCount, args);
  RunInScript(script, [&](JSContext* cx, JS::HandleObject global) {
    JS::RootedValue rv(cx);
    bool called = false;
    if (!CallGlobal(cx, global, function, in, &rv, called)) return false;
    // Only a real string is accepted: a function that returns the number 5 leaves the default
    // standing, with the result 0.
    if (!called || !rv.isString()) return true;
    JS::RootedString str(cx, rv.toString());
    JS::UniqueChars chars = JS_EncodeStringToUTF8(cx, str);
    if (!chars) return false;
    CopyUtf8Bounded(out, outSize, chars.get());
    result = 1;
    return true;
  });
  return result;
}

namespace {

bool ReadScriptFile(const char* path, std::string& text) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    printdebugstring("error reading js script '%s'", path);
    return false;
  }
  text.clear();
  char chunk[8192];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    text.append(chunk, n);
    // Reading stops one chunk past the limit at most, so an oversized file is never held whole. A
    // file of exactly the limit is still accepted.
    if (static_cast<long>(text.size()) > kova::controllers::kMaxScriptFileBytes) break;
    if (n < sizeof chunk) break;
  }
  std::fclose(f);
  if (static_cast<long>(text.size()) > kova::controllers::kMaxScriptFileBytes) {
    printdebugstring("error - js script larger than %ld bytes is not loaded '%s'",
                     kova::controllers::kMaxScriptFileBytes, path);
    return false;
  }
  return true;
}

bool IsOneOf(const char* s, const char* a, const char* b, const char* c) {
  return std::strcmp(s, a) == 0 || std::strcmp(s, b) == 0 || std::strcmp(s, c) == 0;
}

}  // namespace

// Loads one script and asks it what it supports. The steps build on each other: a global, the
// file's text, the evaluation that defines the functions, and then the calls that read the
// version, the kind and the device ids. A failure in any of the first steps frees the object and
// gives null; otherwise the caller owns the result.
TControllerJScript* iniTControllerJScript(const char* path) {
  if (path == nullptr) return nullptr;
  auto* s = new TControllerJScript();
  CopyUtf8Bounded(s->path, sizeof s->path, path);
  if (!MakeGlobal(s, kControllerNatives)) {
    FreeScript(s);
    return nullptr;
  }
  std::string text;
  if (!ReadScriptFile(path, text)) {
    FreeScript(s);
    return nullptr;
  }
  int bom = 0;
  size_t start = 0;
  // A UTF-8 byte order mark is skipped and only remembered for the error message.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    bom = 1;
    start = 3;
  }
  if (!Evaluate(s, text.data() + start, text.size() - start, path)) {
    printdebugstring("error - script was not evaluated ok BOM=%d '%s'", bom, path);
    FreeScript(s);
    return nullptr;
  }
  int version;
  getJSFunctionResultAsInt(s, "getLanguageVersion", 0, nullptr, version, -1);
  // The default of -1 means that a script without getLanguageVersion is refused, just like one
  // that reports another version.
  if (version != 1 || s->stopped) {
    printdebugstring("error - js script getLanguageVersion: %d", version);
    FreeScript(s);
    return nullptr;
  }
  const int one[1] = {1};
  getJSFunctionResultAsInt(s, "getFileVersion", 0, nullptr, s->fileVersion, 0);
  getJSFunctionResultAsString(s, "getControllerUserFriendlyName", 0, nullptr, s->friendlyName,
                              sizeof s->friendlyName, "none");
  char type[128];
  getJSFunctionResultAsString(s, "getControllerType", 0, nullptr, type, sizeof type, "midi");
  // The default is "midi"; a spelling that neither line lists leaves kind as it was constructed.
  if (IsOneOf(type, "midi", "MIDI", "Midi")) s->kind = 0;
  if (IsOneOf(type, "hid", "HID", "Hid")) s->kind = 1;
  getJSFunctionResultAsInt(s, "getSupportedHidDeviceVID", 1, one, s->hidVendorId, 0);
  getJSFunctionResultAsInt(s, "getSupportedHidDevicePID", 1, one, s->hidProductId, 0);
  getJSFunctionResultAsString(s, "getSupportedHidDeviceName", 1, one, s->hidDeviceName,
                              sizeof s->hidDeviceName, "none");
  // A script that gives a SysEx id is not asked for input names, only for its output names.
  // Without an id it has to give both an input and an output name before its second names are
  // asked for.
  if (getJSFunctionResultAsString(s, "getSupportedMidiSysExIdString", 1, one, s->sysExId1,
                                  sizeof s->sysExId1, "none")) {
    getJSFunctionResultAsString(s, "getSupportedMidiSysExIdString2", 1, one, s->sysExId2,
                                sizeof s->sysExId2, "none");
    if (getJSFunctionResultAsString(s, "getSupportedMidiDeviceNameForOutput", 1, one,
                                    s->outputName1, sizeof s->outputName1, "none")) {
      getJSFunctionResultAsString(s, "getSupportedMidiDeviceNameForOutput2", 1, one,
                                  s->outputName2, sizeof s->outputName2, "none");
    }
  } else if (getJSFunctionResultAsString(s, "getSupportedMidiDeviceNameForInput", 1, one,
                                         s->inputName1, sizeof s->inputName1, "none") &&
             getJSFunctionResultAsString(s, "getSupportedMidiDeviceNameForOutput", 1, one,
                                         s->outputName1, sizeof s->outputName1, "none")) {
    getJSFunctionResultAsString(s, "getSupportedMidiDeviceNameForInput2", 1, one, s->inputName2,
                                sizeof s->inputName2, "none");
    getJSFunctionResultAsString(s, "getSupportedMidiDeviceNameForOutput2", 1, one,
                                s->outputName2, sizeof s->outputName2, "none");
  }
  // The empty id would begin every reply: it counts as none.
  if (s->sysExId1[0] == 0) CopyUtf8Bounded(s->sysExId1, sizeof s->sysExId1, "none");
  if (s->sysExId2[0] == 0) CopyUtf8Bounded(s->sysExId2, sizeof s->sysExId2, "none");
  // Any of the calls above may have run over its limit, and a stopped script must not enter the
  // table.
  if (s->stopped) {
    FreeScript(s);
    return nullptr;
  }
  return s;
}

int scanFolderForControllerJScripts(const char* folder) {
  if (folder == nullptr) return 0;
  DIR* dir = opendir(folder);
  if (dir == nullptr) return 0;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".js") != 0) continue;
    names.push_back(name);
  }
  closedir(dir);
  // The directory order is arbitrary, so names are sorted to give the table, and with it the
  // matching order, the same sequence at each start. The comparison goes by character: 10.js comes
  // before 2.js.
  std::sort(names.begin(), names.end());
  std::string base = folder;
  if (base.empty() || base.back() != '/') base += '/';
  int loaded = 0;
  for (const std::string& name : names) {
    const std::string path = base + name;
    struct stat info;
    // stat follows links, so a link to a regular file is loaded, while a folder named like a
    // script is skipped.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (totalScripts >= kMaxControllerScripts) break;
    TControllerJScript* s = iniTControllerJScript(path.c_str());
    if (s == nullptr) {
      printdebugstring("script NOT loaded '%s'", path.c_str());
      continue;
    }
    controllerJScripts[totalScripts++] = s;
    ++loaded;
  }
  return loaded;
}

// Clears the pointers without freeing them, so scripts of an earlier start have to be released by
// deinitControllerJScripts first. If the engine does not start, the table just stays empty.
void initControllerJScripts() {
  totalScripts = 0;
  for (auto& entry : controllerJScripts) entry = nullptr;
  if (Context() == nullptr) {
    printdebugstring("error - the script engine could not be started");
    return;
  }
  for (const std::string& folder : GetControllerHooks().ControllerScriptFolders()) {
    scanFolderForControllerJScripts(folder.c_str());
  }
}

void deinitControllerJScripts() {
  for (auto& entry : controllerJScripts) {
    FreeScript(entry);
    entry = nullptr;
  }
  totalScripts = 0;
  if (Engine().cx != nullptr) JS_GC(Engine().cx);
}

// ---------------------------------------------------------------------------------------
// The skin script

int initSkinJScript(const char* text) {
  if (InsideScriptCall()) return 0;  // a skin load from inside a script call is refused
  // The old skin script goes before the new one is tried, so a failed load leaves no skin script
  // at all.
  FreeScript(theSkinScript);
  theSkinScript = nullptr;
  auto* s = new TControllerJScript();
  CopyUtf8Bounded(s->friendlyName, sizeof s->friendlyName, "skin.js");
  CopyUtf8Bounded(s->path, sizeof s->path, "skin.js");
  if (!MakeGlobal(s, kSkinNatives)) {
    FreeScript(s);
    return 0;
  }
  const char* source = text != nullptr ? text : "";
  if (!Evaluate(s, source, std::strlen(source), "skin.js")) {
    printdebugstring("error - skin script was not evaluated ok = '%s'", source);
    FreeScript(s);
    return 0;
  }
  theSkinScript = s;
  return 1;
}

// 0 comes back for a missing script, a missing function, an error and a genuine 0 alike.
int callSkinCallbackFunction(const char* function, int a, int b, int c) {
  if (theSkinScript == nullptr || function == nullptr) return 0;
  const int args[3] = {a, b, c};
  int out;
  getJSFunctionResultAsInt(theSkinScript, function, 3, args, out, 0);
  return out;
}

// ---------------------------------------------------------------------------------------
// The host

namespace {

// Counts the controllers that each slot number has had. Queued messages carry this number: if slot
// 2 had generation 5 and is refilled as 6, FindLive turns away a message still queued for 5. The
// first controller gets 1, so 0 never names one.
uint32_t slotGenerations[kMaxControllerSlots] = {};

void DestroySlotNow(int slot) {
  CQZHardwareController* c = CQZHardwareController::instances[slot];
  CQZHardwareController::instances[slot] = nullptr;
  delete c;
}

// Destroys the slot at once, or after the running script call returns.
void DestroySlot(int slot) {
  CQZHardwareController* c = CQZHardwareController::instances[slot];
  if (c == nullptr) return;
  if (InsideScriptCall()) {
    // From here on ticks, notifications, FindLive and the natives pass the slot by;
    // RunDeferredWork deletes it at depth 0.
    c->closing = true;
    return;
  }
  DestroySlotNow(slot);
}

// An unbound slot's index of -1 gives null like any other index outside the table.
TControllerJScript* ScriptAt(int index) {
  return index >= 0 && index < kMaxControllerScripts ? controllerJScripts[index] : nullptr;
}

// Slots go before scripts, because their destructor calls into the bound script.
void FinishDeinit() {
  for (int i = 0; i < kMaxControllerSlots; ++i) {
    if (CQZHardwareController::instances[i] != nullptr) DestroySlotNow(i);
  }
  StopBuiltInDrivers();
  deinitControllerJScripts();
}

}  // namespace

CQZHardwareController* CQZHardwareController::Slot(int slot) {
  return slot >= 0 && slot < kMaxControllerSlots ? instances[slot] : nullptr;
}

CQZHardwareController* CQZHardwareController::FindLive(int slot, uint32_t generation) {
  CQZHardwareController* c = Slot(slot);
  return c != nullptr && !c->closing && c->generation == generation ? c : nullptr;
}

// A port or HID device gets one live slot at a time; asking again returns null and leaves slotOut
// untouched, while a full table also sets it to -1. A closing slot does not block a new one for
// the same device, which then takes the lowest free number.
CQZHardwareController* CQZHardwareController::Create(int midiInIndex, int hidIndex, int* slotOut) {
  for (CQZHardwareController* c : instances) {
    if (c == nullptr || c->closing) continue;
    if (midiInIndex != -1 && c->midiInIndex == midiInIndex) return nullptr;
    if (hidIndex != -1 && c->hidIndex == hidIndex) return nullptr;
  }
  int slot = -1;
  for (int i = 0; i < kMaxControllerSlots; ++i) {
    if (instances[i] == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    if (slotOut != nullptr) *slotOut = -1;
    return nullptr;
  }
  // Stored before PostCreate runs, so that a HID script's controllerInit can already reach the
  // slot by its id.
  instances[slot] = new CQZHardwareController(slot, midiInIndex, hidIndex);
  instances[slot]->PostCreate();
  if (slotOut != nullptr) *slotOut = slot;
  return instances[slot];
}

// A hidIndex of -1 makes a MIDI slot. With an output, such a slot starts unidentified and waits
// for a SysEx reply; without one, it is matched by port name at once. A HID slot needs no waiting,
// because its vendor and product ids are already known.
CQZHardwareController::CQZHardwareController(int selfId, int midiInIndex, int hidIndex)
    : FSelfId(selfId), generation(++slotGenerations[selfId]) {
  if (hidIndex == -1) {
    this->midiInIndex = midiInIndex;
    midiIn = new CQZMidiIn(midiInIndex, MIDIControllerCallback, MIDIControllerCallbackSysEx, this);
    const char* inName = midiIn->index >= 0 && midiIn->index < MIDI_IN_DEVs
                             ? MIDI_IN_DEVICE[midiIn->index].name
                             : nullptr;
    int out = -1;
    // The output with exactly the input's name is preferred. Only if there is none are the
    // scripts' output names tried, without regard to case.
    for (int i = 0; inName != nullptr && i < MIDI_OUT_DEVs && out < 0; ++i) {
      if (std::strcmp(MIDI_OUT_DEVICE[i].name, inName) == 0) out = i;
    }
    for (int s = 0; s < kMaxControllerScripts && out < 0; ++s) {
      TControllerJScript* script = controllerJScripts[s];
      if (script == nullptr) continue;
      for (int i = 0; i < MIDI_OUT_DEVs && out < 0; ++i) {
        const char* name = MIDI_OUT_DEVICE[i].name;
        if (strcasecmp(name, script->outputName1) == 0 ||
            strcasecmp(name, script->outputName2) == 0) {
          printdebugstring(
              "controller MIDI [%X] FSelfId=%d -- _TRYING_ to match output of script '%s' to '%s'",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), FSelfId,
              script->friendlyName, name);
          out = i;
        }
      }
    }
    if (out >= 0) midiOut = new CQZMidiOut(out);
    midiOutIndex = out;
    printdebugstring("CQZHardwareController constructor in:%d, out:%d", this->midiInIndex,
                     midiOutIndex);
    if (midiOut != nullptr) {
      static const uint8_t kIdentityRequest[6] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
      // The input is already open, so the reply cannot be lost. It is only queued by the driver's
      // thread and handled later on the main thread, and if none arrives SendTick falls back to
      // the port name.
      midiOut->outlong(kIdentityRequest, 6);
      identityRequestTime = GetControllerClock().Seconds();
      printdebugstring("sysex id request sent");
    } else {
      BindByInputName("using device IN name, no MIDI out");
      identified = 1;
    }
    return;
  }
  this->hidIndex = hidIndex;
  identified = 1;
  printdebugstring("CQZHardwareController -- opening HID device");
  if (hidIndex >= 0 && hidIndex < hidControllersTotal) {
    hidDevice = kova::platform::GetHidSystem().OpenPath(hidControllers[hidIndex].path);
    for (int s = 0; s < kMaxControllerScripts; ++s) {
      TControllerJScript* script = controllerJScripts[s];
      // A vendor id of 0 means that the script names no HID device.
      if (script == nullptr || script->hidVendorId == 0) continue;
      if (static_cast<uint32_t>(script->hidVendorId) == hidControllers[hidIndex].vendorId &&
          static_cast<uint32_t>(script->hidProductId) == hidControllers[hidIndex].productId) {
        scriptIndex = s;
        printdebugstring("controller HID [%X] FSelfId=%d matched to script '%s' [using VID %X / PID %X]",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), FSelfId,
                         script->friendlyName, script->hidVendorId, script->hidProductId);
      }
    }
  }
}

CQZHardwareController::~CQZHardwareController() {
  closing = false;
  if (identified != 0 && scriptIndex >= 0) {
    if (TControllerJScript* s = ScriptAt(scriptIndex)) CallWithId(s, "controllerDeinit", FSelfId);
    scriptIndex = -1;
  }
  hidDevice.reset();
  delete midiOut;
  midiOut = nullptr;
  delete midiIn;  // disconnects: no reader callback runs into this slot after this
  midiIn = nullptr;
}

// A HID device that could not be opened gets no controllerInit, even if a script matches its ids.
void CQZHardwareController::PostCreate() {
  if (hidDevice != nullptr && scriptIndex >= 0) {
    if (TControllerJScript* s = ScriptAt(scriptIndex)) CallWithId(s, "controllerInit", FSelfId);
  }
}

// Null while the identity is still open, so messages that arrive during the wait go to the learned
// map.
TControllerJScript* CQZHardwareController::BoundScript() const {
  return identified != 0 ? ScriptAt(scriptIndex) : nullptr;
}

// The slot's state is complete before controllerInit runs. An index without a script changes
// nothing.
void CQZHardwareController::Bind(int script, const char* how) {
  TControllerJScript* s = ScriptAt(script);
  if (s == nullptr) return;
  scriptIndex = script;
  identified = 1;
  printdebugstring("controller MIDI [%X] FSelfId=%d matched to script '%s' [%s]",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), FSelfId,
                   s->friendlyName, how);
  CallWithId(s, "controllerInit", FSelfId);
}

void CQZHardwareController::BindByInputName(const char* how) {
  const char* inName = midiIn != nullptr && midiIn->index >= 0 && midiIn->index < MIDI_IN_DEVs
                           ? MIDI_IN_DEVICE[midiIn->index].name
                           : nullptr;
  // Returning early leaves the slot unbound; both callers then set identified themselves, so the
  // name is tried only once.
  if (inName == nullptr) return;
  for (int s = 0; s < kMaxControllerScripts; ++s) {
    TControllerJScript* script = controllerJScripts[s];
    if (script == nullptr) continue;
    if (strcasecmp(inName, script->inputName1) == 0 || strcasecmp(inName, script->inputName2) == 0) {
      Bind(s, how);
    }
  }
}

void CQZHardwareController::DestroyWithMidiInIndex(int midiInIndex) {
  for (int i = 0; i < kMaxControllerSlots; ++i) {
    CQZHardwareController* c = instances[i];
    if (c != nullptr && c->hidIndex == -1 && c->midiInIndex == midiInIndex) DestroySlot(i);
  }
}

// which is 0 for MIDI slots, 1 for HID slots and -1 for both. Inside a script call the slots are
// only marked as closing.
void CQZHardwareController::DestroyAll(int which) {
  for (int i = 0; i < kMaxControllerSlots; ++i) {
    CQZHardwareController* c = instances[i];
    if (c == nullptr) continue;
    const bool isMidi = c->hidIndex == -1;
    if (which == -1 || (which == 0 && isMidi) || (which == 1 && !isMidi)) DestroySlot(i);
  }
}

void CQZHardwareController::SendNotificationToAll(const char* name, int deck, int value,
                                                  double dvalue, const char* text) {
  // Each entry is read when the loop reaches it, because an earlier script call may have closed or
  // deleted a later slot.
  for (CQZHardwareController* c : instances) {
    if (c != nullptr && !c->closing) c->SendNotification(name, deck, value, dvalue, text);
  }
}

void CQZHardwareController::SendNotification(const char* name, int deck, int value, double dvalue,
                                             const char* text) {
  TControllerJScript* s = BoundScript();
  if (s == nullptr || closing) return;
  CallFunction(s, "notificationReceived",
               {Arg{Arg::Int, FSelfId}, Arg{Arg::Text, 0, 0, name != nullptr ? name : ""},
                Arg{Arg::Int, deck}, Arg{Arg::Int, value}, Arg{Arg::Double, 0, dvalue},
                Arg{Arg::Text, 0, 0, text != nullptr ? text : ""}});
}

void CQZHardwareController::SendTickToAll() {
  // Runs from 0 to 15 and is shared by all slots; only its lowest bit is used below, to halve the
  // tick rate of slots without a HID device.
  tickNo = (tickNo + 1) % 16;
  for (int i = 0; i < kMaxControllerSlots; ++i) {
    CQZHardwareController* c = instances[i];
    if (c != nullptr && !c->closing) c->SendTick();
  }
}

void CQZHardwareController::SendTick() {
  if (hidDevice == nullptr && (tickNo & 1) != 0) return;  // MIDI slots tick every second time
  // No identity reply came in time. Whole seconds are compared, so a request made at second 100 is
  // still waiting at 101 and falls back at 102.
  if (identified == 0 && midiIn != nullptr &&
      GetControllerClock().Seconds() - identityRequestTime > 1) {
    BindByInputName("using device name");
    identified = 1;
  }
  if (hidDevice != nullptr && BoundScript() != nullptr) {
    uint8_t report[kHidReportMax];
    // Empties the device's queue one report at a time, calling the script for each, so a press and
    // release between two ticks are both seen.
    for (;;) {
      const int n = hidDevice->Read(report, sizeof report);
      if (n < 0) {
        printdebugstring("HID: unable to read");
        break;
      }
      if (n == 0) break;
      // The first report is also stored as its own predecessor, so nothing counts as changed.
      // After reports A and B, the previous bank holds A and the input bank B; the old input
      // therefore has to be saved before it is overwritten. The first report's size is what
      // SetHidData later sends with.
      if (havePreviousReport == 0) {
        std::memcpy(previousBank[0], report, static_cast<size_t>(n));
        havePreviousReport = 1;
        reportSize = n;
      } else {
        std::memcpy(previousBank[0], inputBank[0], static_cast<size_t>(n));
      }
      std::memcpy(inputBank[0], report, static_cast<size_t>(n));
      TControllerJScript* s = BoundScript();
      if (s == nullptr || closing) break;
      CallWithId(s, "messageReceivedHid", FSelfId);
      if (hidDevice == nullptr || closing) break;
    }
  }
  if (TControllerJScript* s = BoundScript(); s != nullptr && !closing) {
    CallWithId(s, "timerTick", FSelfId);
  }
}

namespace {

// The byte range an item covers in a page, false when it is not inside the page.
bool ItemBytes(int dataType, int dataOffset, int& first, int& count) {
  // Offsets count items, not bytes: type 2 at offset 3 covers bytes 6 and 7, and type 0 at offset
  // 10 lies in byte 1. The start is kept in a long, so that on 64-bit Linux and macOS a large
  // offset does not overflow before the bounds check.
  if (dataOffset < 0) return false;
  long start;
  switch (dataType) {
    case 0: start = dataOffset / 8, count = 1; break;
    case 1: start = dataOffset, count = 1; break;
    case 2: start = 2L * dataOffset, count = 2; break;
    case 4: start = 4L * dataOffset, count = 4; break;
    default: return false;
  }
  if (start + count > kHidPageBytes) return false;
  first = static_cast<int>(start);
  return true;
}

int ReadItem(const uint8_t* page, int dataType, int dataOffset, int first) {
  switch (dataType) {
    // Bit 0 is the highest bit of a byte, so offset 10 reads byte 1 shifted right by 5.
    case 0: return (page[first] >> (7 - dataOffset % 8)) & 1;
    case 1: return page[first];
    case 2: {
      uint16_t v;
      // Copied bytewise because the item may not be aligned. Two-byte items are unsigned,
      // four-byte items signed, both in the machine's own byte order.
      std::memcpy(&v, page + first, 2);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, page + first, 4);
      return v;
    }
  }
}

}  // namespace

int CQZHardwareController::GetHidData(int page, int dataType, int dataOffset, int, int anyway) {
  // A page number outside the banks means page 0.
  if (page < 0 || page >= kHidPages) page = 0;
  int first, count;
  if (!ItemBytes(dataType, dataOffset, first, count)) return -1;
  const int value = ReadItem(inputBank[page], dataType, dataOffset, first);
  if (anyway != 0) return value;
  // Without anyway only a changed item is reported, so -1 stands for no change; a four-byte item
  // whose real value is -1 looks the same.
  return value != ReadItem(previousBank[page], dataType, dataOffset, first) ? value : -1;
}

void CQZHardwareController::SetHidData(int page, int dataType, int dataOffset, int data, int,
                                       int sendNow) {
  if (page < 0 || page >= kHidPages) page = 0;
  int first, count;
  if (ItemBytes(dataType, dataOffset, first, count)) {
    uint8_t* p = outputBank[page];
    if (dataType == 0) {
      // The same bit order as in ReadItem: offset 10 sets or clears 0x20 in byte 1 and leaves the
      // other bits alone.
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (dataOffset % 8));
      p[first] = data != 0 ? (p[first] | bit) : (p[first] & ~bit);
    } else if (dataType == 1) {
      p[first] = static_cast<uint8_t>(data);
    } else if (dataType == 2) {
      const uint16_t v = static_cast<uint16_t>(data);
      std::memcpy(p + first, &v, 2);
    } else {
      const int32_t v = data;
      std::memcpy(p + first, &v, 4);
    }
  }
  // The data already lies in the output bank, so no copy is asked for. SendHID ignores the call
  // while reportSize is 0.
  if (sendNow != 0) SendHID(outputBank[page], reportSize, 0);
}

void CQZHardwareController::SendHID(const uint8_t* data, int size, int copyToOutput) {
  if (data == nullptr || size <= 0 || size > kHidPageBytes) return;
  // memmove allows data to point into the output bank itself. The copy is kept even when no device
  // is open.
  if (copyToOutput != 0) std::memmove(outputBank[0], data, static_cast<size_t>(size));
  if (hidDevice == nullptr) return;
  const int written = hidDevice->Write(data, static_cast<size_t>(size));
  if (written < 0) {
    printdebugstring("SendHID (size=%d) numw=%d", size, written);
    const std::string error = hidDevice->LastError();
    if (!error.empty()) printdebugstring("error - '%s'", error.c_str());
  }
}

void CQZHardwareController::SendMidi(uint8_t status, uint8_t data1, uint8_t data2) {
  if (midiOut != nullptr) midiOut->out(status, data1, data2);
}

void CQZHardwareController::MIDICallbackGuiThread(int status, int channel, int data1, int data2,
                                                  int time) {
  if (closing) return;
  if (TControllerJScript* s = BoundScript()) {
    // A bound script of the HID kind gets no MIDI messages, and they do not go to the learned map
    // either.
    if (s->kind != 0) return;
    CallFunction(s, "messageReceived",
                 {Arg{Arg::Int, FSelfId}, Arg{Arg::Int, status}, Arg{Arg::Int, channel},
                  Arg{Arg::Int, data1}, Arg{Arg::Int, data2}});
    return;
  }
  GetControllerHooks().LearnedMidi(status, channel, data1, data2, time);
}

void CQZHardwareController::MIDICallbackSysExDriverThread(const uint8_t* data, int size) {
  char head[16] = "";
  // Room for 31 bytes as two hex digits each, plus the final zero. Each snprintf writes its own
  // zero, which the next pair overwrites.
  char full[2 * 31 + 1] = "";
  const bool isReply = data != nullptr && size >= 10 && data[0] == 0xF0 && data[1] == 0x7E &&
                       data[3] == 0x06 && data[4] == 0x02;
  if (data != nullptr && size > 5) {
    const int bytes = std::min(size - 5, 31);
    for (int i = 0; i < bytes; ++i) std::snprintf(full + 2 * i, 3, "%02X", data[5 + i]);
    std::memcpy(head, full, std::min<size_t>(10, std::strlen(full)));
  }
  if (isReply) {
    int matched = -1;
    for (int s = 0; s < kMaxControllerScripts && matched < 0; ++s) {
      const TControllerJScript* script = controllerJScripts[s];
      if (script == nullptr || script->kind != 0) continue;
      for (const char* id : {script->sysExId1, script->sysExId2}) {
        const size_t n = std::strlen(id);
        // A script's id has to match the start of the reply as upper-case hex: bytes 0A 1B 2C give
        // "0A1B2C", which the id "0A1B" matches and "0a1b" does not. The first match in table
        // order wins.
        if (n > 0 && std::strcmp(id, "none") != 0 && std::strncmp(full, id, n) == 0) {
          matched = s;
          break;
        }
      }
    }
    // Binding runs script code, so only the result is queued for the main thread, with the script
    // index in the place of the first data byte. An unmatched reply is sent too, as -1, so that
    // the slot stops waiting.
    PutMidiData(FSelfId, generation, kMidiSourceIdentityReply, 0xF0, 0, matched, -1, 0);
  }
  printdebugstring("SysEx (size:%d) '%s', full '%s'", size, head, full);
}

void CQZHardwareController::IdentityReplyGuiThread(int matchedScript) {
  // The reply came after the tick had already settled the slot by port name; that decision stands.
  if (identified != 0) {
    printdebugstring("controller MIDI FSelfId=%d -- identity reply after binding ignored", FSelfId);
    return;
  }
  if (matchedScript >= 0) Bind(matchedScript, "using sysex id");
  // A reply that no script matches leaves the slot identified but unbound: the port name is not
  // tried, and its messages go to the learned map.
  identified = 1;
}

// Runs on the reader thread. Slot number and generation are queued in place of the pointer,
// because the controller may be gone when the message is handled.
void MIDIControllerCallback(void* controller, int status, int channel, int data1, int data2,
                            int time) {
  if (controller == nullptr) return;
  auto* c = static_cast<CQZHardwareController*>(controller);
  PutMidiData(c->FSelfId, c->generation, kMidiSourceScripted, status, channel, data1, data2, time);
}

void MIDIControllerCallbackSysEx(void* controller, const uint8_t* data, int size) {
  if (controller != nullptr) {
    static_cast<CQZHardwareController*>(controller)->MIDICallbackSysExDriverThread(data, size);
  }
}

// Slots refer to a device by its index in this table, so the scan has to come before they are
// created. Devices beyond the table's size are left out.
void scanHIDControllers() {
  hidControllersTotal = 0;
  for (const auto& d : kova::platform::GetHidSystem().Enumerate()) {
    if (hidControllersTotal >= kMaxHidControllers) break;
    THidControllerInfo& e = hidControllers[hidControllersTotal++];
    CopyUtf8Bounded(e.productName, sizeof e.productName, d.product.c_str());
    e.vendorId = d.vendorId;
    e.productId = d.productId;
    CopyUtf8Bounded(e.path, sizeof e.path, d.path.c_str());
    e.interfaceNumber = d.interfaceNumber;
    e.usagePage = static_cast<uint32_t>(d.usagePage);
    e.usage = static_cast<uint32_t>(d.usage);
  }
}

// The order is fixed: the device list, then the scripts, then the HID slots, whose constructor
// searches both. MIDI slots are made later by ReInitializeMIDI. The slot table is cleared without
// deleting, so an earlier run has to be ended by deinitControllers first.
void initControllers() {
  scanHIDControllers();
  for (auto& slot : CQZHardwareController::instances) slot = nullptr;
  initControllerJScripts();
  for (int h = 0; h < hidControllersTotal; ++h) {
    for (int s = 0; s < totalScripts; ++s) {
      const TControllerJScript* script = controllerJScripts[s];
      if (script != nullptr && script->hidVendorId != 0 &&
          static_cast<uint32_t>(script->hidVendorId) == hidControllers[h].vendorId &&
          static_cast<uint32_t>(script->hidProductId) == hidControllers[h].productId) {
        // When several scripts name the same device, Create refuses a second live slot for it.
        CQZHardwareController::Create(-1, h, nullptr);
      }
    }
  }
  if (!GetControllerHooks().MainWindowExists()) return;
  StartBuiltInDrivers();
}

void deinitControllers() {
  if (InsideScriptCall()) {
    // Asked for from inside a script (closing the application): the slots go quiet now
    // and are destroyed, with the scripts, when the call returns.
    for (CQZHardwareController* c : CQZHardwareController::instances) {
      if (c != nullptr) c->closing = true;
    }
    Engine().deinitPending = true;
    return;
  }
  // Slots first, as their destructor may call a script; the scripts are freed last.
  CQZHardwareController::DestroyAll(0);
  CQZHardwareController::DestroyAll(1);
  StopBuiltInDrivers();
  deinitControllerJScripts();
}

// Brings the slots in line with the selected inputs and can be repeated: Create refuses a port
// that already has a live slot, and an unselected port without one is passed over.
void ReInitializeMIDI() {
  for (int i = 0; i < MIDI_IN_DEVs; ++i) {
    if (MIDI_IN_DEVICE[i].selected.load(std::memory_order_relaxed) != 0) {
      CQZHardwareController::Create(i, -1, nullptr);
    } else {
      CQZHardwareController::DestroyWithMidiInIndex(i);
    }
  }
}

namespace {

// Device makers and drivers spell the same model with different case ("DJ Console RMX",
// "DJ Console Rmx"), so port names are compared without regard to ASCII case.
bool ContainsIgnoringCase(const char* text, const char* needle) {
  const size_t n = std::strlen(needle);
  for (const char* start = text; *start != '\0'; ++start) {
    // The comparison stops at the end of the text, so a needle longer than the rest simply fails
    // to match.
    if (strncasecmp(start, needle, n) == 0) return true;
  }
  // Reached with an empty needle only when the text is empty too; otherwise the first position has
  // already matched.
  return n == 0;
}

}  // namespace

// Unused needles are null and have to come last, because the first null ends the search.
bool findString(const char* text, const char* a, const char* b, const char* c, const char* d) {
  if (text == nullptr || a == nullptr) return false;
  for (const char* needle : {a, b, c, d}) {
    if (needle == nullptr) return false;
    if (ContainsIgnoringCase(text, needle)) return true;
  }
  return false;
}
