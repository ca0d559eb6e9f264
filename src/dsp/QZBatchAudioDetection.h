// The library's background analysis of one file at a time: the whole file is
// decoded and analysed, its waveform stripe goes to the stripe cache and its
// tempo, gain and duration to the song database, and a result is queued for
// the track lists.
#pragma once

#include <wx/string.h>

#include "codecs/QZBaseCodec.h"

class CMasterCodec;
class QZAudioDetectionOndrel;

// Files of this many frames (1201 seconds at 44100 Hz) or more are not analysed.
constexpr int kBatchAnalysisFrameLimit = 52964100;

class QZBatchAudioDetection {
 public:
  // Told of each analysed file, on the analysis thread, before its database record is
  // written: name, path, tempo, duration in ms, played (-1) and key name.
  typedef void (*AnalysedFileReport)(wxString& name, wxString& path, float bpm, int durationMs,
                                     int played, char* key);

  explicit QZBatchAudioDetection(AnalysedFileReport report);
  ~QZBatchAudioDetection();

  QZBatchAudioDetection(const QZBatchAudioDetection&) = delete;
  QZBatchAudioDetection& operator=(const QZBatchAudioDetection&) = delete;

  // Analyses one file on the background analysis thread. Files that cannot be
  // opened, have no frames or are too long are skipped without a trace.
  void analyzeFileAndUpdateDatabase(wxString path);

 private:
  AnalysedFileReport report_;
  TDSPAudioFormat audioFormat;
  CMasterCodec* codec;
  QZAudioDetectionOndrel* analyser;
};
