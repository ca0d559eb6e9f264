#include "codecs/QZCodecs.h"

#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <mutex>
#include <thread>

#include "codecs/QZDecoderAif.h"
#include "common/QZEngineContext.h"
#include "codecs/QZDecoderFFMpeg.h"
#include "codecs/QZDecoderVideo.h"
#include "codecs/QZDecoderWav.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZSyncObjects.h"
#include "common/QZZipUtils.h"
#include "common/QZCommonDsp.h"
#include "common/QZDspResampling.h"

QZCriticalSection ReadSession;

namespace {

constexpr int kUtf8PathSize = 4096;
// Conversion buffers beyond this many floats are refused rather than allocated.
constexpr int64_t kMaxBufferFloats = int64_t{1} << 28;

bool EndsWithNoCase(const wxString& name, const char* ending) {
  return name.Lower().EndsWith(wxString::FromAscii(ending));
}

bool FileExistsW(const wxString& name) { return PathFileExists(name) != 0; }

bool ValidSourceFormat(const TDSPAudioFormat& f) {
  if (f.sampleRate <= 0 || f.channels <= 0) return false;
  switch (f.bitsPerSample) {
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

}  // namespace

CMasterCodec::CMasterCodec(int ownerId) : ownerId(ownerId) {
  sourceFormat = TDSPAudioFormat{};
  wantedFormat = TDSPAudioFormat{};
  // Owners below the sampler's id get the karaoke picture decoder first in the
  // list; the others play a karaoke pair's audio from its ".mp3" (see Open).
  if (ownerId < kCodecOwnerSampler) AddCodec(new CDecoderVideo(ownerId));
  AddCodec(new CDecoderFFMpeg(ownerId));
  AddCodec(new CDecoderWAV(ownerId));
  AddCodec(new CDecoderAIF(ownerId));
}

CMasterCodec::~CMasterCodec() {
  Close();
  for (int i = codecCount - 1; i >= 0; --i) {
    delete codecs[i];
    codecs[i] = nullptr;
  }
  codecCount = 0;
  FreeBuffers();
}

void CMasterCodec::AddCodec(CBaseCodec* codec) {
  if (!codec) return;
  if (codecCount >= kMaxCodecs) {
    delete codec;
    return;
  }
  codecs[codecCount++] = codec;
}

int CMasterCodec::PictureDecoderIndex() const {
  for (int i = 0; i < codecCount; ++i) {
    if (strcmp(codecs[i]->GetCodecName(), "ffmpeg-video") == 0) return i;
  }
  return -1;
}

void CMasterCodec::FreeBuffers() {
  delete[] conversionBuffer1;
  delete[] conversionBuffer2;
  conversionBuffer1 = nullptr;
  conversionBuffer2 = nullptr;
  bufferSize = 0;
  buffer2Size = 0;
}

void CMasterCodec::RemoveExtractedFiles() {
  if (!extractFolder.empty()) {
    // The folder was made for this open alone: everything in it goes.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(extractFolder), ec);
    if (ec) printdebugstring("could not remove %s", extractFolder.c_str());
    extractFolder.clear();
  }
  temporaryPath.Clear();
}

// Unpacks a karaoke archive into a new folder inside the Stripes folder and
// returns the name of the picture file in it ("" when the archive yields none).
wxString CMasterCodec::ExtractKaraokeArchive(const wxString& zipName) {
  const wxString stripes = wxString::FromUTF8(kova::engine::StripesFolder());
  if (stripes.empty()) {
    printdebugstring("no folder to unpack a karaoke archive into");
    return wxString();
  }
  char base[kUtf8PathSize];
  wxStringToUTF8Char(stripes, base, sizeof(base));
  std::string pattern = base;
  if (pattern.empty()) return wxString();
  if (pattern.back() != '/' && pattern.back() != '\\') pattern += '/';
  pattern += "karaoke-XXXXXX";
  if (pattern.size() >= kUtf8PathSize) return wxString();
  char folder[kUtf8PathSize];
  memcpy(folder, pattern.c_str(), pattern.size() + 1);
  if (!mkdtemp(folder)) {
    printdebugstring("cannot make a folder to unpack %s into", pattern.c_str());
    return wxString();
  }
  extractFolder = folder;

  const std::string zipPath = FileSystemBytes(zipName);
  char cdgName[kZipCdgNameSize] = "";
  // A failed extraction leaves a name that no codec takes.
  if (!zipPath.empty()) extractZipCdgFile(zipPath.c_str(), folder, 1, cdgName);

  // The entry was extracted under its name's bytes, UTF-8 or not.
  wxString result = PathFromFileSystemBytes(std::string(folder) + '/' + cdgName);
  temporaryPath = result;
  return result;
}

int CMasterCodec::Open(wxString name, TDSPAudioFormat* wanted, int forWriting, int maxFrames) {
  if (activeCodec >= 0 || !wanted) return 0;
  if (wanted->sampleRate <= 0 || wanted->channels <= 0 || maxFrames <= 0) return 0;

  if (!forWriting && !name.EndsWith("$") && !FileExistsW(name)) return 0;

  // Names of this form are served by a protocol of the deployed FFmpeg.
  if (EndsWithNoCase(name, ".mpe") || EndsWithNoCase(name, ".m3e")) name = "wq:/" + name;

  const bool pictures = PictureDecoderIndex() >= 0;
  if (pictures && EndsWithNoCase(name, "mp3")) {
    // A karaoke pair: the picture decoder plays the ".cdg" with this ".mp3".
    wxString cdg = name.Left(name.length() - 3) + "cdg";
    if (FileExistsW(cdg)) name = cdg;
  }

  if (EndsWithNoCase(name, "zip")) {
    RemoveExtractedFiles();
    name = ExtractKaraokeArchive(name);
    if (!pictures && ownerId < kCodecOwnerSampler && EndsWithNoCase(name, "cdg")) {
      // Without a picture decoder the pair's audio still plays.
      name = name.Left(name.length() - 3) + "mp3";
    }
  }

  sourceFormat = *wanted;
  wantedFormat = *wanted;

  int winner = -1;
  {
    std::lock_guard<QZCriticalSection> lock(ReadSession);
    for (int i = 0; i < codecCount; ++i) {
      TDSPAudioFormat format = *wanted;
      if (!codecs[i]->Open(name, &format, forWriting)) continue;
      if (!forWriting && !ValidSourceFormat(format)) {
        printdebugstring("%s: unusable format (%d Hz, %d channels, %d bits)",
                         codecs[i]->GetCodecName(), format.sampleRate, format.channels,
                         format.bitsPerSample);
        codecs[i]->Close();
        continue;
      }
      sourceFormat = format;
      winner = i;
      break;
    }
    if (winner >= 0 && !forWriting && !AllocateBuffers(maxFrames)) {
      codecs[winner]->Close();
      winner = -1;
    }
  }
  if (winner < 0) {
    printdebugstring("no suitable codec found");
    // Nothing extracted for this open outlives it.
    RemoveExtractedFiles();
    return 0;
  }

  wanted->totalFrames = CalculateDestinationSamples(sourceFormat.sampleRate,
                                                    sourceFormat.totalFrames, wanted->sampleRate);
  wantedFormat.totalFrames = wanted->totalFrames;
  maxFramesPerRead = maxFrames;
  activeCodec = winner;
  announceCodec.store(codecs[winner]);
  return 1;
}

int CMasterCodec::AllocateBuffers(int maxFrames) {
  FreeBuffers();
  // Source frames behind the largest read: a read covers the source range
  // between the rounded positions of its first and its end frame, which can
  // be one frame longer than the rounded length; one spare frame follows.
  const int64_t n = static_cast<int64_t>(CalculateDestinationSamples(
                        wantedFormat.sampleRate, maxFrames, sourceFormat.sampleRate)) +
                    2;
  const int64_t maxChannels = std::max(sourceFormat.channels, wantedFormat.channels);
  const int64_t size1 = (n + 1) * maxChannels;
  // Buffer 2 holds one whole read at the wanted rate: for a low-rate source it
  // is far bigger than twice buffer 1.
  const int64_t size2 =
      std::max<int64_t>(2 * size1, (static_cast<int64_t>(maxFrames) + 1) * wantedFormat.channels);
  if (size1 > kMaxBufferFloats || size2 > kMaxBufferFloats) {
    printdebugstring("codec buffers too large (%lld floats)", static_cast<long long>(size2));
    return 0;
  }
  conversionBuffer1 = new (std::nothrow) float[size1];
  conversionBuffer2 = new (std::nothrow) float[size2];
  if (!conversionBuffer1 || !conversionBuffer2) {
    FreeBuffers();
    return 0;
  }
  memset(conversionBuffer1, 0, size1 * sizeof(float));
  memset(conversionBuffer2, 0, size2 * sizeof(float));
  bufferSize = static_cast<int>(size1);
  buffer2Size = static_cast<int>(size2);
  return 1;
}

int CMasterCodec::GetSamples(float* dst, int frames, int startFrame) {
  if (!dst || frames < kMinFramesPerRead || startFrame < 0 || activeCodec < 0) return 0;
  if (frames > maxFramesPerRead || !conversionBuffer1) {
    printdebugstring("codec read of %d frames beyond the %d given at open", frames,
                     maxFramesPerRead);
    return 0;
  }
  CBaseCodec* codec = codecs[activeCodec];
  const int srcRate = sourceFormat.sampleRate;
  const int dstRate = wantedFormat.sampleRate;
  const int srcCh = sourceFormat.channels;
  const int dstCh = wantedFormat.channels;
  const int bits = sourceFormat.bitsPerSample;

  // The source range of this read. Consecutive reads get adjacent ranges, so a
  // resampled file streams without the decoder ever seeking between reads.
  const int s = CalculateDestinationSamples(dstRate, startFrame, srcRate);
  const int e =
      CalculateDestinationSamples(dstRate, static_cast<double>(startFrame) + frames, srcRate);
  const int maxN = bufferSize / std::max(srcCh, dstCh) - 1;
  int n = std::min(std::max(e - s, 1), maxN);

  std::lock_guard<QZCriticalSection> lock(ReadSession);
  float* buf = conversionBuffer1;
  int got = codec->GetSamples(reinterpret_cast<char*>(buf), n, s);
  if (got < 0) got = 0;
  if (got > n) got = n;

  const int samples = srcCh * n;
  const int real = srcCh * got;
  if (codec->GetNeedEndianConversion())
    ReverseEndianInplace(reinterpret_cast<char*>(buf), real, bits);

  // Raw samples to floats in place, last first, so nothing unread is overwritten.
  switch (bits) {
    case 8: {
      const unsigned char* raw = reinterpret_cast<const unsigned char*>(buf);
      for (int i = real - 1; i >= 0; --i) buf[i] = (static_cast<int>(raw[i]) - 128) * 0.0078125f;
      break;
    }
    case 16: {
      const int16_t* raw = reinterpret_cast<const int16_t*>(buf);
      for (int i = real - 1; i >= 0; --i) buf[i] = raw[i] * 0.000030518f;
      break;
    }
    case 24: {
      const myInt24* raw = reinterpret_cast<const myInt24*>(buf);
      for (int i = real - 1; i >= 0; --i) buf[i] = Int24ToFloat(raw[i]);
      break;
    }
    default:  // 32: already floats
      break;
  }
  // What the codec did not deliver is silence (a zero byte is not silence in
  // 8-bit samples).
  for (int i = real; i < samples; ++i) buf[i] = 0.0f;

  // Channels, in place.
  if (dstCh < srcCh) {
    for (int f = 0; f < n; ++f) {
      for (int c = 0; c < dstCh; ++c) buf[f * dstCh + c] = buf[f * srcCh + c];
    }
  } else if (dstCh > srcCh) {
    for (int f = n - 1; f >= 0; --f) {
      for (int c = dstCh - 1; c >= 0; --c) {
        buf[f * dstCh + c] = buf[f * srcCh + std::min(c, srcCh - 1)];
      }
    }
  }

  if (srcRate != dstRate) {
    // The spare frame behind the block repeats its last frame: interpolating
    // towards silence would put a dip at every block end.
    memcpy(buf + n * dstCh, buf + (n - 1) * dstCh, sizeof(float) * dstCh);
    ResampleFloatSamples(buf, n, dst, frames, dstCh);
  } else {
    memcpy(dst, buf, sizeof(float) * frames * dstCh);
  }

  if (got == 0) return 0;
  if (got >= n) return frames;
  return std::min(frames, CalculateDestinationSamples(srcRate, got, dstRate));
}

int CMasterCodec::GetSamplesShort(short* dst, int frames, int startFrame) {
  if (!dst || frames < kMinFramesPerRead || startFrame < 0 || activeCodec < 0) return 0;
  CBaseCodec* codec = codecs[activeCodec];
  const int dstCh = wantedFormat.channels;

  if (sourceFormat.sampleRate == wantedFormat.sampleRate && sourceFormat.bitsPerSample == 16 &&
      sourceFormat.channels == dstCh) {
    // Already in the wanted form: straight from the codec, without the lock.
    int got = codec->GetSamples(reinterpret_cast<char*>(dst), frames, startFrame);
    if (got < 0) got = 0;
    if (got > frames) got = frames;
    if (codec->GetNeedEndianConversion()) {
      ReverseEndianInplace(reinterpret_cast<char*>(dst), got * dstCh, 16);
    }
    // What the file did not deliver is silence, not what the buffer held before.
    if (got < frames) memset(dst + got * dstCh, 0, sizeof(short) * (frames - got) * dstCh);
    return got;
  }

  if (frames > maxFramesPerRead) return 0;
  const int got = GetSamples(conversionBuffer2, frames, startFrame);
  const int count = frames * dstCh;
  for (int i = 0; i < count; ++i) {
    const long v = lrintf(conversionBuffer2[i] * 32767.0f);
    dst[i] = static_cast<short>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
  }
  return got;
}

void CMasterCodec::Close() {
  // An announcement on the audio thread that still sees the codec ends before it closes.
  announceCodec.store(nullptr);
  while (announcing.load() != 0) std::this_thread::yield();
  if (activeCodec >= 0) {
    std::lock_guard<QZCriticalSection> lock(ReadSession);
    codecs[activeCodec]->Close();
    activeCodec = -1;
    FreeBuffers();
  }
  RemoveExtractedFiles();
}

void CMasterCodec::AnnounceSeekToSample(int frame, int flag) {
  // Sequentially consistent with Close: either Close sees this call in flight and waits,
  // or this call sees the codec already withdrawn.
  announcing.fetch_add(1);
  if (CBaseCodec* codec = announceCodec.load()) codec->AnnounceSeekToSample(frame, flag);
  announcing.fetch_sub(1);
}
