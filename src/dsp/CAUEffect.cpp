/*
 * Hosts an Audio Unit as a stereo effect. The constructor opens, configures and initialises the
 * unit; if that fails, unit_ stays null and audio passes unchanged. For each block, process copies
 * the input into channels_ and calls Render, during which the unit fetches that input through
 * auRenderProc; the result replaces the block only when it is complete. Parameter changes made in
 * the unit arrive through a listener, are queued in automation_ and are delivered by the idle
 * pass, which also reports render failures counted by process.
 */
#include "dsp/CAUEffect.h"

#include <cstdio>
#include <cstring>

#include "common/QZCommonUtils.h"
#include "platform/Clock.h"

namespace au = kova::platform::au;

wxWindow* AUmainframe = nullptr;

void AUSetMainFrame(wxWindow* mainFrame) {
  AUmainframe = mainFrame;
}

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void SayNotSet(int n) {
  std::printf("error -- can not set parameter %d\n", n);
  std::fflush(stdout);
}

// Indexed by the unit code, so the order is fixed: code 8 gives "Hz" and code 13 "dB".
const char* const kUnitTexts[] = {
    "generic",           "#",          "yes/no",          "%",
    "s",                 "frame(sample)", "degrees",      "x",
    "Hz",                "cents",      "semitones",       "MIDI note number",
    "MIDI controller",   "dB",         "gain",            "degrees",
    "equal power crossfade", "linear gain", "pan",        "m",
    "abs.cents",         "octaves",    "BPM",             "beats",
    "ms",
};

}  // namespace

// The copy is not bounded: text must hold at least 22 bytes, for "equal power crossfade" and its
// terminator. Unknown codes give an empty text.
void do_converts_unit_type_to_str(uint32_t unit, char* text) {
  if (!text) return;
  const uint32_t known = sizeof(kUnitTexts) / sizeof(kUnitTexts[0]);
  std::strcpy(text, unit < known ? kUnitTexts[unit] : "");
}

// Called by the unit from within Render to fetch its input. It hands over the samples that process
// has just put into channels_; ref is the effect registered with the callback.
au::OSStatus CAUEffect::auRenderProc(void* ref, uint32_t*, const au::TimeStamp*, uint32_t,
                                     uint32_t frames, au::BufferList* data) {
  auto* effect = static_cast<CAUEffect*>(ref);
  if (!effect || !data || data->count < 2) return au::kNoErr;
  // The unit asks for no more than it was allowed per slice; the channel buffers hold more.
  if (frames > static_cast<uint32_t>(kChannelBufferFrames)) frames = kChannelBufferFrames;
  for (int c = 0; c < 2; ++c) {
    // Four bytes per float sample, one buffer per channel; a channel without memory is skipped.
    if (data->buffers[c].data) std::memcpy(data->buffers[c].data, effect->channels_[c], frames * 4);
  }
  return au::kNoErr;
}

au::OSStatus CAUEffect::DispatchGetBeatAndTempo(void*, double*, double*) {
  // The host offers no beat or tempo, so the unit gets an error instead of made-up values.
  return au::kErrParam;
}

void CAUEffect::TheAUParameterListenerProc(void* ref, void* object, au::Unit*, uint32_t,
                                           float value) {
  auto* effect = static_cast<CAUEffect*>(ref);
  if (!effect || !effect->unit_) return;
  // The object pointer is no address: it carries the parameter's index, as the constructor
  // registered it.
  const int index = static_cast<int>(reinterpret_cast<intptr_t>(object));
  if (index < 0 || index >= effect->parameterCount_) return;
  au::ParameterInfo info = {};
  if (effect->unit_->GetParameterInfo(au::kScopeGlobal, effect->parameterIds_[index], &info) !=
      au::kNoErr) {
    return;
  }
  // The change is only queued here, scaled to the integer range that getparam uses;
  // callEditorRefreshFromIdle delivers it.
  effect->automation_.Post(index, ParamFromLinear(au::ParameterValueToLinear(value, info)),
                           effect->parameterCount_);
}

CAUEffect::CAUEffect(void* parent, int n, CAudioSignalSource* source) : CEffect(parent, source) {
  // Allocated before the early returns below, so the buffers exist even when no unit could be
  // opened; the destructor frees them in either case.
  for (int c = 0; c < 2; ++c) channels_[c] = new float[kChannelBufferFrames]();
  const TExternalEffect* entry = GetFoundPlugin(n, kEffectTypeAU);
  if (!entry) return;
  wxStringToChar(entry->name, displayName_, sizeof(displayName_));

  // Kept in a local until Initialize succeeds, so that a non-null unit_ means a unit ready to
  // render.
  au::Unit* unit = nullptr;
  if (au::OpenUnit(entry->componentId, &unit) != au::kNoErr || !unit) {
    Say("error -- can't open the component");
    printdebugstring("Audio Unit %d not opened, the channel stays dry", entry->componentId);
    return;
  }

  au::StreamFormat format = {};
  if (unit->GetStreamFormat(au::kScopeGlobal, 0, &format) != au::kNoErr) {
    Say("error -- AudioUnitGetProperty is not working");
  } else if (format.formatId != au::kFormatLinearPCM) {
    Say("error -- AU is NOT in linear pcm format");
  }
  // The unit's own flags are kept and the two that process depends on are added: float samples and
  // a separate buffer for each channel.
  const uint32_t unitFlags = format.formatFlags;
  format = au::StreamFormat{};
  format.formatId = au::kFormatLinearPCM;
  format.formatFlags = unitFlags | au::kFormatFlagIsFloat | au::kFormatFlagIsNonInterleaved;
  format.sampleRate = kEffectSampleRate;
  format.bitsPerChannel = 32;
  format.channelsPerFrame = 2;
  format.framesPerPacket = 1;
  // With separate buffers a frame is one 4-byte float in each, so the size is 4 and not 8 despite
  // the two channels.
  format.bytesPerFrame = 4;
  format.bytesPerPacket = 4;
  if (unit->SetStreamFormat(au::kScopeOutput, 0, format) != au::kNoErr) {
    Say("error -- kAudioUnitProperty_StreamFormat SET OUTPUT is not working");
  }
  if (unit->SetStreamFormat(au::kScopeInput, 0, format) != au::kNoErr) {
    Say("error -- kAudioUnitProperty_StreamFormat SET INPUT is not working");
  }
  if (unit->SetStreamFormat(au::kScopeGlobal, 0, format) != au::kNoErr) {
    Say("error -- kAudioUnitProperty_StreamFormat SET GLOBAL is not working");
  }
  // The slice limit must be set before Initialize; process refuses blocks longer than this.
  if (unit->SetMaximumFramesPerSlice(kEffectMaxFrames) != au::kNoErr) {
    Say("error -- kAudioUnitProperty_MaximumFramesPerSlice is not working");
  }
  if (unit->SetRenderCallback(au::kScopeInput, 0, &CAUEffect::auRenderProc, this) != au::kNoErr) {
    Say("error -- kAudioUnitProperty_SetRenderCallback SET INPUT is not working");
  }
  unit->SetHostCallbacks(nullptr, &CAUEffect::DispatchGetBeatAndTempo);

  if (unit->Initialize() != au::kNoErr) {
    // A unit that cannot start would only ever fail to render: it is no unit.
    Say("error -- AudioUnitInitialize is not working");
    au::CloseUnit(unit);
    printdebugstring("Audio Unit %d not initialised, the channel stays dry", entry->componentId);
    return;
  }
  unit_ = unit;
  if (unit_->Reset(au::kScopeGlobal, 0) != au::kNoErr) Say("error -- AudioUnitReset is not working");

  outputList_.count = 2;
  for (int c = 0; c < 2; ++c) {
    outputMemory_[c] = new float[kOutputBufferBytes / 4]();
    outputList_.buffers[c].channels = 1;
    outputList_.buffers[c].byteSize = kOutputBufferBytes;
    outputList_.buffers[c].data = outputMemory_[c];
  }

  uint32_t bytes = 0;
  if (unit_->GetParameterListSize(au::kScopeGlobal, &bytes) != au::kNoErr) {
    Say("error -- kAudioUnitProperty_ParameterList GET INFO is not working");
    bytes = 0;
  }
  // The list is made of 32-bit ids, so 48 bytes mean 12 parameters.
  parameterCount_ = static_cast<int>(bytes / 4);
  if (parameterCount_ > 0) {
    parameterIds_ = new uint32_t[parameterCount_]();
    if (unit_->GetParameterList(au::kScopeGlobal, parameterIds_, bytes) != au::kNoErr) {
      Say("error -- kAudioUnitProperty_ParameterList GET is not working");
    }
  }

  if (au::ListenerCreate(&CAUEffect::TheAUParameterListenerProc, this, kListenerIntervalSeconds,
                         &listener_) != au::kNoErr) {
    Say("error -- AUListenerCreate is not working");
    listener_ = nullptr;
  }
  for (int i = 0; i < parameterCount_; ++i) {
    // The index travels as the object pointer, so the listener finds the parameter without
    // searching the ids.
    if (au::ListenerAddParameter(listener_, reinterpret_cast<void*>(static_cast<intptr_t>(i)), unit_,
                                 parameterIds_[i], au::kScopeGlobal, 0) != au::kNoErr) {
      Say("error -- AUListenerAddParameter is not working");
    }
  }

  uint32_t views = 0;
  if (unit_->GetViewComponentCount(&views) != au::kNoErr) {
    Say("error -- kAudioUnitProperty_GetUIComponentList GET INFO is not working");
  } else if (views > 0) {
    // No view component can be opened here: the unit is hosted without an editor.
    Say("error -- can't open the AU GUI component");
  }
}

// The unit is stopped and its listener disposed of before it is closed, and the buffers go last
// because the render callback reads channels_. The listener is created only after unit_ is set, so
// the one check covers both.
CAUEffect::~CAUEffect() {
  if (unit_) {
    if (unit_->Uninitialize() != au::kNoErr) Say("error -- AudioUnitUninitialize is not working");
    if (listener_ && au::ListenerDispose(listener_) != au::kNoErr) {
      Say("error -- AUListenerDispose is not working");
    }
    if (au::CloseUnit(unit_) != au::kNoErr) Say("error -- can't close the component");
    unit_ = nullptr;
  }
  delete[] parameterIds_;
  for (int c = 0; c < 2; ++c) {
    delete[] channels_[c];
    delete[] outputMemory_[c];
  }
}

void CAUEffect::geteffectname(char* buffer) {
  if (buffer) CopyUtf8Bounded(buffer, kEffectTextSize, displayName_);
}

int CAUEffect::haseditor() {
  return hasView_;
}
int CAUEffect::geteditorvisible() {
  return 0;
}
void CAUEffect::geteditorposition(int& x, int& y) {
  x = 0;
  y = 0;
}
void CAUEffect::seteditorposition(int, int) {}
void CAUEffect::edit() {}

void CAUEffect::process(float block[][2], int frames, float) {
  if (!unit_ || !running.load(std::memory_order_relaxed)) return;
  // A block longer than the agreed slice limit is left as it is rather than split.
  if (!block || frames <= 0 || frames > kEffectMaxFrames) return;
  float* left = channels_[0];
  float* right = channels_[1];
  for (int i = 0; i < frames; ++i) {
    left[i] = block[i][0];
    right[i] = block[i][1];
  }
  au::TimeStamp time = {};
  // The time is the position of the block's first sample, so it is read before the counter is
  // advanced: blocks of 512 frames are stamped 512 apart. The counter advances even if the render
  // then fails.
  time.sampleTime = sampleCounter_.load(std::memory_order_relaxed);
  time.flags = au::kTimeStampSampleTimeValid;
  sampleCounter_.fetch_add(static_cast<uint32_t>(frames), std::memory_order_relaxed);
  const uint32_t bytes = static_cast<uint32_t>(frames) * 4;
  for (int c = 0; c < 2; ++c) {
    // Set again before each render because a unit may replace the data pointers with buffers of
    // its own; the result is therefore read from the list afterwards and not from outputMemory_.
    outputList_.buffers[c].data = outputMemory_[c];
    outputList_.buffers[c].byteSize = bytes;
  }
  uint32_t flags = 0;
  const au::OSStatus status = unit_->Render(&flags, time, 0, static_cast<uint32_t>(frames), &outputList_);
  if (status != au::kNoErr) {
    // The block stays dry; the main thread says so at its next idle pass.
    lastRenderError_.store(status, std::memory_order_relaxed);
    renderFailures_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const float* out[2];
  for (int c = 0; c < 2; ++c) {
    out[c] = static_cast<const float*>(outputList_.buffers[c].data);
    // Both channels are checked before a sample is written, so the block is either wholly
    // processed or wholly dry.
    if (!out[c] || outputList_.buffers[c].byteSize < bytes) return;
  }
  for (int i = 0; i < frames; ++i) {
    block[i][0] = out[0][i];
    block[i][1] = out[1][i];
  }
}

int CAUEffect::getparams() {
  // Zero without a unit, which makes the range checks of the other parameter methods fail before
  // they touch unit_.
  return unit_ ? parameterCount_ : 0;
}

int CAUEffect::getparamdetails(int n, char* name, char* value, char* unit) {
  // The texts are emptied first, so a caller that ignores a result of 0 still gets terminated
  // strings.
  if (name) name[0] = '\0';
  if (value) value[0] = '\0';
  if (unit) unit[0] = '\0';
  if (n < 0 || n >= getparams()) return 0;
  au::ParameterInfo info = {};
  if (unit_->GetParameterInfo(au::kScopeGlobal, parameterIds_[n], &info) != au::kNoErr) return 0;
  info.name[sizeof(info.name) - 1] = '\0';
  if (!(info.flags & (au::kParameterFlagReadable | au::kParameterFlagWritable))) {
    if (name) std::strcpy(name, "read-only");
    return 0;
  }
  float current = 0.0f;
  // A value that cannot be read is shown as 0, and the parameter is still listed.
  if (unit_->GetParameter(parameterIds_[n], au::kScopeGlobal, 0, &current) != au::kNoErr) current = 0.0f;
  if (value) au::FormatParameterValue(current, 3, value, kEffectTextSize);
  if (unit) {
    char text[32];
    do_converts_unit_type_to_str(info.unit, text);
    CopyUtf8Bounded(unit, kEffectTextSize, text);
  }
  if (name) CopyUtf8Bounded(name, kEffectTextSize, info.name);
  return 1;
}

int CAUEffect::getparam(int n) {
  if (n < 0 || n >= getparams()) return 0;
  au::ParameterInfo info = {};
  float current = 0.0f;
  if (unit_->GetParameterInfo(au::kScopeGlobal, parameterIds_[n], &info) != au::kNoErr) return 0;
  if (unit_->GetParameter(parameterIds_[n], au::kScopeGlobal, 0, &current) != au::kNoErr) return 0;
  return ParamFromLinear(au::ParameterValueToLinear(current, info));
}

void CAUEffect::setparam(int n, int value) {
  if (n < 0 || n >= getparams()) return;
  au::ParameterInfo info = {};
  au::OSStatus status = unit_->GetParameterInfo(au::kScopeGlobal, parameterIds_[n], &info);
  if (status == au::kNoErr) {
    // The reverse of getparam: 250 becomes 0.25, which is then mapped into the parameter's own
    // range.
    const float v = au::ParameterValueFromLinear(static_cast<float>(value) / 1000.0f, info);
    status = au::SetParameterAndNotify(nullptr, unit_, parameterIds_[n], au::kScopeGlobal, 0, v);
  }
  if (status != au::kNoErr) SayNotSet(n);
}

float CAUEffect::getparamexact(int n) {
  if (n < 0 || n >= getparams()) return 0.0f;
  float current = 0.0f;
  if (unit_->GetParameter(parameterIds_[n], au::kScopeGlobal, 0, &current) != au::kNoErr) {
    return 0.0f;
  }
  return current;
}

void CAUEffect::setparamexact(int n, float value) {
  if (n < 0 || n >= getparams()) return;
  au::ParameterInfo info = {};
  au::OSStatus status = unit_->GetParameterInfo(au::kScopeGlobal, parameterIds_[n], &info);
  if (status == au::kNoErr) {
    // A value from a file is held to the parameter's range, as the generic path holds it.
    const float v = !(value > info.minValue) ? info.minValue
                    : value < info.maxValue  ? value
                                             : info.maxValue;
    status = au::SetParameterAndNotify(nullptr, unit_, parameterIds_[n], au::kScopeGlobal, 0, v);
  }
  if (status != au::kNoErr) SayNotSet(n);
}

void CAUEffect::ReportRenderFailures(double nowMs) {
  const uint32_t failures = renderFailures_.load(std::memory_order_relaxed);
  // Failures within the interval are not lost: they add up and appear in the next line. With 7
  // counted and 4 reported, it says 3.
  if (failures == reportedFailures_ || nowMs - lastReportMs_ < kFailureReportIntervalMs) return;
  std::printf("error[%d] -- AudioUnitRender is not working (%u blocks passed dry)\n",
              static_cast<int>(lastRenderError_.load(std::memory_order_relaxed)),
              failures - reportedFailures_);
  std::fflush(stdout);
  reportedFailures_ = failures;
  lastReportMs_ = nowMs;
}

void CAUEffect::callEditorRefreshFromIdle() {
  const double now = kova::platform::MonotonicMilliseconds();
  // Listeners run first, so the changes they post are delivered by the next line in the same pass.
  au::DispatchParameterListeners(now);
  automation_.Deliver(this);
  ReportRenderFailures(now);
}
