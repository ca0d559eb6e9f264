#include "codecs/QZDecoderAif.h"

#include <sys/types.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZCommonDsp.h"

namespace {

constexpr int kHeaderSize = 54;
constexpr int kMaxChunks = 100;
constexpr int kMaxChannels = 32;
constexpr int kMinReadRate = 11025;
constexpr int kMaxReadRate = 96000;
constexpr int kMaxWriteRate = 384000;
// The FORM size field must still hold the sound data plus the rest of the header.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - (kHeaderSize - 8);

uint16_t Get16(const unsigned char* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Get32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

bool NameTakes(const wxString& name) {
  const wxString lower = name.Lower();
  return lower.EndsWith("aif") || lower.EndsWith("aiff");
}

bool WriteU32At(FILE* f, int64_t offset, uint32_t value) {
  unsigned char b[4];
  Put32(b, value);
  return fseeko(f, offset, SEEK_SET) == 0 && fwrite(b, 1, 4, f) == 4;
}

}  // namespace

CDecoderAIF::CDecoderAIF(int ownerId) : CBaseCodec(ownerId) {}

CDecoderAIF::~CDecoderAIF() {
  Close();
}

int CDecoderAIF::Open(wxString name, TDSPAudioFormat* fmt, int forWriting) {
  if (isOpen || !fmt || !NameTakes(name)) return 0;
  return forWriting ? OpenForWriting(name, fmt) : OpenForReading(name, fmt);
}

int CDecoderAIF::OpenForReading(const wxString& name, TDSPAudioFormat* fmt) {
  FILE* f = OpenFileFromWxUnicode(name, "rb");
  if (!f) return 0;

  auto refuse = [&](const char* why) {
    printdebugstring("aiff: %s", why);
    fclose(f);
    return 0;
  };

  int64_t fileSize = -1;
  if (fseeko(f, 0, SEEK_END) == 0) fileSize = ftello(f);
  unsigned char h[12];
  if (fileSize < 12 || fseeko(f, 0, SEEK_SET) != 0 || fread(h, 1, 12, f) != 12)
    return refuse("file too short");
  // Only plain AIFF: compressed AIFC files are someone else's.
  if (memcmp(h, "FORM", 4) != 0 || memcmp(h + 8, "AIFF", 4) != 0) return refuse("not an AIFF file");

  int channels = 0, sampleSize = 0;
  double commRateValue = 0;
  int64_t pos = 12;
  int64_t soundOffset = -1;
  uint32_t soundBytes = 0;
  for (int chunk = 0; chunk < kMaxChunks && soundOffset < 0; ++chunk) {
    unsigned char c[8];
    if (pos + 8 > fileSize || fseeko(f, pos, SEEK_SET) != 0 || fread(c, 1, 8, f) != 8) break;
    const uint32_t size = Get32(c + 4);
    if (memcmp(c, "COMM", 4) == 0) {
      if (size != 18) return refuse("COMM chunk is not 18 bytes");
      unsigned char m[18];
      if (fread(m, 1, 18, f) != 18) return refuse("COMM chunk cut short");
      channels = Get16(m);
      sampleSize = Get16(m + 6);
      commRateValue = ieee_80_to_double(m + 8);
    } else if (memcmp(c, "SSND", 4) == 0) {
      unsigned char s[8];
      if (size < 8 || fread(s, 1, 8, f) != 8) return refuse("SSND chunk cut short");
      const uint32_t skip = Get32(s);
      // The sound data follows the offset and block-size fields, after `skip`
      // bytes of alignment, and ends with the chunk.
      if (skip > size - 8) return refuse("SSND offset past the chunk");
      soundOffset = pos + 16 + skip;
      soundBytes = size - 8 - skip;
      if (pos + 8 + static_cast<int64_t>(size) > fileSize)
        return refuse("SSND chunk runs past the end of the file");
      break;
    }
    pos += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  parseOffset = pos;
  if (soundOffset < 0) return refuse("no SSND chunk");

  // Checked before any of these numbers is converted, divided by or used as a size.
  if (channels < 1 || channels > kMaxChannels) return refuse("unsupported channel count");
  if (sampleSize != 16 && sampleSize != 24 && sampleSize != 32)
    return refuse("unsupported sample size");
  if (!(commRateValue >= kMinReadRate && commRateValue < kMaxReadRate + 1))
    return refuse("unsupported sample rate");

  const int bpf = (sampleSize + 7) / 8 * channels;
  const int64_t total = soundBytes / bpf;
  if (total > std::numeric_limits<int32_t>::max()) return refuse("sound data too long");
  if (fseeko(f, soundOffset, SEEK_SET) != 0) return refuse("cannot seek to the data");

  commRate = static_cast<int>(commRateValue);
  format.sampleRate = commRate;
  format.channels = channels;
  format.bits = sampleSize;
  format.bitsPerSample = sampleSize;
  format.reserved = 0;
  format.totalFrames = static_cast<int32_t>(total);
  *fmt = format;

  readFile = f;
  rate = commRate;
  dataOffset = soundOffset;
  bytesPerFrame = bpf;
  frameCount = 0;
  nextFrame = 0;
  writing = 0;
  isOpen = 1;
  return 1;
}

int CDecoderAIF::OpenForWriting(const wxString& name, TDSPAudioFormat* fmt) {
  const int bits = fmt->bitsPerSample;
  if (fmt->channels < 1 || fmt->channels > kMaxChannels || fmt->sampleRate < 1 ||
      fmt->sampleRate > kMaxWriteRate || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    printdebugstring("aiff: can not write %d Hz, %d channels, %d bits", fmt->sampleRate,
                     fmt->channels, bits);
    return 0;
  }
  FILE* f = OpenFileFromWxUnicode(name, "wb");
  if (!f) return 0;

  unsigned char h[kHeaderSize];
  memcpy(h, "FORM", 4);
  Put32(h + 4, kHeaderSize - 8);  // placeholder until Close
  memcpy(h + 8, "AIFFCOMM", 8);
  Put32(h + 16, 18);
  Put16(h + 20, static_cast<uint32_t>(fmt->channels));
  Put32(h + 22, static_cast<uint32_t>(fmt->totalFrames > 0 ? fmt->totalFrames : 0));
  Put16(h + 26, static_cast<uint32_t>(bits));
  double_to_ieee_80(fmt->sampleRate, h + 28);
  memcpy(h + 38, "SSND", 4);
  Put32(h + 42, 0);
  Put32(h + 46, 0);
  Put32(h + 50, 0);
  if (fwrite(h, 1, kHeaderSize, f) != kHeaderSize) {
    printdebugstring("aiff: header not written");
    fclose(f);
    RemoveFileFromWxUnicode(name);
    return 0;
  }

  format = *fmt;
  writeFile = f;
  rate = fmt->sampleRate;
  dataOffset = kHeaderSize;
  bytesPerFrame = (bits + 7) / 8 * fmt->channels;
  framesWritten = 0;
  formSize = 0;
  frameCount = 0;
  writing = 1;
  isOpen = 1;
  return 1;
}

int CDecoderAIF::SeekToFrame(int64_t frame) {
  if (fseeko(readFile, dataOffset + frame * bytesPerFrame, SEEK_SET) != 0) return 0;
  nextFrame = frame;
  return 1;
}

int CDecoderAIF::GetSamples(char* buffer, int frames, int startFrame) {
  if (!isOpen || writing || !buffer || frames <= 0 || startFrame < -1) return 0;
  if (startFrame != -1 && startFrame != nextFrame && !SeekToFrame(startFrame)) return 0;
  const int64_t left = format.totalFrames - nextFrame;
  if (left <= 0) return 0;
  const size_t want = static_cast<size_t>(frames < left ? frames : left);
  const size_t bytes = fread(buffer, 1, want * bytesPerFrame, readFile);
  const int got = static_cast<int>(bytes / bytesPerFrame);
  nextFrame += got;
  if (bytes % bytesPerFrame) SeekToFrame(nextFrame);
  if (format.bitsPerSample == 32) {
    // AIFF has no float samples: 32-bit integers become floats, kept big-endian.
    for (size_t i = 0; i < static_cast<size_t>(got) * format.channels; ++i) {
      unsigned char* p = reinterpret_cast<unsigned char*>(buffer) + i * 4;
      const int32_t v = static_cast<int32_t>(Get32(p));
      const float x = static_cast<float>(v * (1.0 / 2147483648.0));
      uint32_t u;
      memcpy(&u, &x, 4);
      Put32(p, u);
    }
  }
  frameCount += got;
  return got;
}

int CDecoderAIF::PutSamples(char* buffer, int frames) {
  if (!isOpen || !writing || !buffer || frames <= 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(frames) * bytesPerFrame;
  const uint64_t already = static_cast<uint64_t>(framesWritten) * bytesPerFrame;
  if (bytes > kMaxDataBytes - already) {
    printdebugstring("aiff: file size limit reached");
    return 0;
  }
  const size_t written = fwrite(buffer, 1, bytes, writeFile);
  const uint32_t whole = static_cast<uint32_t>(written / bytesPerFrame);
  if (written != bytes) {
    clearerr(writeFile);
    fseeko(writeFile,
           dataOffset + static_cast<int64_t>(already) + static_cast<int64_t>(whole) * bytesPerFrame,
           SEEK_SET);
  }
  framesWritten += whole;
  frameCount += whole;
  return static_cast<int>(whole);
}

float CDecoderAIF::GetSeconds() {
  if (!isOpen || rate <= 0) return 0;
  return static_cast<float>(frameCount) / rate;
}

void CDecoderAIF::Close() {
  if (readFile) {
    fclose(readFile);
    readFile = nullptr;
  }
  if (writeFile) {
    const uint32_t bytes = framesWritten * static_cast<uint32_t>(bytesPerFrame);
    formSize = bytes + (kHeaderSize - 8);
    const bool ok = WriteU32At(writeFile, 4, formSize) &&
                    WriteU32At(writeFile, 22, framesWritten) &&
                    WriteU32At(writeFile, 42, bytes + 8);
    if (fclose(writeFile) != 0 || !ok) printdebugstring("aiff: header not completed at close");
    writeFile = nullptr;
  }
  bytesPerFrame = 1;
  frameCount = 0;
  rate = 0;
  parseOffset = 0;
  commRate = 0;
  dataOffset = 0;
  framesWritten = 0;
  formSize = 0;
  nextFrame = 0;
  writing = 0;
  isOpen = 0;
}
