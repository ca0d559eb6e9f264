#include "codecs/QZDecoderAif.h"

#include <sys/types.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/QZByteOrder.h"
#include "common/QZCommonDsp.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"

namespace {

constexpr int kHeaderSize = 54;
constexpr int kMaxChunks = 100;
constexpr int kMaxChannels = 32;
constexpr int kMinReadRate = 11025;
constexpr int kMaxReadRate = 96000;
constexpr int kMaxWriteRate = 384000;
// The FORM size field must still hold the sound data plus the rest of the header.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - (kHeaderSize - 8);

bool NameTakes(const wxString& name) {
  const wxString lower = name.Lower();
  return lower.EndsWith("aif") || lower.EndsWith("aiff");
}

}  // namespace

CDecoderAIF::CDecoderAIF(int ownerId) : CPcmFileCodec(ownerId, "aiff", kMaxDataBytes, true) {}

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
    const uint32_t size = ReadBigEndian32(c + 4);
    if (memcmp(c, "COMM", 4) == 0) {
      if (size != 18) return refuse("COMM chunk is not 18 bytes");
      unsigned char m[18];
      if (fread(m, 1, 18, f) != 18) return refuse("COMM chunk cut short");
      channels = ReadBigEndian16(m);
      sampleSize = ReadBigEndian16(m + 6);
      commRateValue = ieee_80_to_double(m + 8);
    } else if (memcmp(c, "SSND", 4) == 0) {
      unsigned char s[8];
      if (size < 8 || fread(s, 1, 8, f) != 8) return refuse("SSND chunk cut short");
      const uint32_t skip = ReadBigEndian32(s);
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

  format.sampleRate = static_cast<int>(commRateValue);
  format.channels = channels;
  format.bits = sampleSize;
  format.bitsPerSample = sampleSize;
  format.reserved = 0;
  format.totalFrames = static_cast<int32_t>(total);
  *fmt = format;

  // AIFF has no float samples: 32-bit integers become floats, kept big-endian.
  StartReading(f, soundOffset, bpf, sampleSize == 32);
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
  // The sizes of a file without sound yet: it opens as it is until the first are counted.
  WriteBigEndian32(kHeaderSize - 8, h + 4);
  memcpy(h + 8, "AIFFCOMM", 8);
  WriteBigEndian32(18, h + 16);
  WriteBigEndian16(static_cast<uint32_t>(fmt->channels), h + 20);
  WriteBigEndian32(static_cast<uint32_t>(fmt->totalFrames > 0 ? fmt->totalFrames : 0), h + 22);
  WriteBigEndian16(static_cast<uint32_t>(bits), h + 26);
  double_to_ieee_80(fmt->sampleRate, h + 28);
  memcpy(h + 38, "SSND", 4);
  WriteBigEndian32(8, h + 42);  // the offset and block size fields
  WriteBigEndian32(0, h + 46);
  WriteBigEndian32(0, h + 50);
  if (fwrite(h, 1, kHeaderSize, f) != kHeaderSize) {
    printdebugstring("aiff: header not written");
    fclose(f);
    RemoveFileFromWxUnicode(name);
    return 0;
  }

  // In the file at once, so a recording cut off before its first second of sound opens; a disk
  // that takes nothing more refuses the first block, which reports it.
  fflush(f);
  format = *fmt;
  StartWriting(f, kHeaderSize, (bits + 7) / 8 * fmt->channels);
  return 1;
}

float CDecoderAIF::GetSeconds() {
  if (!isOpen || format.sampleRate <= 0) return 0;
  return static_cast<float>(frameCount) / format.sampleRate;
}

bool CDecoderAIF::CompleteHeader(FILE* file, uint32_t dataBytes, uint32_t frames) {
  return WriteU32At(file, 4, dataBytes + (kHeaderSize - 8)) && WriteU32At(file, 22, frames) &&
         WriteU32At(file, 42, dataBytes + 8);
}

void CDecoderAIF::Close() {
  CloseFile();
}
