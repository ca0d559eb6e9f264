// An in-process stand-in for the component registry and the Audio Unit calls the
// Audio Unit host makes: units are C++ objects registered under a component
// reference; a host opens one, sets its stream format, frame limit, render callback
// and host callbacks, initialises, renders and closes it, and watches its
// parameters through listeners that the main thread serves at most once per
// listener interval per parameter.
//
// The application registers no units (this system has no Audio Units on Linux);
// tests register their own. A unit answers every call with a status: 0 for
// success, any other value for a failure.
//
// Threads: registering, opening, closing, properties, Initialize, Reset and the
// listener calls run on the main thread; Render runs on the audio thread and
// calls back the render callback there. NotifyParameterChanged may come from any
// thread; DispatchParameterListeners runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kova::platform::au {

typedef int32_t OSStatus;
constexpr OSStatus kNoErr = 0;
constexpr OSStatus kErrInvalidProperty = -10879;
constexpr OSStatus kErrInvalidParameter = -10878;
constexpr OSStatus kErrInvalidElement = -10877;
constexpr OSStatus kErrNoConnection = -10876;
constexpr OSStatus kErrUninitialized = -10867;
constexpr OSStatus kErrTooManyFrames = -10874;
constexpr OSStatus kErrNoComponent = -2003;
// "No information", what a host callback answers when it knows nothing.
constexpr OSStatus kErrParam = -50;

enum Scope : uint32_t { kScopeGlobal = 0, kScopeInput = 1, kScopeOutput = 2 };

constexpr uint32_t kFormatLinearPCM = 0x6c70636d;  // 'lpcm'
constexpr uint32_t kFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kFormatFlagIsNonInterleaved = 1u << 5;

struct StreamFormat {
  double sampleRate;
  uint32_t formatId;
  uint32_t formatFlags;
  uint32_t bytesPerPacket;
  uint32_t framesPerPacket;
  uint32_t bytesPerFrame;
  uint32_t channelsPerFrame;
  uint32_t bitsPerChannel;
};

struct Buffer {
  uint32_t channels;
  uint32_t byteSize;
  void* data;
};

// Non-interleaved stereo: one buffer per channel.
struct BufferList {
  uint32_t count;
  Buffer buffers[2];
};

constexpr uint32_t kTimeStampSampleTimeValid = 1u << 0;

struct TimeStamp {
  double sampleTime;
  uint32_t flags;
};

// The unit pulls its input through this: fills the buffers of data with frames frames.
typedef OSStatus (*RenderCallback)(void* ref, uint32_t* actionFlags, const TimeStamp* time,
                                   uint32_t bus, uint32_t frames, BufferList* data);
// The host's beat-and-tempo answer.
typedef OSStatus (*BeatAndTempoProc)(void* userData, double* beat, double* tempo);

constexpr uint32_t kParameterFlagReadable = 1u << 30;
constexpr uint32_t kParameterFlagWritable = 1u << 31;

struct ParameterInfo {
  char name[52];
  uint32_t unit;  // one of the unit numbers below
  float minValue;
  float maxValue;
  float defaultValue;
  uint32_t flags;
};

// Parameter unit numbers.
enum : uint32_t {
  kUnitGeneric = 0,
  kUnitIndexed = 1,
  kUnitBoolean = 2,
  kUnitPercent = 3,
  kUnitSeconds = 4,
  kUnitSampleFrames = 5,
  kUnitPhase = 6,
  kUnitRate = 7,
  kUnitHertz = 8,
  kUnitCents = 9,
  kUnitRelativeSemiTones = 10,
  kUnitMIDINoteNumber = 11,
  kUnitMIDIController = 12,
  kUnitDecibels = 13,
  kUnitLinearGain = 14,
  kUnitDegrees = 15,
  kUnitEqualPowerCrossfade = 16,
  kUnitMixerFaderCurve1 = 17,
  kUnitPan = 18,
  kUnitMeters = 19,
  kUnitAbsoluteCents = 20,
  kUnitOctaves = 21,
  kUnitBPM = 22,
  kUnitBeats = 23,
  kUnitMilliseconds = 24,
};

// One open instance of a unit. The base is a working stereo pass-through effect with
// no parameters: it keeps the formats set on it, refuses to render before Initialize
// or beyond its frame limit, and renders by pulling its input through the render
// callback into the output list. Registered units derive from it.
class Unit {
 public:
  virtual ~Unit() = default;

  virtual OSStatus GetStreamFormat(Scope scope, uint32_t element, StreamFormat* format);
  virtual OSStatus SetStreamFormat(Scope scope, uint32_t element, const StreamFormat& format);
  virtual OSStatus SetMaximumFramesPerSlice(uint32_t frames);
  virtual OSStatus SetRenderCallback(Scope scope, uint32_t element, RenderCallback callback,
                                     void* ref);
  virtual OSStatus SetHostCallbacks(void* userData, BeatAndTempoProc beatAndTempo);
  virtual OSStatus Initialize();
  virtual OSStatus Uninitialize();
  virtual OSStatus Reset(Scope scope, uint32_t element);
  virtual OSStatus Render(uint32_t* actionFlags, const TimeStamp& time, uint32_t bus,
                          uint32_t frames, BufferList* data);
  // Size in bytes of the parameter id list (4 bytes an id), and the list itself.
  virtual OSStatus GetParameterListSize(Scope scope, uint32_t* bytes);
  virtual OSStatus GetParameterList(Scope scope, uint32_t* ids, uint32_t bytes);
  virtual OSStatus GetParameterInfo(Scope scope, uint32_t id, ParameterInfo* info);
  virtual OSStatus GetParameter(uint32_t id, Scope scope, uint32_t element, float* value);
  virtual OSStatus SetParameter(uint32_t id, Scope scope, uint32_t element, float value);
  // Count of the unit's view component descriptions. Views cannot be opened here:
  // this system has no window kind they draw into.
  virtual OSStatus GetViewComponentCount(uint32_t* count);

  // What the host set, for the units' own use and for checks.
  StreamFormat formats[3] = {};
  uint32_t maxFramesPerSlice = 1156;
  RenderCallback renderCallback = nullptr;
  void* renderRef = nullptr;
  void* hostUserData = nullptr;
  BeatAndTempoProc beatAndTempo = nullptr;
  bool initialized = false;

 protected:
  // Pulls frames of input into data through the render callback.
  OSStatus PullInput(uint32_t* actionFlags, const TimeStamp& time, uint32_t frames,
                     BufferList* data);
};

typedef std::function<std::unique_ptr<Unit>()> UnitFactory;

// Registers a unit kind; answers its component reference (1 and up, never reused).
int RegisterUnit(UnitFactory factory);
// Forgets a unit kind; open instances stay open.
void UnregisterUnit(int componentRef);
// A new instance of the registered kind; kErrNoComponent for an unknown reference
// or a factory that makes nothing.
OSStatus OpenUnit(int componentRef, Unit** unit);
OSStatus CloseUnit(Unit* unit);

// Parameter value and its 0..1 position between the parameter's minimum and maximum
// (clamped), and back.
float ParameterValueToLinear(float value, const ParameterInfo& info);
float ParameterValueFromLinear(float linear, const ParameterInfo& info);
// value with digits significant digits ("%.*g") into text (size bytes).
void FormatParameterValue(float value, int digits, char* text, int size);

// ---- Parameter listeners -----------------------------------------------------------

// object: what the listener registered the parameter with.
typedef void (*ParameterListenerProc)(void* ref, void* object, Unit* unit, uint32_t id,
                                      float value);
class ParameterListener;

OSStatus ListenerCreate(ParameterListenerProc proc, void* ref, double intervalSeconds,
                        ParameterListener** listener);
OSStatus ListenerAddParameter(ParameterListener* listener, void* object, Unit* unit, uint32_t id,
                              Scope scope, uint32_t element);
// Pending notifications of a disposed listener are dropped.
OSStatus ListenerDispose(ParameterListener* listener);
// Sets the value on the unit and tells every listener of that parameter except sender
// (null tells all).
OSStatus SetParameterAndNotify(ParameterListener* sender, Unit* unit, uint32_t id, Scope scope,
                               uint32_t element, float value);
// A unit reporting that it changed a parameter itself (its view did): every listener
// of that parameter is told. Any thread.
void NotifyParameterChanged(Unit* unit, uint32_t id, Scope scope, uint32_t element, float value);
// Main thread: calls the procs of the notifications that are due at nowMs (monotonic
// milliseconds): a parameter's latest value, at most once per listener interval.
// Answers the count of calls made.
int DispatchParameterListeners(double nowMs);

}  // namespace kova::platform::au
