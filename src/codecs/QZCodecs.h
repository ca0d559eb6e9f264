// The codec front end: offers a file to each reader codec in a fixed order and
// delivers the chosen codec's samples as float (or 16-bit) frames at the
// caller's rate and channel count.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <string>

#include "codecs/QZBaseCodec.h"

class QZCriticalSection;

// Serialises every open, close and converting read of all front ends in the
// process. Constructed before start-up code runs.
extern QZCriticalSection ReadSession;

class CMasterCodec {
 public:
  enum { kMaxCodecs = 16 };
  // The fewest frames one read may ask for; shorter reads give 0, so callers that
  // need less ask for this many and keep their part.
  static constexpr int kMinFramesPerRead = 256;

  explicit CMasterCodec(int ownerId);
  ~CMasterCodec();

  // 1 when a codec took the file. On success wanted->totalFrames becomes the
  // file's length at the wanted rate. maxFrames is the largest frame count the
  // caller will ask for per read.
  int Open(wxString name, TDSPAudioFormat* wanted, int forWriting, int maxFrames);
  // frames frames at the wanted rate and channel count from output frame
  // startFrame; returns the frames the file delivered, at the wanted rate.
  int GetSamples(float* dst, int frames, int startFrame);
  // The same as 16-bit stereo samples.
  int GetSamplesShort(short* dst, int frames, int startFrame);
  // Waits for an announcement in flight on the audio thread before the codec closes.
  void Close();
  // Audio thread (the deck's renderer) as well as the disk thread: tells the open codec
  // that playback jumps to frame; nothing while no file is open.
  void AnnounceSeekToSample(int frame, int flag);

 private:
  void AddCodec(CBaseCodec* codec);
  int PictureDecoderIndex() const;
  int AllocateBuffers(int maxFrames);
  void FreeBuffers();
  wxString ExtractKaraokeArchive(const wxString& zipName);
  void RemoveExtractedFiles();

  TDSPAudioFormat sourceFormat;
  TDSPAudioFormat wantedFormat;
  int bufferSize = 0;  // floats in conversion buffer 1
  float* conversionBuffer1 = nullptr;
  float* conversionBuffer2 = nullptr;  // at least twice bufferSize: one whole read
  int buffer2Size = 0;
  int codecCount = 0;
  int activeCodec = -1;
  CBaseCodec* codecs[kMaxCodecs] = {};
  wxString temporaryPath;
  // The folder a karaoke archive was unpacked into for this open (UTF-8);
  // removed with everything in it at Close.
  std::string extractFolder;
  int maxFramesPerRead = 0;
  int ownerId = 0;
  // The open codec as the audio thread's announcements see it, and those in flight.
  std::atomic<CBaseCodec*> announceCodec{nullptr};
  std::atomic<int> announcing{0};
};
