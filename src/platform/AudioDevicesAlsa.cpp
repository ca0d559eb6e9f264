// ALSA devices. A device is one PCM device number of a card (its playback and
// capture sides together), or a PCM named outright ("default"). Properties are
// read once from the hardware ("hw:") when the backend is made; a running
// device streams float samples through the "plughw:" converter at one of the
// hardware's own rates, so a device without 44100 Hz reports its real rate and
// the engine resamples.
#include "platform/AudioDevicesAlsa.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/AudioDevicesInternal.h"
#include "platform/Clock.h"
#include "platform/RealtimeCheck.h"

namespace kova::platform {
namespace {

using audio_internal::PeriodBuffers;

// Rates probed for each side; CanSampleFloat knows no others.
constexpr unsigned kProbeRates[] = {8000,  11025, 16000, 22050,  32000, 44100,
                                    48000, 88200, 96000, 176400, 192000};

// Converting PCMs accept any channel count up to thousands; a device claiming
// more than this is taken to be one and opened in stereo.
constexpr unsigned kMaxHardwareChannels = 64;

// At 44100 Hz a period of 512 frames lasts about 11.6 ms. With three periods the buffer asked for
// is 1536 frames.
constexpr int kDefaultPeriodFrames = 512;
constexpr int kPeriodsPerBuffer = 3;
// Bounds one wait on the device, so a thread whose device delivers nothing still looks at its stop
// flag about every 200 ms and Stop can join it.
constexpr int kWaitMilliseconds = 200;

// The limits one side reported while probed. `rates` keeps the ascending order of kProbeRates,
// which ChooseRate relies on, and the period limits lie within 1 to kMaxAudioPeriodFrames.
struct SideInfo {
  bool present = false;
  int channels = 0;
  std::vector<unsigned> rates;
  int periodMinimum = 0;
  int periodMaximum = 0;
};

// Owns one open PCM. Close clears the pointer, so closing twice does nothing and the early returns
// in ProbeSide need no cleanup of their own.
struct PcmHandle {
  snd_pcm_t* pcm = nullptr;
  ~PcmHandle() { Close(); }
  void Close() {
    if (pcm != nullptr) snd_pcm_close(pcm);
    pcm = nullptr;
  }
};

// Picks the widest layout of real hardware, and stereo for a converter. A range of 1 to 8 gives 8,
// 1 to 10000 gives 2, 32 to 10000 gives 32, and 100 to 10000 gives 0, which ProbeSide treats as a
// side that is not there.
int PickChannels(unsigned minimum, unsigned maximum) {
  if (maximum == 0) return 0;
  if (maximum <= kMaxHardwareChannels) return static_cast<int>(maximum);
  if (minimum <= 2) return 2;
  return minimum <= kMaxHardwareChannels ? static_cast<int>(minimum) : 0;
}

// What one side of a PCM offers; `present` false when it cannot be opened.
SideInfo ProbeSide(const std::string& pcmName, snd_pcm_stream_t stream) {
  SideInfo info;
  PcmHandle handle;
  // Non-blocking, so a PCM held by another program fails at once instead of stalling the scan.
  // Such a side counts as absent for the life of this backend.
  if (snd_pcm_open(&handle.pcm, pcmName.c_str(), stream, SND_PCM_NONBLOCK) < 0) return info;
  snd_pcm_hw_params_t* params = nullptr;
  snd_pcm_hw_params_alloca(&params);
  if (snd_pcm_hw_params_any(handle.pcm, params) < 0) return info;

  unsigned channelsMin = 0, channelsMax = 0;
  if (snd_pcm_hw_params_get_channels_min(params, &channelsMin) < 0 ||
      snd_pcm_hw_params_get_channels_max(params, &channelsMax) < 0) {
    return info;
  }
  info.channels = PickChannels(channelsMin, channelsMax);
  if (info.channels == 0) return info;

  for (unsigned rate : kProbeRates) {
    // The test leaves `params` unrestricted, so each rate is judged on its own and not together
    // with those already accepted.
    if (snd_pcm_hw_params_test_rate(handle.pcm, params, rate, 0) == 0) info.rates.push_back(rate);
  }

  snd_pcm_uframes_t periodMin = 0, periodMax = 0;
  int dir = 0;
  // A failed query falls back to the widest limit, 1 here and kMaxAudioPeriodFrames below, and the
  // clamping that follows makes the range valid.
  if (snd_pcm_hw_params_get_period_size_min(params, &periodMin, &dir) < 0) periodMin = 1;
  dir = 0;
  if (snd_pcm_hw_params_get_period_size_max(params, &periodMax, &dir) < 0) {
    periodMax = kMaxAudioPeriodFrames;
  }
  const snd_pcm_uframes_t cap = kMaxAudioPeriodFrames;
  info.periodMaximum = static_cast<int>(std::min(std::max<snd_pcm_uframes_t>(periodMax, 1), cap));
  // Clamped against the finished maximum so the range cannot turn around, which std::clamp in
  // AddProbed requires. Hardware limits of 5000 to 8192 frames become 4096 to 4096.
  info.periodMinimum = static_cast<int>(
      std::min<snd_pcm_uframes_t>(std::max<snd_pcm_uframes_t>(periodMin, 1), info.periodMaximum));
  // Set last, so every early return above leaves the side marked absent even when some of its
  // fields are already filled.
  info.present = true;
  return info;
}

// The rate a device runs at: 44100 when the hardware has it, else the nearest
// it has (above before below, so nothing is lost).
unsigned ChooseRate(const std::vector<unsigned>& rates) {
  // Depends on ascending order: the first rate at or above 44100 wins, otherwise the last one.
  // {32000, 48000, 96000} gives 48000 and {22050, 32000} gives 32000. A side where no probed rate
  // passed is tried at 44100, and ConfigureStream settles what it really takes.
  if (rates.empty()) return 44100;
  for (unsigned rate : rates) {
    if (rate >= 44100) return rate;
  }
  return rates.back();
}

// Thread-safe copy of a C string from ALSA, cut to a sane length at a UTF-8
// character boundary (names come from drivers and USB descriptors).
std::string BoundedName(const char* text) {
  constexpr size_t kMaxName = 255;
  if (text == nullptr) return std::string();
  // Reads one byte past the limit, so that a name that is too long can be told from one that fits
  // exactly.
  std::string name(text, strnlen(text, kMaxName + 1));
  if (name.size() > kMaxName) {
    // Steps back while the first byte to be dropped is a continuation byte. If a two-byte
    // character sits at bytes 254 and 255, the cut moves from 255 to 254 and the whole character
    // goes.
    size_t cut = kMaxName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

// ALSA reports every PCM it cannot open on standard error; probing a machine
// without sound hardware is expected to fail that way, so the probing thread
// hears nothing while it lasts.
void QuietAlsaError(const char*, int, const char*, int, const char*, va_list) {}

// The thread-local handler setter is looked up by name: the library's header
// declares it outside its C linkage block, so a C++ call would not link.
using SetLocalHandler = snd_local_error_handler_t (*)(snd_local_error_handler_t);

// Silences ALSA's messages on the current thread for the lifetime of the object. The handler is
// thread-local, so the object must be destroyed on the thread that made it. When the symbol is not
// found, both constructor and destructor do nothing and messages appear as usual.
class QuietAlsaErrors {
 public:
  QuietAlsaErrors()
      : set_(reinterpret_cast<SetLocalHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_local"))) {
    if (set_ != nullptr) previous_ = set_(QuietAlsaError);
  }
  ~QuietAlsaErrors() {
    if (set_ != nullptr) set_(previous_);
  }
  QuietAlsaErrors(const QuietAlsaErrors&) = delete;
  QuietAlsaErrors& operator=(const QuietAlsaErrors&) = delete;

 private:
  SetLocalHandler set_;
  snd_local_error_handler_t previous_ = nullptr;
};

// One listed device with its running state. Its I/O thread keeps a plain pointer to it, so it
// lives behind a unique_ptr and does not move when the list grows. A joinable `thread` is what
// counts as running throughout this class.
struct AlsaDevice {
  AudioDeviceId id = kNoAudioDevice;
  std::string streamName;  // what Start opens
  std::string name, maker, uid;
  SideInfo output, input;
  int periodMinimum = 1;
  int periodMaximum = kMaxAudioPeriodFrames;
  int bufferFrames = kDefaultPeriodFrames;  // requested, or in force while running
  double outputRate = 44100;
  double inputRate = 44100;
  uint32_t outputLatency = 0;
  // Guarded by listenerMutex_, unlike the other fields.
  std::vector<std::pair<AudioRateListener, void*>> listeners;

  // While running.
  PcmHandle playback;
  PcmHandle capture;
  // True when both PCMs were joined by snd_pcm_link, so that starting or dropping one acts on
  // both. Prime and StopDevice branch on it.
  bool linked = false;
  int periodFrames = 0;
  int bufferSize = 0;
  PeriodBuffers inBuffers;
  PeriodBuffers outBuffers;
  AudioIoProc proc = nullptr;
  void* client = nullptr;
  // The one field both threads touch while the device runs, hence atomic. The rest is set before
  // the thread starts and changed by the main thread after the join.
  std::atomic<bool> stopping{false};
  std::thread thread;
};

// Sets up one side for streaming. `period` and `rate` go in as wishes and come
// back as what the device took.
bool ConfigureStream(snd_pcm_t* pcm, int channels, bool fixedRate, unsigned& rate,
                     snd_pcm_uframes_t& period, snd_pcm_uframes_t& bufferSize) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
  if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT) < 0) return false;
  if (snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(channels)) < 0) return false;
  // Playback may settle on a nearby rate. Capture must hit the playback rate exactly, because both
  // sides share one period loop and a different rate would make them drift apart.
  if (fixedRate) {
    if (snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0) return false;
  } else {
    int dir = 0;
    if (snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir) < 0) return false;
  }
  int dir = 0;
  snd_pcm_uframes_t longest = kMaxAudioPeriodFrames;
  // Narrows the choice before the nearest period is picked, so the device cannot settle on one
  // longer than PeriodBuffers has room for.
  if (snd_pcm_hw_params_set_period_size_max(pcm, hw, &longest, &dir) < 0) return false;
  dir = 0;
  if (snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir) < 0) return false;
  bufferSize = period * kPeriodsPerBuffer;
  if (snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &bufferSize) < 0) return false;
  if (snd_pcm_hw_params(pcm, hw) < 0) return false;
  dir = 0;
  // The "near" calls only express wishes, so the values in force are read back after the
  // parameters are installed. The caller derives its period, latency and rate from these.
  snd_pcm_hw_params_get_period_size(hw, &period, &dir);
  snd_pcm_hw_params_get_buffer_size(hw, &bufferSize);
  dir = 0;
  snd_pcm_hw_params_get_rate(hw, &rate, &dir);

  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
  snd_pcm_uframes_t boundary = 0;
  snd_pcm_sw_params_get_boundary(sw, &boundary);
  // Started by hand once the playback buffer holds its lead of silence.
  snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary);
  // snd_pcm_wait then reports the PCM ready once a whole period can be moved, so the I/O thread
  // wakes about once per period.
  snd_pcm_sw_params_set_avail_min(pcm, sw, period);
  return snd_pcm_sw_params(pcm, sw) >= 0;
}

class AlsaAudioDevices final : public AudioDevices {
 public:
  explicit AlsaAudioDevices(const AlsaAudioOptions& options) : realtime_(options.realtime) {
    // Lives until the end of the constructor and so covers all probing. Messages from a later
    // Start go to the previous handler.
    QuietAlsaErrors quiet;
    if (options.probeNamedPcms) {
      for (const std::string& pcm : options.pcmNames) {
        AddProbed(pcm, pcm, BoundedName(pcm.c_str()), "ALSA", pcm);
      }
    } else {
      AddProbed("default", "default", "Default", "ALSA", "default");
      ScanCards();
    }
  }

  ~AlsaAudioDevices() override {
    // Joins the threads before their devices are destroyed; destroying a std::thread that is still
    // joinable ends the process.
    for (auto& device : devices_) StopDevice(*device);
  }

  const char* BackendName() const override { return "alsa"; }

  std::vector<AudioDeviceId> DeviceIds() override {
    std::vector<AudioDeviceId> ids;
    for (const auto& device : devices_) ids.push_back(device->id);
    return ids;
  }

  bool IsAlive(AudioDeviceId device) override { return Find(device) != nullptr; }

  bool GetName(AudioDeviceId device, std::string& name) override {
    const AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    name = d->name;
    return true;
  }
  bool GetMaker(AudioDeviceId device, std::string& maker) override {
    const AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    maker = d->maker;
    return true;
  }
  bool GetUid(AudioDeviceId device, std::string& uid) override {
    const AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    uid = d->uid;
    return true;
  }
  bool GetStreamConfiguration(AudioDeviceId device, bool input,
                              std::vector<int>& bufferChannels) override {
    const AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    const SideInfo& side = input ? d->input : d->output;
    bufferChannels.clear();
    if (side.present) bufferChannels.push_back(side.channels);
    return true;
  }
  bool CanSampleFloat(AudioDeviceId device, bool input, double rate) override {
    const AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    const SideInfo& side = input ? d->input : d->output;
    if (!side.present) return false;
    // An exact comparison is enough, since the probed rates are whole numbers that a double holds
    // exactly.
    return std::any_of(side.rates.begin(), side.rates.end(),
                       [rate](unsigned r) { return static_cast<double>(r) == rate; });
  }
  bool GetLatencyFrames(AudioDeviceId device, bool input, uint32_t& frames) override {
    const AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    // The output figure is 0 until the first Start, and after Stop it keeps the value of the last
    // run. The input side reports 0.
    frames = input ? 0 : d->outputLatency;
    return true;
  }
  bool GetBufferFrameSize(AudioDeviceId device, uint32_t& frames) override {
    const AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    frames = static_cast<uint32_t>(d->bufferFrames);
    return true;
  }
  bool SetBufferFrameSize(AudioDeviceId device, uint32_t frames) override {
    AlsaDevice* d = Find(device);
    if (d == nullptr || d->thread.joinable()) return false;
    // Clamped while still unsigned, so a huge request ends at the maximum instead of turning
    // negative in the conversion to int.
    d->bufferFrames = static_cast<int>(std::clamp(frames, static_cast<uint32_t>(d->periodMinimum),
                                                  static_cast<uint32_t>(d->periodMaximum)));
    return true;
  }
  bool GetBufferFrameSizeRange(AudioDeviceId device, double& minimum, double& maximum) override {
    const AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    minimum = d->periodMinimum;
    maximum = d->periodMaximum;
    return true;
  }
  bool GetNominalRate(AudioDeviceId device, bool input, double& rate) override {
    const AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    rate = input ? d->inputRate : d->outputRate;
    return true;
  }
  bool AddRateListener(AudioDeviceId device, AudioRateListener listener, void* client) override {
    AlsaDevice* d = Find(device);
    if (d == nullptr || listener == nullptr) return false;
    std::lock_guard<std::mutex> lock(listenerMutex_);
    d->listeners.emplace_back(listener, client);
    return true;
  }
  bool RemoveRateListener(AudioDeviceId device, AudioRateListener listener, void* client) override {
    AlsaDevice* d = Find(device);
    if (d == nullptr) return false;
    std::lock_guard<std::mutex> lock(listenerMutex_);
    auto& list = d->listeners;
    const auto it = std::find(list.begin(), list.end(), std::make_pair(listener, client));
    if (it == list.end()) return false;
    list.erase(it);
    return true;
  }

  // Opens and configures the PCMs, allocates the buffers, primes the stream and only then creates
  // the thread. Allocation has to come before Prime, which writes its silence from outBuffers.
  // Each failure closes what was opened, so Start can be tried again. An input-only device is
  // refused.
  bool Start(AudioDeviceId device, AudioIoProc proc, void* client) override {
    AlsaDevice* d = Find(device);
    if (d == nullptr || proc == nullptr || d->thread.joinable() || !d->output.present) {
      return false;
    }
    if (!OpenStreams(*d)) {
      d->playback.Close();
      d->capture.Close();
      return false;
    }
    d->inBuffers.Allocate(d->input.present ? std::vector<int>{d->input.channels}
                                           : std::vector<int>{});
    d->outBuffers.Allocate({d->output.channels});
    if (!Prime(*d)) {
      StopDevice(*d);
      return false;
    }
    d->proc = proc;
    d->client = client;
    // A previous Stop left the flag true, and Run would return at once if it stayed so. Flag,
    // procedure and client are set before the thread exists, so it sees them without a lock.
    d->stopping = false;
    d->thread = std::thread(&AlsaAudioDevices::Run, this, d);
    return true;
  }

  bool Stop(AudioDeviceId device) override {
    AlsaDevice* d = Find(device);
    if (d == nullptr || !d->thread.joinable()) return false;
    StopDevice(*d);
    return true;
  }

  bool IsRunning(AudioDeviceId device) override {
    const AlsaDevice* d = Find(device);
    // A thread that ended by itself after losing its device stays joinable, so the device counts
    // as running until Stop joins it and closes its PCMs.
    return d != nullptr && d->thread.joinable();
  }

  AggregateStatus CreateAggregate(AudioDeviceId, AudioDeviceId, const std::string&,
                                  const std::string&, AudioDeviceId&) override {
    return AggregateStatus::kUnsupported;
  }
  bool DestroyAggregate(AudioDeviceId) override { return false; }

 private:
  AlsaDevice* Find(AudioDeviceId device) const {
    for (const auto& d : devices_) {
      if (d->id == device) return d.get();
    }
    return nullptr;
  }

  // Probes `probeName` but remembers `streamName` for Start, so limits come from the hardware
  // while streaming goes through the converter. A PCM with neither side is left out.
  void AddProbed(const std::string& probeName, const std::string& streamName,
                 const std::string& name, const std::string& maker, const std::string& uid) {
    auto device = std::make_unique<AlsaDevice>();
    device->output = ProbeSide(probeName, SND_PCM_STREAM_PLAYBACK);
    device->input = ProbeSide(probeName, SND_PCM_STREAM_CAPTURE);
    if (!device->output.present && !device->input.present) return;
    device->streamName = streamName;
    device->name = name;
    device->maker = maker;
    device->uid = uid;
    // The output's limits and rates apply to the whole device; the input's are used for a device
    // that only captures.
    const SideInfo& main = device->output.present ? device->output : device->input;
    device->periodMinimum = main.periodMinimum;
    device->periodMaximum = main.periodMaximum;
    device->bufferFrames =
        std::clamp(kDefaultPeriodFrames, device->periodMinimum, device->periodMaximum);
    // Both sides run at the output's rate; the capture side converts if it must.
    device->outputRate = ChooseRate(main.rates);
    device->inputRate = device->outputRate;
    // Numbered from 1 in list order, so no device gets kNoAudioDevice. Devices are not removed
    // from the list, so ids stay unique.
    device->id = static_cast<AudioDeviceId>(devices_.size() + 1);
    devices_.push_back(std::move(device));
  }

  void ScanCards() {
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0) {
      const std::string ctlName = "hw:" + std::to_string(card);
      snd_ctl_t* ctl = nullptr;
      // An unreadable card is skipped; the loop condition moves on to the next one. A card index
      // of -1 both starts the search and marks its end.
      if (snd_ctl_open(&ctl, ctlName.c_str(), 0) < 0) continue;
      snd_ctl_card_info_t* cardInfo = nullptr;
      snd_ctl_card_info_alloca(&cardInfo);
      if (snd_ctl_card_info(ctl, cardInfo) < 0) {
        snd_ctl_close(ctl);
        continue;
      }
      const std::string cardName = BoundedName(snd_ctl_card_info_get_name(cardInfo));
      const std::string cardId = BoundedName(snd_ctl_card_info_get_id(cardInfo));
      const std::string driver = BoundedName(snd_ctl_card_info_get_driver(cardInfo));
      int pcmDevice = -1;
      while (snd_ctl_pcm_next_device(ctl, &pcmDevice) >= 0 && pcmDevice >= 0) {
        std::string pcmName;
        for (snd_pcm_stream_t stream : {SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE}) {
          snd_pcm_info_t* pcmInfo = nullptr;
          snd_pcm_info_alloca(&pcmInfo);
          snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(pcmDevice));
          snd_pcm_info_set_subdevice(pcmInfo, 0);
          snd_pcm_info_set_stream(pcmInfo, stream);
          // The playback side is asked first, so its name wins, and the capture name serves when
          // playback gave none.
          if (snd_ctl_pcm_info(ctl, pcmInfo) >= 0 && pcmName.empty()) {
            pcmName = BoundedName(snd_pcm_info_get_name(pcmInfo));
          }
        }
        const std::string address = std::to_string(card) + "," + std::to_string(pcmDevice);
        // Device 0 of card 1 is probed as "hw:1,0" and streamed as "plughw:1,0", while its uid
        // names the card by id instead of index. The joined name is cut again, because two names
        // of 255 bytes with the separator come to 512.
        AddProbed("hw:" + address, "plughw:" + address,
                  BoundedName((cardName + ": " + pcmName).c_str()), driver,
                  "hw:CARD=" + cardId + ",DEV=" + std::to_string(pcmDevice));
      }
      snd_ctl_close(ctl);
    }
  }

  bool OpenStreams(AlsaDevice& d) {
    // Without automatic resampling the converter offers only the hardware's own rates, so the rate
    // read back for playback is the real one. Capture is opened without this flag, since it has to
    // follow the playback rate.
    const int mode = SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE;
    if (snd_pcm_open(&d.playback.pcm, d.streamName.c_str(), SND_PCM_STREAM_PLAYBACK, mode) < 0) {
      return false;
    }
    unsigned rate = static_cast<unsigned>(d.outputRate);
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(d.bufferFrames);
    snd_pcm_uframes_t bufferSize = 0;
    if (!ConfigureStream(d.playback.pcm, d.output.channels, false, rate, period, bufferSize)) {
      return false;
    }
    d.periodFrames = static_cast<int>(std::min<snd_pcm_uframes_t>(period, kMaxAudioPeriodFrames));
    d.bufferSize = static_cast<int>(bufferSize);

    // Capture is optional: a device whose input cannot be opened hands over
    // silence on its input channels.
    d.linked = false;
    if (d.input.present && snd_pcm_open(&d.capture.pcm, d.streamName.c_str(),
                                        SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) >= 0) {
      unsigned captureRate = rate;
      snd_pcm_uframes_t capturePeriod = period;
      snd_pcm_uframes_t captureBuffer = 0;
      if (!ConfigureStream(d.capture.pcm, d.input.channels, true, captureRate, capturePeriod,
                           captureBuffer)) {
        d.capture.Close();
      } else {
        // If linking fails the device still runs, and Prime starts the two sides one after the
        // other.
        d.linked = snd_pcm_link(d.capture.pcm, d.playback.pcm) == 0;
      }
    }

    // GetBufferFrameSize now reports the period in force, and the next Start asks for this length
    // unless it is set anew.
    d.bufferFrames = d.periodFrames;
    // Matches the lead of silence Prime writes: a buffer of 1536 frames with periods of 512 gives
    // 1024.
    d.outputLatency = static_cast<uint32_t>(std::max(d.bufferSize - d.periodFrames, 0));
    const double taken = rate;
    // The rate taken can differ from the one derived by probing. It is stored before the listeners
    // are called, so one that asks GetNominalRate gets the new value.
    if (taken != d.outputRate) {
      d.outputRate = taken;
      d.inputRate = taken;
      Announce(d, false, taken);
      Announce(d, true, taken);
    }
    return true;
  }

  void Announce(AlsaDevice& d, bool input, double rate) {
    std::vector<std::pair<AudioRateListener, void*>> listeners;
    {
      std::lock_guard<std::mutex> lock(listenerMutex_);
      // The listeners run on a copy with the lock released, so one may add or remove listeners
      // without deadlocking on the mutex. This happens inside Start, on the caller's thread.
      listeners = d.listeners;
    }
    for (const auto& [listener, client] : listeners) listener(d.id, input, rate, client);
  }

  // The thread is joined first, because it uses the PCMs, buffers and procedure that are released
  // below. Also serves Start after a failed Prime, when there is no thread to join.
  void StopDevice(AlsaDevice& d) {
    if (d.thread.joinable()) {
      d.stopping = true;
      d.thread.join();
    }
    if (d.linked && d.capture.pcm != nullptr) snd_pcm_unlink(d.capture.pcm);
    if (d.playback.pcm != nullptr) snd_pcm_drop(d.playback.pcm);
    if (d.capture.pcm != nullptr) snd_pcm_drop(d.capture.pcm);
    d.playback.Close();
    d.capture.Close();
    d.linked = false;
    d.proc = nullptr;
    d.client = nullptr;
  }

  // Prepares both sides, fills the playback buffer's lead with silence and
  // starts them together.
  static bool Prime(AlsaDevice& d) {
    snd_pcm_drop(d.playback.pcm);
    if (snd_pcm_prepare(d.playback.pcm) < 0) return false;
    if (d.capture.pcm != nullptr) {
      // When linked, dropping playback above has already stopped capture as well.
      if (!d.linked) snd_pcm_drop(d.capture.pcm);
      snd_pcm_prepare(d.capture.pcm);
    }
    PeriodBuffers& out = d.outBuffers;
    out.Prepare(d.periodFrames);
    // At least one period, even if the device gave a buffer barely longer than that. For 1536 and
    // 512 the lead is 1024 frames, written in two rounds because `out` holds one period of
    // silence.
    int lead = std::max(d.bufferSize - d.periodFrames, d.periodFrames);
    while (lead > 0) {
      const int frames = std::min(lead, d.periodFrames);
      const snd_pcm_sframes_t n =
          snd_pcm_writei(d.playback.pcm, out.List().buffers[0].data, frames);
      if (n == -EAGAIN) break;  // the buffer is full: the lead is in place
      if (n < 0) return false;
      lead -= static_cast<int>(n);
    }
    if (snd_pcm_start(d.playback.pcm) < 0) return false;
    // A linked capture side was started by the call above.
    if (d.capture.pcm != nullptr && !d.linked) snd_pcm_start(d.capture.pcm);
    return true;
  }

  // Moves `frames` frames between `data` and the device; the device's error
  // when it fails, 0 when stopped first, else the frames moved.
  static snd_pcm_sframes_t Transfer(AlsaDevice& d, snd_pcm_t* pcm, bool capture, float* data,
                                    int channels, int frames) {
    int done = 0;
    while (done < frames) {
      // Answering 0 for a stop is unambiguous, because `frames` is at least 1 and a completed
      // transfer returns all of them.
      if (d.stopping) return 0;
      const int ready = snd_pcm_wait(pcm, kWaitMilliseconds);
      if (ready < 0) return ready;
      if (ready == 0) continue;  // nothing yet: look at the stop flag again
      // Continues after a partial transfer. With 200 of 512 stereo frames done, it goes on 400
      // floats into the buffer and asks for the remaining 312.
      float* at = data + static_cast<size_t>(done) * static_cast<size_t>(channels);
      const snd_pcm_sframes_t n =
          capture ? snd_pcm_readi(pcm, at, static_cast<snd_pcm_uframes_t>(frames - done))
                  : snd_pcm_writei(pcm, at, static_cast<snd_pcm_uframes_t>(frames - done));
      if (n == -EAGAIN) continue;
      if (n < 0) return n;
      done += static_cast<int>(n);
    }
    return done;
  }

  // Answers false when the device is lost.
  static bool Recover(AlsaDevice& d, snd_pcm_t* pcm, int error) {
    // Handles an overrun, underrun or suspend; other errors come back negative and end the thread.
    // Prime then restarts both sides with a fresh lead of silence, whichever of them failed, and
    // overwrites outBuffers in doing so.
    if (snd_pcm_recover(pcm, error, 1) < 0) return false;
    return Prime(d);
  }

  // One round reads a period of input, calls the procedure and writes its output. The blocking
  // transfers set the pace, so there is no timer. The loop ends on the stop flag or when Recover
  // fails.
  void Run(AlsaDevice* device) {
    AlsaDevice& d = *device;
    // The answer is ignored: if refused, the thread carries on at its normal priority.
    if (realtime_) audio_internal::PromoteCurrentThreadToRealtime();
    const int frames = d.periodFrames;
    double sampleTime = 0;
    while (!d.stopping) {
      // Done anew each round, since the procedure may have altered the lists. Without an open
      // capture PCM this silence is what the procedure gets as input.
      d.inBuffers.Prepare(frames);
      d.outBuffers.Prepare(frames);
      AudioBufferList& in = d.inBuffers.List();
      AudioBufferList& out = d.outBuffers.List();
      if (d.capture.pcm != nullptr) {
        const snd_pcm_sframes_t n =
            Transfer(d, d.capture.pcm, true, in.buffers[0].data, in.buffers[0].channels, frames);
        if (n == 0) break;
        if (n < 0) {
          if (!Recover(d, d.capture.pcm, static_cast<int>(n))) break;
          // The round is dropped before the procedure is called, so sampleTime does not advance
          // for it.
          continue;
        }
      }
      AudioIoTime now;
      now.sampleTime = sampleTime;
      now.hostTimeNs = MonotonicTicks();
      {
        // Covers the procedure alone; the waiting transfers stay outside the scope.
        kova::rt::AudioThreadScope audioThread;
        d.proc(d.id, &now, &in, &now, &out, &now, d.client);
      }
      sampleTime += frames;
      // The procedure may have emptied the buffer to mean "no output".
      float* data = out.buffers[0].data;
      if (data == nullptr) {
        // Preparing again restores the buffer and fills it with silence. A full period must still
        // be written, or the device would run dry.
        d.outBuffers.Prepare(frames);
        data = out.buffers[0].data;
      }
      const snd_pcm_sframes_t n =
          Transfer(d, d.playback.pcm, false, data, d.output.channels, frames);
      if (n == 0) break;
      // After a successful recovery the failed period is not written again; the next round goes on
      // behind the new lead.
      if (n < 0 && !Recover(d, d.playback.pcm, static_cast<int>(n))) break;
    }
  }

  bool realtime_;
  std::vector<std::unique_ptr<AlsaDevice>> devices_;
  // Guards the listener lists of all devices, and is not held while a listener runs.
  std::mutex listenerMutex_;
};

}  // namespace

std::unique_ptr<AudioDevices> CreateAlsaAudioDevices(const AlsaAudioOptions& options) {
  return std::make_unique<AlsaAudioDevices>(options);
}

}  // namespace kova::platform
