/*
 * Plays a karaoke pair: sound comes from the ".mp3" through an FFmpeg audio reader, pictures from
 * the ".cdg" through a demuxer and decoder of their own. Open prepares both sides and publishes
 * the open flag last; the audio calls then pass straight to the reader, while GetNextFrame seeks
 * if asked, decodes, scales and stamps one picture. The sides share no read position. They meet in
 * the start time of the audio, which is subtracted from picture times so that both run on one
 * clock. Opening, closing and picture work exclude each other through pictureLock_, and state read
 * by other threads is kept in atomics.
 */
#include "codecs/QZDecoderVideo.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"

namespace {

std::atomic<int> ffmpegUsers{0};

// FFmpeg's "automatic" bug workaround and its "guess motion vectors and
// deblock" error concealment.
constexpr int kWorkaroundAuto = 1;
constexpr int kErrorConcealment = 3;

// Setting bit 0x20 folds ASCII upper case to lower, so 'C' (0x43) becomes 'c' (0x63) and "CDG",
// "Cdg" and "cdg" all match. Names shorter than three bytes are refused before the pointer steps
// back from the end. No dot is required.
bool EndsWithCdg(const char* utf8) {
  const size_t n = strlen(utf8);
  if (n < 3) return false;
  const char* e = utf8 + n - 3;
  return (e[0] | 0x20) == 'c' && (e[1] | 0x20) == 'd' && (e[2] | 0x20) == 'g';
}

// Opens a plain file (no other protocol) and reads its stream information.
AVFormatContext* OpenContainer(const char* path) {
  // The pointer must be null here, because avformat_open_input allocates the context itself in
  // that case.
  AVFormatContext* container = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int err = avformat_open_input(&container, path, nullptr, &options);
  // The open call leaves the options it did not use in the dictionary, so it is freed on success
  // and failure alike. A failed open has already freed the context, which is why the next line
  // returns without closing anything.
  av_dict_free(&options);
  if (err < 0) return nullptr;
  if (avformat_find_stream_info(container, nullptr) < 0) {
    avformat_close_input(&container);
    return nullptr;
  }
  return container;
}

// Gives the lowest index of a stream of this type, or -1, which callers must check before indexing
// the stream table.
int FirstStreamOf(AVFormatContext* container, AVMediaType type) {
  for (unsigned i = 0; i < container->nb_streams; ++i) {
    if (container->streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::atomic<CDecoderVideo*> CDecoderVideo::codecArray[CDecoderVideo::kRegistrySize];
std::atomic<int> CDecoderVideo::openCount_{0};

void InitVideoDecoder() {
  ffmpegUsers.fetch_add(1, std::memory_order_relaxed);
}

// An id outside the registry still gives a working decoder; it just cannot be found through
// GetCodecById. A second decoder with the same id replaces the first one's entry.
CDecoderVideo::CDecoderVideo(int ownerId) : CBaseCodec(ownerId), audio_(ownerId) {
  printdebugstring("CDecoderVideo id=%d", ownerId);
  if (ownerId >= 0 && ownerId < kRegistrySize) {
    codecArray[ownerId].store(this, std::memory_order_release);
  }
  InitVideoDecoder();
}

CDecoderVideo::~CDecoderVideo() {
  // Closing comes first, so the libraries' objects are released before the entry is taken out and
  // the members are destroyed.
  Close();
  if (m_ownerId >= 0 && m_ownerId < kRegistrySize) {
    // Only our own entry: a later decoder of the same id keeps its place.
    CDecoderVideo* self = this;
    codecArray[m_ownerId].compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  }
}

// The pointer is borrowed: the registry does not keep the decoder alive, so the caller must make
// sure it is not destroyed while in use.
CDecoderVideo* CDecoderVideo::GetCodecById(int id) {
  if (id < 0 || id >= kRegistrySize) return nullptr;
  return codecArray[id].load(std::memory_order_acquire);
}

// Must not be called from inside the callback itself: the running announcement keeps announcing_
// above zero, and the wait below would never end.
void CDecoderVideo::SetSeekCallback(SeekCallback callback, void* context) {
  // The old callback is withdrawn and every call that may still use it (and its context)
  // has ended before the new pair goes in; the context is in place before the audio
  // thread can see the callback.
  seekCallback_.store(nullptr);
  while (announcing_.load() != 0) std::this_thread::yield();
  seekContext_.store(context);
  seekCallback_.store(callback);
}

void CDecoderVideo::WithdrawSeekCallback(void* context) {
  if (seekContext_.load() == context) SetSeekCallback(nullptr, nullptr);
}

void CDecoderVideo::AnnounceSeekToSample(int frame, int flag) {
  // Sequentially consistent with SetSeekCallback (see there).
  announcing_.fetch_add(1);
  // The count goes up before the callback is read, while SetSeekCallback clears the callback
  // before it reads the count. So either this load sees null, or the setter sees the count and
  // waits; an old context can't be used after the setter returns.
  if (SeekCallback callback = seekCallback_.load()) {
    callback(seekContext_.load(), static_cast<float>(frame) / 44100.0f, flag);
  }
  announcing_.fetch_sub(1);
}

// Every picture carries the time stamp of the packet that started it, for
// decoders that leave the frame's own stamps unset.
int CDecoderVideo::OurGetBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) {
  const int ret = avcodec_default_get_buffer2(decoder, frame, flags);
  if (ret < 0) return ret;
  const CDecoderVideo* self = static_cast<const CDecoderVideo*>(decoder->opaque);
  int64_t* stamp = static_cast<int64_t*>(av_malloc(sizeof(int64_t)));
  // Without memory for the stamp the picture buffer itself is still good, so decoding goes on and
  // the picture merely lacks this fallback time.
  if (!stamp) return 0;
  *stamp = self ? self->packetPts_ : AV_NOPTS_VALUE;
  av_buffer_unref(&frame->opaque_ref);
  // From here the frame owns the stamp, and OurReleaseBuffer frees it with the last reference. If
  // the wrapper can't be created, nobody owns the stamp yet and it has to be freed by hand.
  frame->opaque_ref = av_buffer_create(reinterpret_cast<uint8_t*>(stamp), sizeof(int64_t),
                                       &CDecoderVideo::OurReleaseBuffer, nullptr, 0);
  if (!frame->opaque_ref) av_free(stamp);
  return 0;
}

void CDecoderVideo::OurReleaseBuffer(void* opaque, uint8_t* data) {
  av_free(data);
}

// Uses a container of its own and closes it again, so the read position of the audio reader is
// untouched. Only the first packet of the audio stream counts: a time stamp of 4500 with a time
// base of 1/90000 gives a start of 0.05 s. If that packet has no stamp, or none is found, the
// start stays 0.
bool CDecoderVideo::ProbeAudioStart() {
  AVFormatContext* container = OpenContainer(audioPath_);
  if (!container) {
    printdebugstring("error - couldn't find stream information [audio]");
    return false;
  }
  const int index = FirstStreamOf(container, AVMEDIA_TYPE_AUDIO);
  if (index < 0) {
    printdebugstring("error - couldn't find an audio stream [a]");
    avformat_close_input(&container);
    return false;
  }
  // Pictures run on the clock of the audio's first packet.
  audioStartTime_ = 0.0;
  AVPacket* packet = av_packet_alloc();
  if (packet) {
    while (av_read_frame(container, packet) >= 0) {
      // Remembered before the unref, which resets the packet's fields, stream index included.
      const bool ours = packet->stream_index == index;
      if (ours && packet->pts != AV_NOPTS_VALUE) {
        audioStartTime_ =
            static_cast<double>(packet->pts) * av_q2d(container->streams[index]->time_base);
      }
      av_packet_unref(packet);
      if (ours) break;
    }
    av_packet_free(&packet);
  }
  audioStartKnown_ = 1;
  avformat_close_input(&container);
  return true;
}

// A failure may leave the container or decoder half set up. The callers clean up: Open through
// ReleasePictureSide, SeekPictures through ClosePictureStream.
int CDecoderVideo::OpenPictureStream() {
  videoContainer_ = OpenContainer(picturePath_);
  if (!videoContainer_) {
    printdebugstring("error - couldn't find stream information [video]");
    return 0;
  }
  videoStreamIndex_ = FirstStreamOf(videoContainer_, AVMEDIA_TYPE_VIDEO);
  if (videoStreamIndex_ < 0) {
    printdebugstring("error - couldn't find a video stream [v]");
    return 0;
  }
  const AVCodecParameters* par = videoContainer_->streams[videoStreamIndex_]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return 0;
  videoDecoder_ = avcodec_alloc_context3(codec);
  if (!videoDecoder_ || avcodec_parameters_to_context(videoDecoder_, par) < 0) return 0;
  videoDecoder_->pkt_timebase = videoContainer_->streams[videoStreamIndex_]->time_base;
  videoDecoder_->workaround_bugs = kWorkaroundAuto;
  videoDecoder_->error_concealment = kErrorConcealment;
  // OurGetBuffer gets back to this object through the opaque pointer. Both it and the hook must be
  // set before avcodec_open2.
  videoDecoder_->opaque = this;
  videoDecoder_->get_buffer2 = &CDecoderVideo::OurGetBuffer;
  // One picture at a time, in packet order: the stamp hook reads the packet
  // being decoded.
  videoDecoder_->thread_count = 1;
  videoDecoder_->thread_type = FF_THREAD_SLICE;
  if (avcodec_open2(videoDecoder_, codec, nullptr) < 0) return 0;
  videoDrained_ = 0;
  return 1;
}

// Frees only what belongs to the stream. The frame, packet and scaler stay, so SeekPictures can
// reopen the file and carry on with them. Clearing the drained flag lets a replay read packets
// again after the end was reached.
void CDecoderVideo::ClosePictureStream() {
  try {
    if (videoDecoder_) avcodec_free_context(&videoDecoder_);
    if (videoContainer_) avformat_close_input(&videoContainer_);
  } catch (...) {
    // Nothing thrown inside the libraries may escape a close.
  }
  videoDecoder_ = nullptr;
  videoContainer_ = nullptr;
  videoStreamIndex_ = -1;
  videoDrained_ = 0;
}

// Works from any half-opened state, since each pointer is tested before it is freed and set to
// null afterwards.
void CDecoderVideo::ReleasePictureSide() {
  ClosePictureStream();
  try {
    if (picture_) av_frame_free(&picture_);
    if (packet_) av_packet_free(&packet_);
    if (scaler_) sws_freeContext(scaler_);
  } catch (...) {
  }
  paletteScaler_.Forget();
  picture_ = nullptr;
  packet_ = nullptr;
  scaler_ = nullptr;
}

int CDecoderVideo::Open(wxString name, TDSPAudioFormat* format, int forWriting) {
  if (open_.load(std::memory_order_acquire) || !format) return 0;
  if (!name.Lower().EndsWith("cdg")) return 0;

  std::lock_guard<QZCriticalSection> guard(pictureLock_);
  // The test before the lock is only a quick way out; this one decides, since another thread may
  // have opened the decoder while this one waited.
  if (open_.load(std::memory_order_relaxed)) return 0;

  const std::string picture = FileSystemBytes(name);
  // A path that does not fit the buffer is not opened under another name.
  if (picture.empty() || picture.size() >= sizeof(picturePath_)) return 0;
  memcpy(picturePath_, picture.c_str(), picture.size() + 1);
  // Checked again on the bytes actually used, because the audio name is made by overwriting
  // exactly the last three of them.
  if (!EndsWithCdg(picturePath_)) return 0;
  memcpy(audioPath_, picturePath_, sizeof(audioPath_));
  // The new ending has the same length, so the copied terminator stays in place: "song.cdg"
  // becomes "song.mp3", and "SONG.CDG" becomes "SONG.mp3".
  memcpy(audioPath_ + strlen(audioPath_) - 3, "mp3", 3);

  outputWidth_.store(kKaraokeWidth, std::memory_order_relaxed);
  outputHeight_.store(kKaraokeHeight, std::memory_order_relaxed);
  outputBytesPerPixel_ = 4;
  sourceWidth_ = -1;
  sourceHeight_ = -1;
  firstFrameProduced_ = 0;
  audioStartKnown_ = 0;
  audioStartTime_ = 0.0;
  firstFrameTime_ = -1.0;
  lastFrameTime_ = 0.0;

  // Every failure from here on leaves through this, so a later Open starts with the audio closed,
  // no picture objects and no output size.
  auto fail = [this]() {
    audio_.Close();
    ReleasePictureSide();
    outputWidth_.store(-1, std::memory_order_relaxed);
    outputHeight_.store(-1, std::memory_order_relaxed);
    return 0;
  };

  // Audio: the ".mp3" of the pair, read by the system's FFmpeg audio reader.
  if (!ProbeAudioStart()) return fail();
  // The audio reader fills a copy, so the caller's format stays unchanged if the picture side
  // fails afterwards.
  TDSPAudioFormat audioFormat = *format;
  if (!audio_.Open(PathFromFileSystemBytes(audioPath_), &audioFormat, 0)) {
    printdebugstring("error - couldn't find stream information [audio]");
    return fail();
  }
  audioFormat_ = audioFormat;

  // Pictures: the ".cdg".
  if (!OpenPictureStream()) return fail();
  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!picture_ || !packet_) return fail();
  sourceWidth_ = videoDecoder_->width;
  sourceHeight_ = videoDecoder_->height;
  if (sourceWidth_ <= 0 || sourceHeight_ <= 0) return fail();

  packetPts_ = AV_NOPTS_VALUE;
  *format = audioFormat_;
  karaoke_.store(1, std::memory_order_release);
  // Stored after everything it announces: a thread that reads 1 with acquire also sees the
  // finished audio and picture setup.
  open_.store(1, std::memory_order_release);
  openCount_.fetch_add(1, std::memory_order_acq_rel);
  // Bits are added, not stored over the word, so an event the renderer has not fetched yet
  // survives. An open followed by a close between two looks shows as 0x180.
  events_.fetch_or(kEventOpened, std::memory_order_acq_rel);
  return 1;
}

void CDecoderVideo::Close() {
  if (!open_.load(std::memory_order_acquire)) return;
  std::lock_guard<QZCriticalSection> guard(pictureLock_);
  if (!open_.load(std::memory_order_relaxed)) return;
  // Cleared before anything is released, so calls that start now turn away. A GetNextFrame already
  // waiting for the lock sees 0 in its second test.
  open_.store(0, std::memory_order_release);
  openCount_.fetch_sub(1, std::memory_order_acq_rel);
  if (karaoke_.load(std::memory_order_relaxed)) {
    outputWidth_.store(-1, std::memory_order_relaxed);
    outputHeight_.store(-1, std::memory_order_relaxed);
  }
  events_.fetch_or(kEventClosed, std::memory_order_acq_rel);
  audio_.Close();
  ReleasePictureSide();
}

// Does not take pictureLock_, so reading audio never waits for a picture being decoded.
int CDecoderVideo::GetSamples(char* buffer, int frames, int startFrame) {
  if (!open_.load(std::memory_order_acquire)) return 0;
  return audio_.GetSamples(buffer, frames, startFrame);
}

int CDecoderVideo::SkipSamples(int frames, char* temp, int tempSize) {
  if (!open_.load(std::memory_order_acquire)) return 0;
  return audio_.SkipSamples(frames, temp, tempSize);
}

float CDecoderVideo::GetSeconds() {
  if (!open_.load(std::memory_order_acquire)) return 0.0f;
  return audio_.GetSeconds();
}

int CDecoderVideo::GetFrameWidth() {
  if (!open_.load(std::memory_order_acquire)) return -1;
  // A positive output size wins over the size of the source, which is only the fallback.
  const int w = outputWidth_.load(std::memory_order_relaxed);
  return w > 0 ? w : sourceWidth_;
}

int CDecoderVideo::GetFrameHeight() {
  if (!open_.load(std::memory_order_acquire)) return -1;
  const int h = outputHeight_.load(std::memory_order_relaxed);
  return h > 0 ? h : sourceHeight_;
}

double CDecoderVideo::GetFirstFramePts() {
  return firstFrameTime_;
}

int CDecoderVideo::GetSampleRate() {
  if (!open_.load(std::memory_order_acquire) || audioFormat_.sampleRate <= 0) return 44100;
  return audioFormat_.sampleRate;
}

// Seconds on the picture stream's own clock: a stamp of 600 with a time base of 1/300 is 2.0 s.
// The decoding stamp stands in for a missing presentation stamp, and 0 for both. Needs an open
// picture stream.
double CDecoderVideo::PacketSeconds(int64_t pts, int64_t dts) const {
  const int64_t stamp = pts != AV_NOPTS_VALUE ? pts : dts;
  if (stamp == AV_NOPTS_VALUE) return 0.0;
  return static_cast<double>(stamp) *
         av_q2d(videoContainer_->streams[videoStreamIndex_]->time_base);
}

// Pictures passed over during a seek are dropped here, which also makes room for the decoder to
// take the next packet.
void CDecoderVideo::DrainDecodedPictures() {
  while (avcodec_receive_frame(videoDecoder_, picture_) == 0) av_frame_unref(picture_);
}

// Asks the decoder for a picture first and reads a packet only when it has none. On true, picture_
// holds a reference that the caller must release.
bool CDecoderVideo::DecodePicture() {
  if (!videoContainer_ || !videoDecoder_) return false;
  for (;;) {
    const int ret = avcodec_receive_frame(videoDecoder_, picture_);
    if (ret == 0) {
      // A picture the decoder marked as damaged is dropped and the search goes on.
      if (picture_->decode_error_flags == 0) return true;
      av_frame_unref(picture_);
      continue;
    }
    // Any other result, normally "needs more input", leads to the next packet. Once the end has
    // been signalled there is nothing more to feed, so every failure is final.
    if (ret == AVERROR_EOF || videoDrained_) return false;
    if (av_read_frame(videoContainer_, packet_) < 0) {
      // The end: let the decoder give what it still holds.
      videoDrained_ = 1;
      avcodec_send_packet(videoDecoder_, nullptr);
      continue;
    }
    if (packet_->stream_index == videoStreamIndex_) {
      // Set before the packet is sent, because OurGetBuffer copies it into the picture started by
      // that packet.
      packetPts_ = packet_->pts;
      // A packet the decoder refuses is skipped; the next one may draw again.
      avcodec_send_packet(videoDecoder_, packet_);
    }
    av_packet_unref(packet_);
  }
}

void CDecoderVideo::SeekPictures(double target) {
  // Both times are on the audio's clock. With the last picture at 3.0 s, a target of 2.0 s reopens
  // the file and replays from its start, while 5.0 s just decodes onwards. If reopening fails, the
  // stream stays closed, DecodePicture returns false, and a later seek back tries again.
  if (lastFrameTime_ > target) {
    // CD+G pictures are built from drawing instructions: they can only be
    // entered from the start of the stream.
    ClosePictureStream();
    if (!OpenPictureStream()) {
      printdebugstring("CDG reopening ERROR !!");
      ClosePictureStream();
    }
  }
  if (videoContainer_ && videoDecoder_ && !videoDrained_) {
    videoDecoder_->skip_loop_filter = AVDISCARD_NONKEY;
    videoDecoder_->skip_idct = AVDISCARD_NONKEY;
    videoDecoder_->skip_frame = AVDISCARD_NONKEY;
    for (;;) {
      // Draining comes before the read, not after the send, so the picture of the packet that ends
      // the loop is left in the decoder for DecodePicture.
      DrainDecodedPictures();
      if (av_read_frame(videoContainer_, packet_) < 0) break;
      if (packet_->stream_index != videoStreamIndex_) {
        av_packet_unref(packet_);
        continue;
      }
      const double t = PacketSeconds(packet_->pts, packet_->dts) - audioStartTime_;
      packetPts_ = packet_->pts;
      avcodec_send_packet(videoDecoder_, packet_);
      av_packet_unref(packet_);
      // The picture of the packet that reaches the target is the next one
      // delivered.
      if (t >= target) break;
    }
    // Normal decoding must be restored however the loop ended, or the settings would also apply to
    // the pictures that are delivered.
    videoDecoder_->skip_loop_filter = AVDISCARD_DEFAULT;
    videoDecoder_->skip_idct = AVDISCARD_DEFAULT;
    videoDecoder_->skip_frame = AVDISCARD_DEFAULT;
  }
  printdebugstring("CDecoderVideo -- seekTo = %f s", target);
}

// The buffer must hold the whole output picture; at 400 x 300 with 4 bytes a pixel that is 480000
// bytes. The early returns leave the time untouched, while a failed decode sets it to 0.
int CDecoderVideo::GetNextFrame(void* dst, double* time, int seekFrame) {
  if (!open_.load(std::memory_order_acquire) || !dst ||
      (reinterpret_cast<uintptr_t>(dst) & 15) != 0) {
    return 0;
  }
  std::lock_guard<QZCriticalSection> guard(pictureLock_);
  if (!open_.load(std::memory_order_relaxed)) return 0;

  // A seek asked for before the first delivered picture is ignored, and decoding simply starts at
  // the beginning. Later, frame 88200 at a rate of 44100 means 2.0 s.
  if (seekFrame != -1 && firstFrameProduced_) {
    SeekPictures(static_cast<double>(seekFrame) / GetSampleRate());
  }

  double seconds = 0.0;
  if (time) *time = 0.0;
  if (!DecodePicture()) return 0;

  // The time comes from the best source available: the decoder's estimate, then the packet's
  // decoding stamp, then the stamp attached by OurGetBuffer. With none of them the picture counts
  // as being at 0 s.
  int64_t stamp = picture_->best_effort_timestamp;
  if (stamp == AV_NOPTS_VALUE) stamp = picture_->pkt_dts;
  if (stamp == AV_NOPTS_VALUE && picture_->opaque_ref &&
      picture_->opaque_ref->size >= sizeof(int64_t)) {
    memcpy(&stamp, picture_->opaque_ref->data, sizeof(int64_t));
  }
  if (stamp != AV_NOPTS_VALUE) {
    seconds =
        static_cast<double>(stamp) * av_q2d(videoContainer_->streams[videoStreamIndex_]->time_base);
  }

  const int outW = outputWidth_.load(std::memory_order_relaxed) > 0
                       ? outputWidth_.load(std::memory_order_relaxed)
                       : picture_->width;
  const int outH = outputHeight_.load(std::memory_order_relaxed) > 0
                       ? outputHeight_.load(std::memory_order_relaxed)
                       : picture_->height;
  // CD+G pictures (palette colours, changed a tile at a time) go through the scaler that
  // works out only what changed; any other picture through FFmpeg's.
  if (picture_->format == AV_PIX_FMT_PAL8 && outputBytesPerPixel_ == 4 && picture_->data[1] &&
      paletteScaler_.Scale(picture_->data[0], picture_->linesize[0], picture_->width,
                           picture_->height, reinterpret_cast<const uint32_t*>(picture_->data[1]),
                           static_cast<uint8_t*>(dst), outW * 4, outW, outH)) {
    av_frame_unref(picture_);
    return DeliveredAt(seconds, time);
  }
  const AVPixelFormat outFormat = outputBytesPerPixel_ == 3 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGRA;
  // Reuses the context while sizes and formats stay the same, otherwise frees it and makes a new
  // one. The result must therefore replace scaler_, even when it is null.
  scaler_ = sws_getCachedContext(scaler_, picture_->width, picture_->height,
                                 static_cast<AVPixelFormat>(picture_->format), outW, outH,
                                 outFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) {
    printdebugstring("error - frameConverter NOT created !!!");
    av_frame_unref(picture_);
    return 0;
  }
  uint8_t* planes[4] = {static_cast<uint8_t*>(dst), nullptr, nullptr, nullptr};
  // Rows follow each other without padding: 400 pixels of 4 bytes give a stride of 1600.
  int strides[4] = {outW * outputBytesPerPixel_, 0, 0, 0};
  sws_scale(scaler_, picture_->data, picture_->linesize, 0, picture_->height, planes, strides);
  av_frame_unref(picture_);
  return DeliveredAt(seconds, time);
}

// The first time is kept on the picture stream's clock, the last one on the audio's clock, where
// SeekPictures compares it with its target. With audio starting at 0.05 s, a picture stamped 2.0 s
// is reported as 1.95 s.
int CDecoderVideo::DeliveredAt(double seconds, double* time) {
  if (firstFrameTime_ < 0.0) firstFrameTime_ = seconds;
  firstFrameProduced_ = 1;
  seconds -= audioStartTime_;
  lastFrameTime_ = seconds;
  if (time) *time = seconds;
  return 1;
}
