// The karaoke picture decoder: a ".cdg" file of CD+G graphics played with the
// ".mp3" of the same name. Towards the codec front end it is an audio reader of
// the ".mp3"; towards the video renderer it is a picture source that decodes
// the ".cdg" and converts each picture to 400 x 300 BGRA pixels.
#pragma once

#include <atomic>
#include <cstdint>

#include "codecs/QZBaseCodec.h"
#include "codecs/QZDecoderFFMpeg.h"
#include "codecs/QZPictureScaler.h"
#include "common/QZSyncObjects.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Counts a user of the decoding libraries. FFmpeg 5 registers its formats and
// codecs by itself, so nothing else is needed.
void InitVideoDecoder();

class CDecoderVideo : public CBaseCodec {
 public:
  // Called when the owner announces a seek: (context, seconds, flag).
  typedef void (*SeekCallback)(void* context, float seconds, int flag);

  // Event bits for the renderer; it reads the word and clears it.
  enum { kEventOpened = 0x80, kEventClosed = 0x100 };
  enum { kRegistrySize = 128 };
  // Size of the delivered pictures of a karaoke pair.
  enum { kKaraokeWidth = 400, kKaraokeHeight = 300 };

  explicit CDecoderVideo(int ownerId);
  ~CDecoderVideo() override;

  CDecoderVideo(const CDecoderVideo&) = delete;
  CDecoderVideo& operator=(const CDecoderVideo&) = delete;

  // The decoder registered under an owner id; null for ids outside 0..127 or
  // without a decoder.
  static CDecoderVideo* GetCodecById(int id);
  // How many decoders hold an open picture source; any thread.
  static int OpenCount() { return openCount_.load(std::memory_order_acquire); }

  // Opens a karaoke pair: name must end in "cdg" (any case); the audio comes
  // from the same name ending in "mp3". 1 with format filled from the ".mp3".
  int Open(wxString name, TDSPAudioFormat* format, int forWriting) override;
  // Audio of the ".mp3", exactly as the FFmpeg audio reader delivers it.
  int GetSamples(char* buffer, int frames, int startFrame) override;
  int PutSamples(char* buffer, int frames) override { return 0; }
  int GetNeedEndianConversion() override { return 0; }
  float GetSeconds() override;
  void Close() override;
  const char* GetCodecName() override { return "ffmpeg-video"; }
  // Passes frame / 44100 seconds and the flag to the seek callback, when set.
  void AnnounceSeekToSample(int frame, int flag) override;

  // Delivers the next picture into dst (16-byte aligned, output width x height
  // x 4 bytes) with its time in seconds on the audio's clock. seekFrame (in
  // frames of GetSampleRate) moves to that point first; -1 continues. 1 when a
  // picture was delivered; 0 at the end of the file, on a decoding failure,
  // while closed or for a misaligned dst.
  int GetNextFrame(void* dst, double* time, int seekFrame);
  // -1 while closed; else the output size (400 x 300 for karaoke).
  int GetFrameWidth();
  int GetFrameHeight();
  // Time of the first picture (before the audio's start is taken off); -1.0
  // until the first picture.
  double GetFirstFramePts();
  // The audio stream's rate while open, 44100 while closed.
  int GetSampleRate();
  int SkipSamples(int frames, char* temp, int tempSize);

  // The renderer's hand-shake: the event word and the karaoke flag.
  int GetEvents() const { return events_.load(std::memory_order_acquire); }
  void SetEvents(int events) { events_.store(events, std::memory_order_release); }
  int IsKaraoke() const { return karaoke_.load(std::memory_order_acquire); }
  // Sets the seek callback and its context (null callback: none). When it returns, no
  // call of the previous callback is running, so its context may go.
  void SetSeekCallback(SeekCallback callback, void* context);
  // Sets no callback when context is still the one set; another context's callback stays.
  // Called on the thread that sets the callbacks.
  void WithdrawSeekCallback(void* context);

 private:
  static int OurGetBuffer(AVCodecContext* decoder, AVFrame* frame, int flags);
  static void OurReleaseBuffer(void* opaque, uint8_t* data);

  // Reads the audio container's first packet time; false (with the debug
  // line) when it has no usable audio stream.
  bool ProbeAudioStart();
  int OpenPictureStream();
  void ClosePictureStream();
  // Decodes until a picture is complete; false at the end or on failure.
  bool DecodePicture();
  // Decodes forward (after replaying from the start when needed) until the
  // packets reach target seconds; the picture of that packet comes next.
  void SeekPictures(double target);
  void DrainDecodedPictures();
  double PacketSeconds(int64_t pts, int64_t dts) const;
  // The picture of seconds (on the picture stream's clock) was written: keeps its time and
  // tells it on the audio's clock; 1.
  int DeliveredAt(double seconds, double* time);
  void ReleasePictureSide();

  static std::atomic<CDecoderVideo*> codecArray[kRegistrySize];
  static std::atomic<int> openCount_;

  std::atomic<int> events_{0};
  std::atomic<int> open_{0};
  std::atomic<int> karaoke_{0};
  std::atomic<void*> seekContext_{nullptr};
  std::atomic<SeekCallback> seekCallback_{nullptr};
  // Announcements running right now (audio thread); SetSeekCallback waits for them.
  std::atomic<int> announcing_{0};
  TDSPAudioFormat audioFormat_ = {};
  // The ".mp3" side: the system's FFmpeg audio reader.
  CDecoderFFMpeg audio_;
  QZCriticalSection pictureLock_;
  int sourceWidth_ = -1;
  int sourceHeight_ = -1;
  std::atomic<int> outputWidth_{-1};
  std::atomic<int> outputHeight_{-1};
  int outputBytesPerPixel_ = 4;
  int firstFrameProduced_ = 0;
  int audioStartKnown_ = 0;
  double audioStartTime_ = 0.0;
  double firstFrameTime_ = -1.0;
  double lastFrameTime_ = 0.0;
  int64_t packetPts_ = 0;
  int videoStreamIndex_ = -1;
  int videoDrained_ = 0;
  AVFormatContext* videoContainer_ = nullptr;
  AVCodecContext* videoDecoder_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  CPictureScaler paletteScaler_;
  char audioPath_[4096] = "";
  char picturePath_[4096] = "";
};
