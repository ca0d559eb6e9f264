// MP3 writer over LAME. The library is not linked: it is loaded at run time,
// so the system runs without it and simply offers no MP3 recording.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/QZBaseCodec.h"

class CStdMemBuffer;

// The part of LAME's C interface this writer calls, declared here because the
// library is optional. Enumerations of the interface are passed as int.
struct lame_global_struct;
typedef lame_global_struct* lame_t;
typedef lame_t (*lame_init_t)(void);
typedef const char* (*get_lame_version_t)(void);
typedef int (*lame_init_params_t)(lame_t);
typedef int (*lame_encode_buffer_t)(lame_t, const short int left[], const short int right[],
                                    const int samples, unsigned char* mp3buf, const int mp3bufSize);
typedef int (*lame_encode_buffer_interleaved_t)(lame_t, short int pcm[], int frames,
                                                unsigned char* mp3buf, int mp3bufSize);
typedef int (*lame_encode_flush_t)(lame_t, unsigned char* mp3buf, int size);
typedef int (*lame_close_t)(lame_t);
typedef int (*lame_set_int_t)(lame_t, int);
typedef size_t (*lame_get_lametag_frame_t)(const lame_global_struct*, unsigned char* buffer,
                                           size_t size);
typedef void (*lame_mp3_tags_fid_t)(lame_t, FILE*);

class CEncoderLame : public CBaseCodec {
 public:
  explicit CEncoderLame(int ownerId);
  ~CEncoderLame() override;

  // Creates the MP3 file for interleaved 16-bit frames of `format` (one or two
  // channels) and sets up the encoder; 1 on success.
  int Open(wxString name, TDSPAudioFormat* format, int forWriting) override;
  int GetSamples(char* buffer, int frames, int startFrame) override { return 0; }
  // Queues the frames and encodes every whole second of them, which reaches the
  // system (not only this process's file buffer) before the call returns. Returns
  // `frames`, or 0 when closed, when the block could not be queued (it is
  // dropped) or when the file could not be written.
  int PutSamples(char* buffer, int frames) override;
  int GetNeedEndianConversion() override { return 0; }
  float GetSeconds() override;
  // Encodes what is still queued, flushes the encoder, writes the final info
  // frame over the placeholder at the start and closes the file. The encoder
  // ends closed even when a write fails, so the next recording can open.
  void Close() override;
  const char* GetCodecName() override { return "lamenc"; }

  virtual int IsOk();
  virtual void SetBitrate(int kbps);
  virtual void SetIsVBR(int vbr);

  // The places the library is loaded from, in order.
  static std::vector<std::string> DefaultLibraryPlaces();
  // Tests replace the places tried by encoders constructed afterwards (a list
  // of missing files makes the library "absent"); ResetLibraryPlaces restores
  // the defaults.
  static void SetLibraryPlacesForTesting(const std::vector<std::string>& places);
  static void ResetLibraryPlaces();

 private:
  enum {
    kMp3BufferSize = 244052,
    kBlockFrames = 44100,
    kFifoBytes = 768000,
    kInfoFrameSize = 2880,
    kPathSize = 2048,
  };

  bool LoadLibrary(const char* place);
  void UnloadLibrary();
  int EncodeFrames(short* pcm, int frames);
  bool WriteAll(const unsigned char* data, int bytes);

  std::atomic<int> isOpen{0};
  int loaded = 0;
  int bitrate = 128;
  int vbr = 0;
  void* library = nullptr;
  unsigned char* mp3Buffer = nullptr;
  short* pcmBlock = nullptr;
  int mp3BufferSize = kMp3BufferSize;
  int pcmBlockBytes = 0;

  lame_init_t lame_init = nullptr;
  get_lame_version_t get_lame_version = nullptr;
  lame_init_params_t lame_init_params = nullptr;
  lame_encode_buffer_t lame_encode_buffer = nullptr;
  lame_encode_buffer_interleaved_t lame_encode_buffer_interleaved = nullptr;
  lame_encode_flush_t lame_encode_flush = nullptr;
  lame_close_t lame_close = nullptr;
  lame_set_int_t lame_set_in_samplerate = nullptr;
  lame_set_int_t lame_set_out_samplerate = nullptr;
  lame_set_int_t lame_set_num_channels = nullptr;
  lame_set_int_t lame_set_quality = nullptr;
  lame_set_int_t lame_set_brate = nullptr;
  lame_set_int_t lame_set_VBR = nullptr;
  lame_set_int_t lame_set_VBR_q = nullptr;
  lame_set_int_t lame_set_VBR_min_bitrate_kbps = nullptr;
  lame_set_int_t lame_set_mode = nullptr;
  lame_set_int_t lame_set_preset = nullptr;
  lame_set_int_t lame_set_error_protection = nullptr;
  lame_set_int_t lame_set_disable_reservoir = nullptr;
  lame_set_int_t lame_set_padding_type = nullptr;
  lame_set_int_t lame_set_bWriteVbrTag = nullptr;
  lame_get_lametag_frame_t lame_get_lametag_frame = nullptr;
  lame_mp3_tags_fid_t lame_mp3_tags_fid = nullptr;

  lame_t context = nullptr;
  // A context that has encoded a file is replaced before the next one: LAME
  // does not promise that a flushed context can be initialised again.
  bool contextUsed = false;
  int modeSetting = 3;
  int bitrateSetting = 128;
  int vbrQuality = 2;
  unsigned char infoFrame[kInfoFrameSize] = {};
  size_t infoFrameLength = 0;
  CStdMemBuffer* fifo = nullptr;
  FILE* outFile = nullptr;
  TDSPAudioFormat format = {};
  int framesEncoded = 0;
  char outputPath[kPathSize] = {};
};
