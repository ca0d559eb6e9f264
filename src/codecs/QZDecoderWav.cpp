#include "codecs/QZDecoderWav.h"

#include <sys/types.h>

#include <cstring>
#include <limits>

#include "common/QZByteOrder.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"

namespace {

constexpr int kHeaderSize = 44;
// Limits a header must keep before its numbers are trusted: the front end
// sizes its conversion buffers from the rate and the channel count.
constexpr int kMaxChannels = 32;
constexpr uint32_t kMaxRate = 384000;
// The 32-bit RIFF size field must still hold the data size plus the header.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - (kHeaderSize - 8);

bool NameTakes(const wxString& name) {
  return name.Lower().EndsWith("wav");
}

int64_t FileSize(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const int64_t size = ftello(f);
  return size;
}

}  // namespace

CDecoderWAV::CDecoderWAV(int ownerId) : CPcmFileCodec(ownerId, "wav", kMaxDataBytes, false) {}

CDecoderWAV::~CDecoderWAV() {
  Close();
}

int CDecoderWAV::Open(wxString name, TDSPAudioFormat* fmt, int forWriting) {
  if (isOpen || !fmt || !NameTakes(name)) return 0;
  return forWriting ? OpenForWriting(name, fmt) : OpenForReading(name, fmt);
}

int CDecoderWAV::OpenForReading(const wxString& name, TDSPAudioFormat* fmt) {
  FILE* f = OpenFileFromWxUnicode(name, "rb");
  if (!f) return 0;

  // Every refusal below closes the file and leaves the codec as it was.
  auto refuse = [&](const char* why) {
    printdebugstring("wav: %s", why);
    fclose(f);
    return 0;
  };

  const int64_t fileSize = FileSize(f);
  unsigned char h[36];
  if (fileSize < 36 || fseeko(f, 0, SEEK_SET) != 0 || fread(h, 1, 36, f) != 36)
    return refuse("file too short");
  if (memcmp(h, "RIFF", 4) != 0 || memcmp(h + 8, "WAVE", 4) != 0 ||
      memcmp(h + 12, "fmt ", 4) != 0 || ReadLittleEndian32(h + 16) != 16)
    return refuse("not a plain RIFF WAVE file");
  const int tag = ReadLittleEndian16(h + 20);
  const int channels = ReadLittleEndian16(h + 22);
  const uint32_t rate = ReadLittleEndian32(h + 24);
  const int bits = ReadLittleEndian16(h + 34);
  if (tag != 1 && tag != 3) return refuse("unsupported format tag");
  // A header that would be divided by, or size a buffer, must make sense first.
  const bool bitsOk = tag == 3 ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxRate || !bitsOk)
    return refuse("unsupported channels, rate or sample size");

  // Walk the chunks up to "data"; the others are skipped with the RIFF pad byte.
  int64_t pos = 36;
  uint32_t dataSize = 0;
  for (;;) {
    unsigned char c[8];
    if (pos + 8 > fileSize || fseeko(f, pos, SEEK_SET) != 0 || fread(c, 1, 8, f) != 8)
      return refuse("no data chunk");
    const uint32_t size = ReadLittleEndian32(c + 4);
    if (memcmp(c, "data", 4) == 0) {
      dataSize = size;
      pos += 8;
      break;
    }
    pos += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  if (pos + static_cast<int64_t>(dataSize) > fileSize)
    return refuse("data chunk runs past the end of the file");

  const int bpf = (bits + 7) / 8 * channels;
  const int64_t total = dataSize / bpf;
  if (total > std::numeric_limits<int32_t>::max()) return refuse("data chunk too long");
  if (fseeko(f, pos, SEEK_SET) != 0) return refuse("cannot seek to the data");

  format.sampleRate = static_cast<int32_t>(rate);
  format.channels = channels;
  format.bits = bits;
  format.bitsPerSample = bits;
  format.reserved = 0;
  format.totalFrames = static_cast<int32_t>(total);
  *fmt = format;

  StartReading(f, pos, bpf, tag == 1 && bits == 32);
  return 1;
}

int CDecoderWAV::OpenForWriting(const wxString& name, TDSPAudioFormat* fmt) {
  const int bits = fmt->bitsPerSample;
  if (fmt->channels < 1 || fmt->channels > kMaxChannels || fmt->sampleRate < 1 ||
      static_cast<uint32_t>(fmt->sampleRate) > kMaxRate ||
      (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    printdebugstring("wav: can not write %d Hz, %d channels, %d bits", fmt->sampleRate,
                     fmt->channels, bits);
    return 0;
  }
  FILE* f = OpenFileFromWxUnicode(name, "wb");
  if (!f) return 0;

  const uint32_t bytesPerSample = static_cast<uint32_t>((bits + 7) / 8);
  const uint32_t blockAlign = bytesPerSample * static_cast<uint32_t>(fmt->channels);
  unsigned char h[kHeaderSize];
  memcpy(h, "RIFF", 4);
  // The sizes of a file without sound yet: it opens as it is until the first are counted.
  WriteLittleEndian32(kHeaderSize - 8, h + 4);
  memcpy(h + 8, "WAVEfmt ", 8);
  WriteLittleEndian32(16, h + 16);
  WriteLittleEndian16(bits == 32 ? 3 : 1, h + 20);
  WriteLittleEndian16(static_cast<uint32_t>(fmt->channels), h + 22);
  WriteLittleEndian32(static_cast<uint32_t>(fmt->sampleRate), h + 24);
  WriteLittleEndian32(static_cast<uint32_t>(fmt->sampleRate) * blockAlign, h + 28);
  WriteLittleEndian16(blockAlign, h + 32);
  WriteLittleEndian16(static_cast<uint32_t>(bits), h + 34);
  memcpy(h + 36, "data", 4);
  WriteLittleEndian32(0, h + 40);
  if (fwrite(h, 1, kHeaderSize, f) != kHeaderSize) {
    printdebugstring("wav: header not written");
    fclose(f);
    RemoveFileFromWxUnicode(name);
    return 0;
  }

  // In the file at once, so a recording cut off before its first second of sound opens; a disk
  // that takes nothing more refuses the first block, which reports it.
  fflush(f);
  format = *fmt;
  StartWriting(f, kHeaderSize, static_cast<int>(blockAlign));
  return 1;
}

float CDecoderWAV::GetSeconds() {
  if (!isOpen) return 0;
  if (writing) return static_cast<float>(frameCount) / format.sampleRate;
  return static_cast<float>(format.totalFrames) / format.sampleRate;
}

bool CDecoderWAV::CompleteHeader(FILE* file, uint32_t dataBytes, uint32_t) {
  return WriteU32At(file, 4, dataBytes + (kHeaderSize - 8)) && WriteU32At(file, 40, dataBytes);
}

void CDecoderWAV::Close() {
  CloseFile();
}
