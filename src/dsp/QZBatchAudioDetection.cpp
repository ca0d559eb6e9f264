/*
 * Turns one music file into a stored stripe and a song record. Blocks of decoded 16-bit stereo
 * pass through the analyser in order, each filling its own slice of one stripe buffer, and a pass
 * over the whole stripe must succeed before tempo, key and gain are read. The codec, analyser and
 * format are reused from file to file, so one object handles one file at a time.
 */
#include "dsp/QZBatchAudioDetection.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "codecs/QZCodecs.h"
#include "common/QZCommonUtils.h"
#include "dsp/QZAudioDetection.h"
#include "dsp/QZAudioDetectionOndrel.h"
#include "common/QZCommonDsp.h"
#include "dsp/QZPerceptualGain.h"
#include "dsp/QZDataBase.h"

namespace {

constexpr int kMaxReadFrames = 88200;

}  // namespace

QZBatchAudioDetection::QZBatchAudioDetection(AnalysedFileReport report)
    : report_(report),
      audioFormat{44100, 2, 32, 32, 0, 0},
      codec(new CMasterCodec(kCodecOwnerAnalysis)),
      analyser(new QZAudioDetectionOndrel()) {
  analyser->setMarkValues(55.0f, 65.0f);
}

QZBatchAudioDetection::~QZBatchAudioDetection() {
  delete analyser;
  delete codec;
}

void QZBatchAudioDetection::analyzeFileAndUpdateDatabase(wxString path) {
  if (!analyser || !codec) return;
  // Open gets this struct by pointer and the track length is read back from it, so it returns to
  // the wanted format before each file.
  audioFormat = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  if (!codec->Open(path, &audioFormat, 0, kMaxReadFrames)) return;

  const int frames = audioFormat.totalFrames;
  // Once Open has succeeded, each early return has to close the codec itself.
  if (frames <= 0 || frames >= kBatchAnalysisFrameLimit) {
    codec->Close();
    return;
  }

  // Rounds up, so a track one frame longer than a block gets two blocks and a full second slice of
  // stripe values.
  const int blocks = (frames + kAnalysisBlockFrames - 1) / kAnalysisBlockFrames;
  const int count = blocks * kStripeValuesPerBlock;
  std::vector<short> block;
  std::vector<float> stripe;
  try {
    block.assign(static_cast<size_t>(kAnalysisBlockFrames) * 2, 0);
    stripe.assign(static_cast<size_t>(count) + 1, 0.0f);
  } catch (const std::bad_alloc&) {
    codec->Close();
    return;
  }

  analyser->resetAndStartProcessing(frames, 0);
  for (int b = 0; b < blocks; ++b) {
    const int start = b * kAnalysisBlockFrames;
    const int n = std::min(kAnalysisBlockFrames, frames - start);
    // A last block shorter than the smallest read is read whole; the front end
    // fills what lies past the end with silence, and only n frames count.
    const int got =
        codec->GetSamplesShort(block.data(), std::max(n, CMasterCodec::kMinFramesPerRead), start);
    const int use = std::min(got, n);
    if (use > 0) {
      analyser->process(block.data(), use, 2, stripe.data() + b * kStripeValuesPerBlock, 0);
    }
  }
  codec->Close();
  if (!analyser->detectAudioFeatures(stripe.data(), count)) return;

  float bpm = analyser->getAverageBPM();
  if (!std::isfinite(bpm) || bpm < 0.0f) bpm = 0.0f;
  char key[8] = {};
  analyser->getPitchKeyName(key);
  key[sizeof(key) - 1] = '\0';
  const float gain = analyser->getAutoGain();
  const bool gainMeasured = IsMeasuredGain(gain) && std::isfinite(gain);
  wxString name = path.AfterLast('/');
  // At 44100 Hz a millisecond is 44.1 frames: 441000 frames give 10000 ms.
  const int durationMs = static_cast<int>(std::lrint(static_cast<double>(frames) / 44.1));

  if (report_) report_(name, path, bpm, durationMs, -1, key);

  // A failed stripe write is only logged; the song record is still stored.
  const std::string stripePath = GetStripeFilePath(std::string(path.utf8_str()));
  if (stripePath.empty() || !WriteStripeFile(stripePath, stripe.data(), count)) {
    printdebugstring("can not write stripe");
  }

  TQZDatabaseItem item;
  // Storing replaces the whole record, so the existing one is loaded first to keep its cues,
  // loops, equaliser values and user-side fields.
  if (!FindSongInDatabase(name, item)) ResetDatabaseItem(item);
  item.name = name;
  item.bpm = bpm;
  // A track too short for one loudness block has no gain to store.
  item.pgain = gainMeasured ? gain : 0.0f;
  item.pgain_present = gainMeasured ? 1 : 0;
  item.duration = durationMs;
  item.pitch_key = getPitchKeyIndex(key);
  AddOrUpdateSongInDatabase(item);
}
