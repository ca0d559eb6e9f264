// An effect that hosts one Audio Unit of the found-plug-in table through the
// platform's unit registry: 44100 Hz float non-interleaved stereo, at most
// kEffectMaxFrames frames per render. Unit views cannot be shown on this platform,
// so a unit is hosted without an editor.
//
// Threads: construction, destruction, parameters, listener calls and the idle pass
// run on the main thread; process (and the unit's pull of its input through
// auRenderProc) runs on the audio thread and touches only the channel buffers, the
// output list, the sample counter and the atomic failure record. Render failures
// are counted on the audio thread and reported by the idle pass.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/CEffect.h"
#include "dsp/CEffectAutomation.h"
#include "platform/AudioUnits.h"

class wxWindow;

class CAUEffect : public CEffect {
 public:
  static constexpr int kChannelBufferFrames = 8192;
  static constexpr int kOutputBufferBytes = 176400;
  static constexpr double kListenerIntervalSeconds = 0.15;
  // Render failures are reported at most once in this many milliseconds.
  static constexpr double kFailureReportIntervalMs = 1000.0;

  // Hosts the n-th Audio Unit entry (type 120) of the found-plug-in table. A unit that
  // cannot be opened or initialised leaves an effect without a unit that passes
  // audio unchanged.
  CAUEffect(void* parent, int n, CAudioSignalSource* source);
  ~CAUEffect() override;

  void geteffectname(char* buffer) override;
  int haseditor() override;
  int geteditorvisible() override;
  void geteditorposition(int& x, int& y) override;
  void seteditorposition(int x, int y) override;
  void edit() override;
  void clear() override {}
  void process(float block[][2], int frames, float bpm) override;
  int getparams() override;
  int getparamdetails(int n, char* name, char* value, char* unit) override;
  int getparam(int n) override;
  void setparam(int n, int value) override;
  // The unit's own value of the parameter, in its own unit and range.
  float getparamexact(int n) override;
  void setparamexact(int n, float value) override;
  // Serves the unit's parameter listeners, hands their changes to the automation
  // hook and reports render failures (main thread).
  void callEditorRefreshFromIdle() override;

  kova::platform::au::Unit* GetUnit() const { return unit_; }
  uint32_t GetSampleCounter() const { return sampleCounter_.load(std::memory_order_relaxed); }

  // The unit's input callback: copies frames floats from the effect's channel buffers
  // into buffers 0 and 1 of data. A null reference copies nothing.
  static kova::platform::au::OSStatus auRenderProc(void* ref, uint32_t* actionFlags,
                                                   const kova::platform::au::TimeStamp* time,
                                                   uint32_t bus, uint32_t frames,
                                                   kova::platform::au::BufferList* data);
  // The beat-and-tempo host callback: never any information (-50).
  static kova::platform::au::OSStatus DispatchGetBeatAndTempo(void* userData, double* beat,
                                                             double* tempo);
  static void TheAUParameterListenerProc(void* ref, void* object, kova::platform::au::Unit* unit,
                                         uint32_t id, float value);

 private:
  void ReportRenderFailures(double nowMs);

  kova::platform::au::Unit* unit_ = nullptr;
  kova::platform::au::BufferList outputList_ = {};
  uint32_t* parameterIds_ = nullptr;
  kova::platform::au::ParameterListener* listener_ = nullptr;
  char displayName_[200] = {};
  int hasView_ = 0;
  int parameterCount_ = 0;
  float* channels_[2] = {};
  std::atomic<uint32_t> sampleCounter_{0};
  CEffectAutomationQueue automation_;
  float* outputMemory_[2] = {};
  std::atomic<uint32_t> renderFailures_{0};
  std::atomic<int32_t> lastRenderError_{0};
  uint32_t reportedFailures_ = 0;
  double lastReportMs_ = -1e300;
};

// Stores the main window; Audio Unit windows have no parent, so nothing reads it.
void AUSetMainFrame(wxWindow* mainFrame);
extern wxWindow* AUmainframe;

// The text of an Audio Unit parameter unit number ("" for numbers it does not know),
// into text (at least 32 bytes).
void do_converts_unit_type_to_str(uint32_t unit, char* text);
