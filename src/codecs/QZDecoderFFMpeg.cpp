#include "codecs/QZDecoderFFMpeg.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZStdBuffer.h"

namespace {

// Endings (lower case, no dot) of the names this codec is offered.
const char* const kAcceptedEndings[] = {"mp3",  "mp4", "m4a", "m3e",  "aac", "ogg", "wav", "aif",
                                        "aiff", "au",  "fla", "flac", "wma", "avi", "asf", "flv",
                                        "mkv",  "mpg", "mpe", "mpeg", "mov", "m4v", "wmv"};

// Three seconds of 44100 Hz stereo 16-bit audio: the smallest FIFO.
constexpr int kMinFifoBytes = 529200;
// Seeks land at least this many MP3 frames before the target, so the decoder has
// warmed up when the target arrives: a frame may take its bits from up to 511 bytes
// before it (the bit reservoir), which at the lowest bit rates reach 8 or 9 frames back,
// and the frame before the target must be whole too (its transform overlaps the
// target's and the synthesis filter remembers it). A cue jump decodes about 0.3 s more.
constexpr int kSeekGranule = 1152;
constexpr int kSeekPrerollGranules = 12;
constexpr int kSeekPreroll = kSeekPrerollGranules * kSeekGranule;
// Corrupt streams can make a decoder reject packet after packet; after this
// many consecutive failures the stream counts as ended.
constexpr int kMaxConsecutiveErrors = 1000;


uint64_t LayoutHash(const AVChannelLayout& layout) {
  return (static_cast<uint64_t>(layout.order) << 56) ^
         (static_cast<uint64_t>(layout.nb_channels) << 48) ^
         (layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0);
}

}  // namespace

CDecoderFFMpeg::CDecoderFFMpeg(int ownerId) : CBaseCodec(ownerId) {}

CDecoderFFMpeg::~CDecoderFFMpeg() {
  Close();
}

int CDecoderFFMpeg::AcceptsName(const char* utf8Name) {
  if (!utf8Name) return 0;
  for (const char* ending : kAcceptedEndings) {
    if (FileHasExtension(utf8Name, ending)) return 1;
  }
  return 0;
}

float CDecoderFFMpeg::GetSeconds() {
  if (!open_ || format_.sampleRate <= 0) return 0.0f;
  return static_cast<float>(format_.totalFrames) / static_cast<float>(format_.sampleRate);
}

// Opens the container and the decoder of its first audio stream.
int CDecoderFFMpeg::OpenStream(const char* path) {
  // Only plain files: a crafted name or container must not make FFmpeg reach
  // out through other protocols.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int err = avformat_open_input(&container_, path, nullptr, &options);
  av_dict_free(&options);
  if (err < 0) {
    container_ = nullptr;
    return 0;
  }
  container_->flags |= AVFMT_FLAG_GENPTS;

  if (avformat_find_stream_info(container_, nullptr) < 0) return 0;

  streamIndex_ = -1;
  for (unsigned i = 0; i < container_->nb_streams; ++i) {
    if (container_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      streamIndex_ = static_cast<int>(i);
      break;
    }
  }
  if (streamIndex_ < 0) return 0;
  AVStream* stream = container_->streams[streamIndex_];
  AVCodecParameters* par = stream->codecpar;
  if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) {
    printdebugstring("ffmpeg-audio: stream without rate or channels");
    return 0;
  }

  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return 0;
  decoder_ = avcodec_alloc_context3(codec);
  if (!decoder_ || avcodec_parameters_to_context(decoder_, par) < 0) return 0;
  // With the packets' time base the decoder keeps frame time stamps right when
  // it trims encoder delay, which seeking relies on.
  decoder_->pkt_timebase = stream->time_base;
  if (avcodec_open2(decoder_, codec, nullptr) < 0) return 0;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) return 0;
  startTime_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  drained_ = 0;
  return 1;
}

void CDecoderFFMpeg::CloseStream() {
  try {
    if (converter_) swr_free(&converter_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
    if (decoder_) avcodec_free_context(&decoder_);
    if (container_) avformat_close_input(&container_);
  } catch (...) {
    // Nothing thrown inside the libraries may escape a close.
  }
  converter_ = nullptr;
  frame_ = nullptr;
  packet_ = nullptr;
  decoder_ = nullptr;
  container_ = nullptr;
  convFormat_ = -1;
  convRate_ = 0;
  convLayoutHash_ = 0;
  streamIndex_ = -1;
  drained_ = 0;
}

int CDecoderFFMpeg::Open(wxString name, TDSPAudioFormat* format, int forWriting) {
  if (open_ || !format) return 0;
  const std::string path = FileSystemBytes(name);
  if (path.empty() || path.size() >= sizeof(path_)) return 0;
  memcpy(path_, path.c_str(), path.size() + 1);
  if (!AcceptsName(path_)) return 0;
  if (!OpenStream(path_)) {
    ReleaseAll();
    return 0;
  }
  AVStream* stream = container_->streams[streamIndex_];
  const int rate = stream->codecpar->sample_rate;
  const int channels = stream->codecpar->ch_layout.nb_channels;

  format_.sampleRate = rate;
  format_.channels = channels;
  format_.bits = 16;
  format_.bitsPerSample = 16;
  format_.reserved = 0;
  // A container that does not know its duration gives 0 frames; callers then
  // rely on the end of the decoded data.
  format_.totalFrames = 0;
  if (container_->duration != AV_NOPTS_VALUE && container_->duration > 0) {
    double seconds = static_cast<double>(container_->duration) / AV_TIME_BASE;
    // The MP3 demuxer counts the encoder delay that the decoder trims (its
    // start time) in the duration.
    if (strcmp(container_->iformat->name, "mp3") == 0 && startTime_ > 0) {
      seconds -= startTime_ * av_q2d(stream->time_base);
    }
    const double frames = seconds * rate + 0.5;
    format_.totalFrames = frames >= INT_MAX ? INT_MAX : (frames < 0 ? 0 : static_cast<int>(frames));
  }

  // The FIFO holds what is left of one decoded frame after a read took what it
  // needed; three seconds at the stream's own rate and channel count cover
  // every decoder's frame size, and a bigger frame makes it grow.
  if (!EnsureFifoCapacity(static_cast<int>(
          std::min<int64_t>(INT_MAX / 2, static_cast<int64_t>(rate) * channels * 2 * 3)))) {
    ReleaseAll();
    return 0;
  }

  *format = format_;
  position_ = 0;
  open_ = 1;
  return 1;
}

// Back to the state right after Open. Decoders that trim encoder delay or need
// the stream's first packets (MP3, AAC) only start cleanly from a fresh open.
int CDecoderFFMpeg::Rewind() {
  const int rate = format_.sampleRate;
  const int channels = format_.channels;
  CloseStream();
  fifo_->clear();
  if (!OpenStream(path_) || container_->streams[streamIndex_]->codecpar->sample_rate != rate ||
      container_->streams[streamIndex_]->codecpar->ch_layout.nb_channels != channels) {
    printdebugstring("ffmpeg-audio: cannot reopen %s", path_);
    CloseStream();
    return 0;
  }
  position_ = 0;
  return 1;
}

int CDecoderFFMpeg::EnsureFifoCapacity(int bytes) {
  if (bytes < kMinFifoBytes) bytes = kMinFifoBytes;
  if (fifo_ && fifoCapacity_ >= bytes) return 1;
  // Only called while the FIFO is empty, so nothing is lost by replacing it.
  delete fifo_;
  fifo_ = new (std::nothrow) CStdMemBuffer(bytes, 0);
  fifoCapacity_ = fifo_ ? bytes : 0;
  return fifo_ != nullptr;
}

void CDecoderFFMpeg::ReleaseAll() {
  CloseStream();
  av_freep(&convBuffer_);
  convBufferBytes_ = 0;
  delete fifo_;
  fifo_ = nullptr;
  fifoCapacity_ = 0;
}

void CDecoderFFMpeg::Close() {
  if (!open_ && !container_) return;
  ReleaseAll();
  open_ = 0;
  position_ = 0;
  format_ = TDSPAudioFormat{};
}

// Converts frame_ into convBuffer_ as interleaved 16-bit samples with the
// stream's channel count; returns the frames converted, or -1.
int CDecoderFFMpeg::ConvertFrame() {
  const int inFrames = frame_->nb_samples;
  if (inFrames <= 0) return 0;
  const uint64_t layoutHash = LayoutHash(frame_->ch_layout);
  if (!converter_ || convFormat_ != frame_->format || convRate_ != frame_->sample_rate ||
      convLayoutHash_ != layoutHash) {
    if (converter_) swr_free(&converter_);
    AVChannelLayout inLayout = {};
    AVChannelLayout outLayout = {};
    if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame_->ch_layout.nb_channels <= 0) {
      av_channel_layout_default(&inLayout, frame_->ch_layout.nb_channels > 0
                                               ? frame_->ch_layout.nb_channels
                                               : format_.channels);
    } else {
      av_channel_layout_copy(&inLayout, &frame_->ch_layout);
    }
    // The output keeps the stream's channel count and order: the same layout as
    // the input whenever the count did not change, so samples pass unmixed.
    if (inLayout.nb_channels == format_.channels) {
      av_channel_layout_copy(&outLayout, &inLayout);
    } else {
      av_channel_layout_default(&outLayout, format_.channels);
    }
    const int rate = frame_->sample_rate > 0 ? frame_->sample_rate : format_.sampleRate;
    int err = swr_alloc_set_opts2(&converter_, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                                  static_cast<AVSampleFormat>(frame_->format), rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (err < 0 || !converter_ || swr_init(converter_) < 0) {
      if (converter_) swr_free(&converter_);
      printdebugstring("ffmpeg-audio: cannot convert sample format %d", frame_->format);
      return -1;
    }
    convFormat_ = frame_->format;
    convRate_ = frame_->sample_rate;
    convLayoutHash_ = layoutHash;
  }

  const int bytesPerFrame = format_.channels * 2;
  // Equal rates: the converter keeps nothing back, so the output has the
  // input's frame count; a little room covers its rounding.
  const int outCapacity = inFrames + 32;
  const int64_t needBytes = static_cast<int64_t>(outCapacity) * bytesPerFrame;
  if (needBytes > INT_MAX) return -1;
  if (needBytes > convBufferBytes_) {
    av_freep(&convBuffer_);
    convBuffer_ = static_cast<uint8_t*>(av_malloc(needBytes));
    convBufferBytes_ = convBuffer_ ? static_cast<int>(needBytes) : 0;
    if (!convBuffer_) return -1;
  }
  uint8_t* out[1] = {convBuffer_};
  const int got = swr_convert(converter_, out, outCapacity,
                              const_cast<const uint8_t**>(frame_->extended_data), inFrames);
  return got < 0 ? -1 : got;
}

int CDecoderFFMpeg::DecodeNextFrame(int64_t* framePos) {
  *framePos = -1;
  if (!container_ || !decoder_) return -1;
  int errors = 0;
  for (;;) {
    int ret = avcodec_receive_frame(decoder_, frame_);
    if (ret == 0) {
      int64_t pts = frame_->best_effort_timestamp;
      if (pts == AV_NOPTS_VALUE) pts = frame_->pts;
      if (pts != AV_NOPTS_VALUE) {
        AVStream* stream = container_->streams[streamIndex_];
        *framePos =
            av_rescale_q(pts - startTime_, stream->time_base, AVRational{1, format_.sampleRate});
      }
      const int frames = ConvertFrame();
      av_frame_unref(frame_);
      if (frames < 0) {
        if (++errors > kMaxConsecutiveErrors) return -1;
        continue;
      }
      return frames;
    }
    if (ret == AVERROR_EOF) return -1;
    if (ret != AVERROR(EAGAIN)) {
      // A decoding error on one packet: go on with the next.
      if (++errors > kMaxConsecutiveErrors) return -1;
    }
    if (drained_) return -1;

    // The decoder wants more input.
    ret = av_read_frame(container_, packet_);
    if (ret < 0) {
      // End of file (or a read error): let the decoder give what it still holds.
      drained_ = 1;
      avcodec_send_packet(decoder_, nullptr);
      continue;
    }
    if (packet_->stream_index != streamIndex_) {
      av_packet_unref(packet_);
      continue;
    }
    ret = avcodec_send_packet(decoder_, packet_);
    av_packet_unref(packet_);
    if (ret < 0 && ret != AVERROR(EAGAIN)) {
      if (++errors > kMaxConsecutiveErrors) return -1;
    }
  }
}

int CDecoderFFMpeg::SkipSamples(int frames, char* temp, int tempSize) {
  if (!open_ || frames <= 0) return 0;
  const int bytesPerFrame = format_.channels * 2;
  int skipped = 0;
  // What the FIFO holds goes first.
  const int inFifo = fifo_->getUsed() / bytesPerFrame;
  const int fromFifo = std::min(inFifo, frames);
  if (fromFifo > 0) {
    fifo_->getBlock(nullptr, fromFifo * bytesPerFrame);
    skipped += fromFifo;
  }
  while (skipped < frames) {
    int64_t pos;
    const int got = DecodeNextFrame(&pos);
    if (got < 0) break;
    const int drop = std::min(got, frames - skipped);
    skipped += drop;
    if (drop < got) {
      const int rest = (got - drop) * bytesPerFrame;
      if (EnsureFifoCapacity(rest)) fifo_->putBlock(convBuffer_ + drop * bytesPerFrame, rest);
    }
  }
  return skipped;
}

void CDecoderFFMpeg::SeekTo(int target) {
  const int bytesPerFrame = format_.channels * 2;
  // Land the preroll (or more) before the target, so the decoder has warmed up
  // (overlap, bit reservoir) when the target arrives; a demuxer that lands later
  // than asked is asked again for an earlier point.
  int seekFrame = (target / kSeekGranule - kSeekPrerollGranules) * kSeekGranule;
  if (seekFrame < 0) seekFrame = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The last attempt starts from the beginning, which always lands in time.
    if (attempt == 3) seekFrame = 0;
    if (seekFrame == 0) {
      if (!Rewind()) {
        position_ = target;
        return;
      }
      SkipSamples(target, nullptr, 0);
      position_ = target;
      return;
    }
    AVStream* stream = container_->streams[streamIndex_];
    const int64_t ts =
        startTime_ + av_rescale_q(seekFrame, AVRational{1, format_.sampleRate}, stream->time_base);
    avcodec_flush_buffers(decoder_);
    const int err = av_seek_frame(container_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder_);
    fifo_->clear();
    drained_ = 0;
    if (err < 0) {
      printdebugstring("ffmpeg-audio: seek to frame %d failed", seekFrame);
      seekFrame = 0;
      continue;
    }

    // Decode up to the target, dropping what lies before it. The first frame
    // with a time stamp says where the demuxer landed.
    int64_t pos = -1;
    for (;;) {
      int64_t framePos;
      const int got = DecodeNextFrame(&framePos);
      if (got < 0) {
        if (pos < 0) break;  // nothing decoded: try from further back
        // The file ends before the target: reads deliver silence from here.
        position_ = target;
        return;
      }
      if (pos < 0) {
        pos = framePos >= 0 ? framePos : seekFrame;
        if (pos > target - kSeekPreroll + kSeekGranule) break;  // landed too late
      }
      if (pos + got <= target) {
        pos += got;
        continue;
      }
      const int drop = pos < target ? static_cast<int>(target - pos) : 0;
      const int rest = (got - drop) * bytesPerFrame;
      if (EnsureFifoCapacity(rest)) fifo_->putBlock(convBuffer_ + drop * bytesPerFrame, rest);
      position_ = target;
      return;
    }
    // Go back by what was missed plus the preroll.
    const int64_t back = (pos < 0 ? 0 : pos - seekFrame) + kSeekPreroll + kSeekGranule;
    seekFrame = static_cast<int>(std::max<int64_t>(0, seekFrame - back));
  }
  position_ = target;
}

int CDecoderFFMpeg::GetSamples(char* buffer, int frames, int startFrame) {
  if (!open_ || !buffer || frames <= 0) return 0;
  if (startFrame != -1 && startFrame != position_) {
    if (startFrame > position_ && startFrame - position_ <= kSeekPreroll) {
      // A short step forward decodes on instead of seeking.
      SkipSamples(startFrame - position_, nullptr, 0);
      position_ = startFrame;
    } else {
      SeekTo(startFrame < 0 ? 0 : startFrame);
    }
  }

  const int bytesPerFrame = format_.channels * 2;
  const int64_t need64 = static_cast<int64_t>(frames) * bytesPerFrame;
  if (need64 > INT_MAX) return 0;
  const int need = static_cast<int>(need64);
  int taken = 0;

  const int inFifo = fifo_->getUsed();
  if (inFifo > 0) {
    const int n = std::min(inFifo, need);
    fifo_->getBlock(buffer, n);
    taken += n;
  }
  while (taken < need) {
    int64_t pos;
    const int got = DecodeNextFrame(&pos);
    if (got < 0) break;
    const int bytes = got * bytesPerFrame;
    const int n = std::min(bytes, need - taken);
    memcpy(buffer + taken, convBuffer_, n);
    taken += n;
    if (n < bytes) {
      // The rest of this frame waits for the next read; the FIFO is empty here.
      if (!EnsureFifoCapacity(bytes - n) || !fifo_->putBlock(convBuffer_ + n, bytes - n)) {
        printdebugstring("ffmpeg-audio: no room for %d decoded bytes", bytes - n);
      }
    }
  }
  // Past the end of the file the read is silence, also for callers that did
  // not clear their buffer.
  if (taken < need) memset(buffer + taken, 0, need - taken);

  position_ += frames;
  return frames;
}
