/*
 * Provides the default behaviour of an audio unit, a registry that creates units by number, and
 * throttled delivery of parameter changes. The base unit keeps its settings in fields, serves
 * element 0 only and renders by pulling from its render callback, so derived units override what
 * they need. Parameter changes travel in two steps: setting or announcing one marks the matching
 * watches, and a later DispatchParameterListeners call runs the procedures. The registry and the
 * listener list each have their own lock, and neither is held while a factory or a listener
 * procedure runs.
 */
#include "platform/AudioUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace kova::platform::au {

// ---- Unit base ---------------------------------------------------------------------

OSStatus Unit::GetStreamFormat(Scope scope, uint32_t element, StreamFormat* format) {
  if (scope > kScopeOutput || !format) return kErrInvalidProperty;
  if (element != 0) return kErrInvalidElement;
  *format = formats[scope];
  // A zero formatId marks a scope whose format was never set, so the default is made up on reading
  // and not stored.
  if (format->formatId == 0) {
    // A unit starts with its own format: 44100 Hz float stereo, non-interleaved.
    *format = StreamFormat{44100.0, kFormatLinearPCM, kFormatFlagIsFloat | kFormatFlagIsNonInterleaved,
                           4, 1, 4, 2, 32};
  }
  return kNoErr;
}

OSStatus Unit::SetStreamFormat(Scope scope, uint32_t element, const StreamFormat& format) {
  if (scope > kScopeOutput) return kErrInvalidProperty;
  if (element != 0) return kErrInvalidElement;
  formats[scope] = format;
  return kNoErr;
}

OSStatus Unit::SetMaximumFramesPerSlice(uint32_t frames) {
  maxFramesPerSlice = frames;
  return kNoErr;
}

// A null callback is accepted and disconnects the input, after which PullInput answers
// kErrNoConnection.
OSStatus Unit::SetRenderCallback(Scope scope, uint32_t element, RenderCallback callback,
                                 void* ref) {
  if (scope != kScopeInput) return kErrInvalidProperty;
  if (element != 0) return kErrInvalidElement;
  renderCallback = callback;
  renderRef = ref;
  return kNoErr;
}

OSStatus Unit::SetHostCallbacks(void* userData, BeatAndTempoProc proc) {
  hostUserData = userData;
  beatAndTempo = proc;
  return kNoErr;
}

OSStatus Unit::Initialize() {
  initialized = true;
  return kNoErr;
}

OSStatus Unit::Uninitialize() {
  initialized = false;
  return kNoErr;
}

OSStatus Unit::Reset(Scope, uint32_t) {
  return kNoErr;
}

OSStatus Unit::PullInput(uint32_t* actionFlags, const TimeStamp& time, uint32_t frames,
                         BufferList* data) {
  if (!initialized) return kErrUninitialized;
  // The limit itself is allowed: with a maximum of 512, a request for 512 frames passes and one
  // for 513 fails before the callback is reached.
  if (frames > maxFramesPerSlice) return kErrTooManyFrames;
  if (!renderCallback) return kErrNoConnection;
  return renderCallback(renderRef, actionFlags, &time, 0, frames, data);
}

// The callback writes straight into the caller's buffers, so a unit that does not override this
// passes its input through unchanged.
OSStatus Unit::Render(uint32_t* actionFlags, const TimeStamp& time, uint32_t bus, uint32_t frames,
                      BufferList* data) {
  if (bus != 0 || !data) return kErrInvalidElement;
  return PullInput(actionFlags, time, frames, data);
}

// The base unit has no parameters, so the list is zero bytes long and GetParameterList succeeds
// without writing anything.
OSStatus Unit::GetParameterListSize(Scope, uint32_t* bytes) {
  if (!bytes) return kErrInvalidProperty;
  *bytes = 0;
  return kNoErr;
}

OSStatus Unit::GetParameterList(Scope, uint32_t*, uint32_t) {
  return kNoErr;
}

OSStatus Unit::GetParameterInfo(Scope, uint32_t, ParameterInfo*) {
  return kErrInvalidParameter;
}

OSStatus Unit::GetParameter(uint32_t, Scope, uint32_t, float*) {
  return kErrInvalidParameter;
}

OSStatus Unit::SetParameter(uint32_t, Scope, uint32_t, float) {
  return kErrInvalidParameter;
}

OSStatus Unit::GetViewComponentCount(uint32_t* count) {
  if (!count) return kErrInvalidProperty;
  *count = 0;
  return kNoErr;
}

// ---- Registry ----------------------------------------------------------------------

namespace {

struct Registry {
  std::mutex lock;
  std::map<int, UnitFactory> kinds;
  int next = 1;
};

Registry& TheRegistry() {
  // Built on first use, so units may register from static initialisers in other source files
  // whatever order those run in.
  static Registry registry;
  return registry;
}

}  // namespace

int RegisterUnit(UnitFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  // Numbers start at 1 and are not reused after UnregisterUnit, so an old reference cannot open a
  // different kind of unit.
  const int ref = r.next++;
  r.kinds[ref] = std::move(factory);
  return ref;
}

void UnregisterUnit(int componentRef) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.kinds.erase(componentRef);
}

OSStatus OpenUnit(int componentRef, Unit** unit) {
  // The result is nulled before the lookup, so each later failure leaves the caller with null and
  // not with an old pointer.
  if (!unit) return kErrNoComponent;
  *unit = nullptr;
  UnitFactory factory;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.kinds.find(componentRef);
    if (it == r.kinds.end() || !it->second) return kErrNoComponent;
    // Copied so that it can run after the lock is released: a factory that registers or opens
    // another unit would otherwise block on this non-recursive mutex.
    factory = it->second;
  }
  std::unique_ptr<Unit> made = factory();
  if (!made) return kErrNoComponent;
  *unit = made.release();
  return kNoErr;
}

// Ends the ownership that OpenUnit passed to the caller, so a unit is closed once and not used
// afterwards.
OSStatus CloseUnit(Unit* unit) {
  if (!unit) return kErrNoComponent;
  delete unit;
  return kNoErr;
}

float ParameterValueToLinear(float value, const ParameterInfo& info) {
  const float range = info.maxValue - info.minValue;
  // Written as a negated comparison so that a NaN range is caught along with empty and reversed
  // ones. For a range of -20 to 20, a value of 10 gives 30 / 40 = 0.75.
  if (!(range > 0.0f)) return 0.0f;
  const float linear = (value - info.minValue) / range;
  return std::clamp(linear, 0.0f, 1.0f);
}

float ParameterValueFromLinear(float linear, const ParameterInfo& info) {
  const float l = std::clamp(linear, 0.0f, 1.0f);
  return info.minValue + l * (info.maxValue - info.minValue);
}

void FormatParameterValue(float value, int digits, char* text, int size) {
  if (!text || size <= 0) return;
  // The digits are significant digits, not decimals: with 3, 0.12345 prints as 0.123 and 1234.5 as
  // 1.23e+03. Text that does not fit is cut and still terminated.
  std::snprintf(text, static_cast<size_t>(size), "%.*g", digits, static_cast<double>(value));
}

// ---- Listeners ---------------------------------------------------------------------

class ParameterListener {
 public:
  // One watched parameter of one unit. Only the newest value is kept, so several changes between
  // two dispatches arrive as a single call.
  struct Watch {
    void* object;
    Unit* unit;
    uint32_t id;
    Scope scope;
    uint32_t element;
    bool pending = false;
    float value = 0.0f;
    // So far in the past that the first change is due at once, whatever the clock reads.
    double lastMs = -1e300;
  };
  ParameterListenerProc proc;
  void* ref;
  double intervalMs;
  std::vector<Watch> watches;
};

namespace {

struct ListenerSet {
  std::mutex lock;
  std::vector<ParameterListener*> all;
};

ListenerSet& Listeners() {
  static ListenerSet set;
  return set;
}

void MarkChanged(ParameterListener* except, Unit* unit, uint32_t id, Scope scope, uint32_t element,
                 float value) {
  ListenerSet& s = Listeners();
  std::lock_guard<std::mutex> hold(s.lock);
  for (ParameterListener* l : s.all) {
    // The sender is skipped so that it does not hear its own change back.
    if (l == except) continue;
    for (auto& w : l->watches) {
      if (w.unit == unit && w.id == id && w.scope == scope && w.element == element) {
        w.pending = true;
        w.value = value;
      }
    }
  }
}

}  // namespace

OSStatus ListenerCreate(ParameterListenerProc proc, void* ref, double intervalSeconds,
                        ParameterListener** listener) {
  if (!listener || !proc) return kErrParam;
  auto* l = new ParameterListener();
  l->proc = proc;
  l->ref = ref;
  l->intervalMs = intervalSeconds * 1000.0;
  ListenerSet& s = Listeners();
  std::lock_guard<std::mutex> hold(s.lock);
  s.all.push_back(l);
  *listener = l;
  return kNoErr;
}

OSStatus ListenerAddParameter(ParameterListener* listener, void* object, Unit* unit, uint32_t id,
                              Scope scope, uint32_t element) {
  if (!listener || !unit) return kErrParam;
  ListenerSet& s = Listeners();
  std::lock_guard<std::mutex> hold(s.lock);
  ParameterListener::Watch w;
  w.object = object;
  w.unit = unit;
  w.id = id;
  w.scope = scope;
  w.element = element;
  // Nothing is merged: watching the same parameter twice brings two calls for each delivered
  // change.
  listener->watches.push_back(w);
  return kNoErr;
}

OSStatus ListenerDispose(ParameterListener* listener) {
  if (!listener) return kErrParam;
  ListenerSet& s = Listeners();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // The pointer is looked up before it is used, so one not in the list is answered with
    // kErrParam instead of being deleted.
    auto it = std::find(s.all.begin(), s.all.end(), listener);
    if (it == s.all.end()) return kErrParam;
    s.all.erase(it);
  }
  delete listener;
  return kNoErr;
}

OSStatus SetParameterAndNotify(ParameterListener* sender, Unit* unit, uint32_t id, Scope scope,
                               uint32_t element, float value) {
  if (!unit) return kErrParam;
  // The unit is set first, and a refused value notifies nobody. Listeners are given the value as
  // requested, not one read back from the unit.
  const OSStatus status = unit->SetParameter(id, scope, element, value);
  if (status != kNoErr) return status;
  MarkChanged(sender, unit, id, scope, element, value);
  return kNoErr;
}

void NotifyParameterChanged(Unit* unit, uint32_t id, Scope scope, uint32_t element, float value) {
  MarkChanged(nullptr, unit, id, scope, element, value);
}

// To be called regularly with times from one clock in milliseconds, since marked changes wait here
// until then. Answers the number of calls made.
int DispatchParameterListeners(double nowMs) {
  // A copy of all a call needs, so a procedure may dispose a listener during the round. Calls
  // already gathered are still made, so their ref and object must last until the round ends.
  struct Due {
    ParameterListenerProc proc;
    void* ref;
    void* object;
    Unit* unit;
    uint32_t id;
    float value;
  };
  std::vector<Due> due;
  {
    ListenerSet& s = Listeners();
    std::lock_guard<std::mutex> hold(s.lock);
    for (ParameterListener* l : s.all) {
      for (auto& w : l->watches) {
        // The interval is counted per watch, and a change that comes too early stays pending. With
        // 50 ms and a last call at 100, a change seen at 130 waits and goes out at 150 with the
        // newest value by then.
        if (!w.pending || nowMs - w.lastMs < l->intervalMs) continue;
        w.pending = false;
        w.lastMs = nowMs;
        due.push_back(Due{l->proc, l->ref, w.object, w.unit, w.id, w.value});
      }
    }
  }
  // The procs run without the lock: they may set parameters and so mark others.
  for (const Due& d : due) d.proc(d.ref, d.object, d.unit, d.id, d.value);
  return static_cast<int>(due.size());
}

}  // namespace kova::platform::au
