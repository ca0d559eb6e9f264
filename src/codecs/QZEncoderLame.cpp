/*
 * Turns interleaved 16-bit frames into an MP3 file through a LAME library loaded at run time. The
 * constructor loads the first usable library and creates an encoder context; without one, Open
 * refuses. Between Open and Close, PutSamples collects bytes in a queue and passes whole blocks to
 * EncodeFrames, which writes the encoder's output to the file. Close encodes the remainder,
 * flushes LAME and rewrites the info frame at the start. Settings for bitrate and VBR are read by
 * Open, so they must be made before it.
 */
#include "codecs/QZEncoderLame.h"

#include <dlfcn.h>
#include <sys/types.h>

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZStdBuffer.h"

namespace {

// LAME's own numbers for the settings used here.
constexpr int kVbrOff = 0;
constexpr int kVbrDefault = 4;
constexpr int kModeStereo = 0;
constexpr int kModeMono = 3;

// The list is a function-local static, built on first use, so an encoder constructed during static
// initialisation still finds it filled.
std::vector<std::string>& LibraryPlaces() {
  static std::vector<std::string> places = CEncoderLame::DefaultLibraryPlaces();
  return places;
}

}  // namespace

std::vector<std::string> CEncoderLame::DefaultLibraryPlaces() {
  // A library installed by hand first, then the system's search (Debian's
  // libmp3lame0 installs libmp3lame.so.0; the bare name needs the -dev package).
  return {"/usr/local/lib/libmp3lame.so.0", "/usr/local/lib/libmp3lame.so", "libmp3lame.so.0",
          "libmp3lame.so"};
}

void CEncoderLame::SetLibraryPlacesForTesting(const std::vector<std::string>& places) {
  LibraryPlaces() = places;
}

void CEncoderLame::ResetLibraryPlaces() {
  LibraryPlaces() = DefaultLibraryPlaces();
}

// Stops at the first place that loads. When none does, loaded stays 0 and the object remains
// usable, but Open returns 0.
CEncoderLame::CEncoderLame(int ownerId) : CBaseCodec(ownerId) {
  fifo = new CStdMemBuffer(kFifoBytes, 1);
  bitrate = 128;
  vbr = 0;
  for (const std::string& place : LibraryPlaces()) {
    if (LoadLibrary(place.c_str())) break;
  }
}

// Close comes first because it still drains the queue and calls into the library; only then can
// both go.
CEncoderLame::~CEncoderLame() {
  Close();
  delete fifo;
  fifo = nullptr;
  UnloadLibrary();
}

// Tries one place. On failure nothing stays loaded, so the constructor can go on to the next place
// with a clean slate.
bool CEncoderLame::LoadLibrary(const char* place) {
  void* handle = dlopen(place, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    printdebugstring("lame: can not load library");
    return false;
  }
  // Stored before the symbol lookups so that UnloadLibrary can release the handle when one of them
  // fails.
  library = handle;

  bool complete = true;
  // Casts each address to the type of the member it fills. A missing required symbol rejects the
  // whole library, while a missing optional one just leaves its pointer null, to be tested before
  // use.
  auto find = [&](auto& fn, const char* symbol, bool required) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, symbol));
    if (!fn && required) complete = false;
  };
  find(lame_init, "lame_init", true);
  find(get_lame_version, "get_lame_version", true);
  find(lame_init_params, "lame_init_params", true);
  find(lame_encode_buffer, "lame_encode_buffer", true);
  find(lame_encode_buffer_interleaved, "lame_encode_buffer_interleaved", true);
  find(lame_encode_flush, "lame_encode_flush", true);
  find(lame_close, "lame_close", true);
  find(lame_set_in_samplerate, "lame_set_in_samplerate", true);
  find(lame_set_out_samplerate, "lame_set_out_samplerate", true);
  find(lame_set_num_channels, "lame_set_num_channels", true);
  find(lame_set_quality, "lame_set_quality", true);
  find(lame_set_brate, "lame_set_brate", true);
  find(lame_set_VBR, "lame_set_VBR", true);
  find(lame_set_VBR_q, "lame_set_VBR_q", true);
  find(lame_set_VBR_min_bitrate_kbps, "lame_set_VBR_min_bitrate_kbps", false);
  find(lame_set_mode, "lame_set_mode", true);
  find(lame_set_preset, "lame_set_preset", true);
  find(lame_set_error_protection, "lame_set_error_protection", true);
  find(lame_set_disable_reservoir, "lame_set_disable_reservoir", true);
  find(lame_set_padding_type, "lame_set_padding_type", true);
  find(lame_set_bWriteVbrTag, "lame_set_bWriteVbrTag", true);
  find(lame_get_lametag_frame, "lame_get_lametag_frame", false);
  find(lame_mp3_tags_fid, "lame_mp3_tags_fid", false);
  if (!complete) {
    UnloadLibrary();
    printdebugstring("lame: library does not contain standard symbols");
    return false;
  }

  context = lame_init();
  if (!context) {
    UnloadLibrary();
    printdebugstring("lame: error on init");
    return false;
  }
  contextUsed = false;
  loaded = 1;
  return true;
}

void CEncoderLame::UnloadLibrary() {
  // The context must be closed before dlclose, since lame_close is code inside the library.
  // Clearing the pointers afterwards keeps addresses of unmapped code from being called.
  if (context && lame_close) lame_close(context);
  context = nullptr;
  if (library) dlclose(library);
  library = nullptr;
  loaded = 0;
  lame_init = nullptr;
  get_lame_version = nullptr;
  lame_init_params = nullptr;
  lame_encode_buffer = nullptr;
  lame_encode_buffer_interleaved = nullptr;
  lame_encode_flush = nullptr;
  lame_close = nullptr;
  lame_set_in_samplerate = nullptr;
  lame_set_out_samplerate = nullptr;
  lame_set_num_channels = nullptr;
  lame_set_quality = nullptr;
  lame_set_brate = nullptr;
  lame_set_VBR = nullptr;
  lame_set_VBR_q = nullptr;
  lame_set_VBR_min_bitrate_kbps = nullptr;
  lame_set_mode = nullptr;
  lame_set_preset = nullptr;
  lame_set_error_protection = nullptr;
  lame_set_disable_reservoir = nullptr;
  lame_set_padding_type = nullptr;
  lame_set_bWriteVbrTag = nullptr;
  lame_get_lametag_frame = nullptr;
  lame_mp3_tags_fid = nullptr;
}

int CEncoderLame::IsOk() {
  return loaded;
}

// Takes effect at the next Open, which copies the value into bitrateSetting; a running recording
// keeps its rate.
void CEncoderLame::SetBitrate(int kbps) {
  bitrate = kbps;
}

void CEncoderLame::SetIsVBR(int isVbr) {
  vbr = isVbr ? 1 : 0;
}

// Refuses before touching the file system where it can. Failures after the file has been created
// close and remove it, so no empty MP3 is left behind, and isOpen stays 0.
int CEncoderLame::Open(wxString name, TDSPAudioFormat* fmt, int forWriting) {
  if (!loaded) {
    printdebugstring("lame: library not opened/found");
    return 0;
  }
  if (isOpen || !fmt || !forWriting) {
    printdebugstring("lame: already opened");
    return 0;
  }
  // The queue and the encoder take interleaved 16-bit frames of one or two
  // channels; anything else would be read as the wrong number of bytes.
  if (fmt->bitsPerSample != 16 || fmt->channels < 1 || fmt->channels > 2 || fmt->sampleRate < 1) {
    printdebugstring("lame: can not encode %d Hz, %d channels, %d bits", fmt->sampleRate,
                     fmt->channels, fmt->bitsPerSample);
    return 0;
  }
  if (contextUsed) {
    lame_close(context);
    context = lame_init();
    contextUsed = false;
    if (!context) {
      printdebugstring("lame: error on init");
      // The old context is already closed and no new one exists, so the encoder reports itself as
      // not loaded from here on, and later calls to Open stop at the first check.
      loaded = 0;
      return 0;
    }
  }

  wxStringToUTF8Char(name, outputPath, sizeof(outputPath));
  outFile = OpenFileFromWxUnicode(name, "wb");
  if (!outFile) {
    printdebugstring("lame: output file '%s' not opened", outputPath);
    return 0;
  }

  format = *fmt;
  // Drops bytes left from an earlier recording, which would otherwise open the new one.
  fifo->clear();
  printdebugstring("lame encoding at %d Hz, %d channels, %d kbps bitrate, vbr=%d",
                   format.sampleRate, format.channels, bitrate, vbr);

  // Set before the parameters are applied, so that a context whose setup fails is also replaced at
  // the next Open.
  contextUsed = true;
  modeSetting = format.channels == 1 ? kModeMono : kModeStereo;
  bitrateSetting = bitrate;
  lame_set_error_protection(context, 0);
  lame_set_num_channels(context, format.channels);
  lame_set_in_samplerate(context, format.sampleRate);
  // Giving the output rate explicitly keeps LAME from choosing a lower one to suit the bitrate.
  lame_set_out_samplerate(context, format.sampleRate);
  lame_set_disable_reservoir(context, 1);
  lame_set_padding_type(context, 0);
  // Makes LAME put a placeholder frame at the start of the stream, which Close overwrites with the
  // final counts.
  lame_set_bWriteVbrTag(context, 1);
  // With VBR on, the quality level steers the encoder and the configured bitrate is not passed on.
  if (vbr) {
    lame_set_VBR(context, kVbrDefault);
    lame_set_VBR_q(context, vbrQuality);
  } else {
    lame_set_VBR(context, kVbrOff);
    lame_set_brate(context, bitrateSetting);
  }
  lame_set_mode(context, modeSetting);
  if (lame_init_params(context) < 0) {
    printdebugstring("lame: can not set up the encoder");
    fclose(outFile);
    outFile = nullptr;
    RemoveFileFromWxUnicode(name);
    return 0;
  }

  infoFrameLength = 0;
  // A block is 44100 frames whatever the sample rate: 88200 bytes in mono, 176400 in stereo. At
  // 48000 Hz that is about 0.92 seconds of sound.
  pcmBlockBytes = 2 * format.channels * kBlockFrames;
  mp3Buffer = new (std::nothrow) unsigned char[kMp3BufferSize];
  pcmBlock = new (std::nothrow) short[pcmBlockBytes / 2];
  if (!mp3Buffer || !pcmBlock) {
    printdebugstring("lame: out of memory");
    fclose(outFile);
    outFile = nullptr;
    delete[] mp3Buffer;
    delete[] pcmBlock;
    mp3Buffer = nullptr;
    pcmBlock = nullptr;
    RemoveFileFromWxUnicode(name);
    return 0;
  }
  framesEncoded = 0;
  // Set last, once the file, the encoder and both buffers exist, because the other methods rely on
  // it as proof of them.
  isOpen = 1;
  return 1;
}

// Zero bytes count as success, because LAME may hold samples back and return no output yet.
// Callers test for negative error codes first.
bool CEncoderLame::WriteAll(const unsigned char* data, int bytes) {
  return bytes <= 0 ||
         fwrite(data, 1, static_cast<size_t>(bytes), outFile) == static_cast<size_t>(bytes);
}

// Encodes up to kBlockFrames frames and writes what LAME returns. Mono passes the same samples as
// left and right, since the interleaved call expects two channels. Frames are counted only after
// the write succeeded.
int CEncoderLame::EncodeFrames(short* pcm, int frames) {
  const int bytes =
      format.channels == 1
          ? lame_encode_buffer(context, pcm, pcm, frames, mp3Buffer, mp3BufferSize)
          : lame_encode_buffer_interleaved(context, pcm, frames, mp3Buffer, mp3BufferSize);
  if (bytes < 0) {
    printdebugstring("lame: encoding error %d", bytes);
    return 0;
  }
  if (!WriteAll(mp3Buffer, bytes)) return 0;
  framesEncoded += frames;
  return 1;
}

int CEncoderLame::PutSamples(char* buffer, int frames) {
  if (!isOpen || !buffer || frames <= 0) return 0;
  // Widened to 64 bits so that a huge frame count can't wrap and slip past the queue limit. In
  // stereo at most 192000 frames (768000 / 4) pass.
  const long long bytes = static_cast<long long>(frames) * 2 * format.channels;
  if (bytes > kFifoBytes || !fifo->putBlock(buffer, static_cast<int>(bytes))) {
    printdebugstring("lame: block of %d frames dropped", frames);
    return 0;
  }
  bool encoded = false;
  // Less than a block stays queued for the next call or for Close. For example, 100000 stereo
  // frames put into an empty queue give two blocks of 44100 and leave 11800 waiting.
  while (fifo->getUsed() >= pcmBlockBytes) {
    fifo->getBlock(pcmBlock, pcmBlockBytes);
    if (!EncodeFrames(pcmBlock, kBlockFrames)) {
      printdebugstring("lame: output file write error");
      return 0;
    }
    encoded = true;
  }
  // Each second encoded is handed to the system at once, as the PCM writers do with their
  // headers: a recording cut off by a kill then plays up to about its last second, where
  // the file buffer would have kept the first seconds of a quiet set out of it.
  if (encoded && fflush(outFile) != 0) {
    printdebugstring("lame: output file write error");
    return 0;
  }
  return frames;
}

// Counts encoded frames only, so the value advances in block steps and lags behind what has been
// queued: at 48000 Hz it reads 0 until the first block, then about 0.92.
float CEncoderLame::GetSeconds() {
  if (!isOpen || format.sampleRate <= 0) return 0;
  return static_cast<float>(framesEncoded) / format.sampleRate;
}

void CEncoderLame::Close() {
  if (!isOpen) return;
  bool ok = true;

  // The frames still queued (the last part of a second) belong to the recording too.
  const int frameBytes = 2 * format.channels;
  // Takes at most one block per round, the capacity of pcmBlock. The last round may be shorter,
  // and bytes that make no whole frame are discarded by the clear below.
  for (int used = fifo->getUsed(); ok && used >= frameBytes; used = fifo->getUsed()) {
    int frames = used / frameBytes;
    if (frames > kBlockFrames) frames = kBlockFrames;
    if (!fifo->getBlock(pcmBlock, frames * frameBytes)) break;
    if (!EncodeFrames(pcmBlock, frames)) {
      printdebugstring("lame: output file write error");
      ok = false;
    }
  }
  fifo->clear();

  if (ok) {
    // Draws out the samples LAME still holds. It has to follow the last EncodeFrames and precede
    // the info frame, whose totals cover the whole stream.
    const int bytes = lame_encode_flush(context, mp3Buffer, mp3BufferSize);
    if (bytes < 0 || !WriteAll(mp3Buffer, bytes)) {
      printdebugstring("lame: output file write error (flush)");
      ok = false;
    }
  }

  if (ok && lame_get_lametag_frame) {
    // LAME answers the size it needs without filling a buffer that is too small.
    const size_t length = lame_get_lametag_frame(context, infoFrame, sizeof(infoFrame));
    // A length above the buffer size means nothing was filled in, so it is treated as no frame and
    // the placeholder stays; the recording itself is still finished.
    infoFrameLength = length <= sizeof(infoFrame) ? length : 0;
    if (length > sizeof(infoFrame)) printdebugstring("lame: info frame too large");
    // The frame goes to offset 0, over the placeholder. Flushing first brings out write errors of
    // the sound data before the position moves.
    if (infoFrameLength > 0 &&
        (fflush(outFile) != 0 || fseeko(outFile, 0, SEEK_SET) != 0 ||
         fwrite(infoFrame, 1, infoFrameLength, outFile) != infoFrameLength)) {
      printdebugstring("lame: output file write error (infotag)");
      ok = false;
    }
  }

  // fclose can fail too, as it writes out what is still buffered. The message is skipped when an
  // earlier failure was already logged.
  if (fclose(outFile) != 0 && ok) printdebugstring("lame: output file write error");
  outFile = nullptr;
  delete[] mp3Buffer;
  delete[] pcmBlock;
  mp3Buffer = nullptr;
  pcmBlock = nullptr;
  framesEncoded = 0;
  // The context stays alive but marked as used; the next Open or UnloadLibrary closes it.
  isOpen = 0;
}
