// The ALSA backend: the PCM devices of the sound cards (and the "default" PCM
// when it opens), each run by its own I/O thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/AudioDevices.h"

namespace kova::platform {

struct AlsaAudioOptions {
  // When set, exactly these PCM names are probed (in order) in place of the
  // "default" PCM and the cards' devices.
  bool probeNamedPcms = false;
  std::vector<std::string> pcmNames;
  // Whether the I/O threads ask for SCHED_FIFO.
  bool realtime = true;
};

std::unique_ptr<AudioDevices> CreateAlsaAudioDevices(const AlsaAudioOptions& options = {});

}  // namespace kova::platform
