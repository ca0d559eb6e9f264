#include "soundio/QZRecorder.h"

#include <sys/stat.h>
#include <wx/string.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "codecs/QZDecoderAif.h"
#include "codecs/QZDecoderWav.h"
#include "codecs/QZEncoderLame.h"
#include "common/QZCommonDsp.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZMultiTasking.h"
#include "common/QZStdBuffer.h"
#include "common/QZStore.h"
#include "platform/RealtimeCheck.h"

namespace {

constexpr int kWriterPeriodMs = 250;
constexpr CQZTASKPRIORITY kWriterPriority = 1;

std::atomic<RecorderWriteFailedHook> theWriteFailedHook{nullptr};
// How many next files a recording looks for a free name among ("set (2).aif" to "(1000)").
constexpr int kMostNextFileNames = 1000;

// The nth file of a recording whose first file is first: beside it, its name's part before
// the extension followed by " (n)" and the extension, cut to fit the folder as file names
// are.
std::string NthFile(const std::string& first, int n) {
  const size_t slash = first.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : first.substr(0, slash + 1);
  const std::string name = first.substr(folder.size());
  const size_t dot = name.rfind('.');
  const size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
  const std::string ending = " (" + std::to_string(n) + ")" + name.substr(stemEnd);
  return folder + FileNameWithin(name.substr(0, stemEnd), ending,
                                 QZFileReplacement::LongestNameIn(folder.empty() ? "." : folder));
}

short ToShort(float sample) {
  const float s = sample * 30000.0f;
  if (s < -32768.0f) return -32768;
  if (s > 32767.0f) return 32767;
  if (s != s) return 0;  // NaN: silence rather than a full-scale click
  return static_cast<short>(static_cast<int>(s));
}

}  // namespace

void SetRecorderWriteFailedHook(RecorderWriteFailedHook hook) {
  theWriteFailedHook.store(hook);
}

void CQZRecorder::MarkWriteFailed(int why) {
  int none = 0;
  if (!writeFailed.compare_exchange_strong(none, why)) return;
  if (RecorderWriteFailedHook hook = theWriteFailedHook.load()) hook();
}

CQZRecorder::CQZRecorder(int threadedArg, int monoArg)
    : mono(monoArg), channels(monoArg ? 1 : 2), threaded(threadedArg) {
  conversionBuffer = new short[static_cast<size_t>(channels) * kSecondFrames]();
  readBuffer = new short[static_cast<size_t>(channels) * kSecondFrames]();
  // One writer (the audio thread) and one reader (the writer thread, then Close once
  // that thread has ended): the FIFO needs no lock, so the audio thread never waits
  // for the writer's copy of a second of audio.
  if (threaded) fifo = new CStdMemBuffer(channels * kSecondFrames * 2, 0);
  wavWriter = new CDecoderWAV(kCodecOwnerRecorder);
  aiffWriter = new CDecoderAIF(kCodecOwnerRecorder);
  mp3Writer = new CEncoderLame(kCodecOwnerRecorderMp3);
  mp3Writer->SetBitrate(128);
  mp3Writer->SetIsVBR(1);
}

CQZRecorder::~CQZRecorder() {
  Close();
  delete wavWriter;
  delete aiffWriter;
  delete mp3Writer;
  delete fifo;
  delete[] conversionBuffer;
  delete[] readBuffer;
}

int CQZRecorder::Open(const char* path) {
  if (recording.load() || path == nullptr) return 0;

  int chosen = kKindNone;
  if (FileHasExtension(path, "wav")) {
    chosen = kKindWav;
  } else if (FileHasExtension(path, "aif") || FileHasExtension(path, "aiff")) {
    chosen = kKindAiff;
  } else if (FileHasExtension(path, "ogg")) {
    chosen = kKindOgg;
  } else if (FileHasExtension(path, "mp3") && mp3Writer->IsOk()) {
    chosen = kKindMp3;
  }
  kind = chosen;
  switch (kind) {
    case kKindWav:
      writer = wavWriter;
      break;
    case kKindAiff:
      writer = aiffWriter;
      break;
    case kKindMp3:
      writer = mp3Writer;
      break;
    default:
      writer = nullptr;
      kind = kKindNone;
      return 0;
  }

  format = TDSPAudioFormat{kEngineSampleRate, channels, 16, 16, 0, 0};
  firstFile = path;
  nextFiles.clear();
  if (threaded) fifo->clear();
  writeFailed.store(0);
  droppedFrames.store(0);
  elapsedFrames.store(0);

  const int opened = writer->Open(wxString::FromUTF8(path), &format, 1);
  if (!opened) {
    writer = nullptr;
    kind = kKindNone;
    return 0;
  }
  recording.store(opened);
  if (threaded) {
    writerThread =
        new CQZTimerThread(&CQZRecorder::WriterStep, this, kWriterPriority, kWriterPeriodMs);
  }
  return opened;
}

void CQZRecorder::Convert(const float* frames, int count) {
  const int samples = count * channels;
  for (int i = 0; i < samples; ++i) conversionBuffer[i] = ToShort(frames[i]);
  if (kind == kKindAiff) {
    ReverseEndianInplace(reinterpret_cast<char*>(conversionBuffer), samples, 16);
  }
}

int CQZRecorder::PutSamples(float* frames, int count) {
  // Queued recording is the audio thread's; direct writing belongs to the caller's thread.
  if (threaded) {
    KOVA_AUDIO_THREAD_CODE();
    return PutSamplesNow(frames, count);
  }
  return PutSamplesNow(frames, count);
}

int CQZRecorder::PutSamplesNow(float* frames, int count) {
  putsInFlight.fetch_add(1);
  int answer = 0;
  if (recording.load() && writer != nullptr && frames != nullptr && count > 0) {
    elapsedFrames.fetch_add(count);
    bool lost = false;
    // The conversion buffer holds one second; a longer block goes in seconds.
    for (int done = 0; done < count;) {
      const int n = std::min(count - done, kSecondFrames);
      Convert(frames + static_cast<size_t>(done) * channels, n);
      const int bytes = n * channels * 2;
      if (threaded) {
        if (!fifo->putBlock(conversionBuffer, bytes)) {
          droppedFrames.fetch_add(n);
          lost = true;
        }
      } else if (writeFailed.load() || !WriteFrames(reinterpret_cast<char*>(conversionBuffer), n)) {
        droppedFrames.fetch_add(n);
        lost = true;
      }
      done += n;
    }
    answer = (lost || writeFailed.load()) ? 0 : count;
  }
  putsInFlight.fetch_sub(1);
  return answer;
}

bool CQZRecorder::WriteQueued() {
  const int frameBytes = channels * 2;
  for (;;) {
    int frames = fifo->getUsed() / frameBytes;
    frames = std::min(frames, kSecondFrames);
    if (frames <= 0) return true;
    if (!fifo->getBlock(readBuffer, frames * frameBytes)) return true;
    if (!WriteFrames(reinterpret_cast<char*>(readBuffer), frames)) {
      droppedFrames.fetch_add(frames);
      return false;
    }
  }
}

CPcmFileCodec* CQZRecorder::SizedWriter() const {
  if (kind == kKindWav) return wavWriter;
  if (kind == kKindAiff) return aiffWriter;
  return nullptr;
}

bool CQZRecorder::WriteFrames(char* data, int frames) {
  const int frameBytes = channels * 2;
  while (frames > 0) {
    int n = frames;
    if (CPcmFileCodec* sized = SizedWriter()) {
      if (sized->FramesLeft() == 0 && !GoOnInTheNextFile()) {
        MarkWriteFailed(kNoNextFile);
        return false;
      }
      n = static_cast<int>(std::min<int64_t>(n, sized->FramesLeft()));
      if (n <= 0) {
        MarkWriteFailed(kNoNextFile);
        return false;
      }
    }
    if (writer->PutSamples(data, n) != n) {
      MarkWriteFailed(kWriteRefused);
      return false;
    }
    data += static_cast<size_t>(n) * frameBytes;
    frames -= n;
  }
  return true;
}

bool CQZRecorder::GoOnInTheNextFile() {
  writer->Close();
  for (int n = static_cast<int>(nextFiles.size()) + 2; n <= kMostNextFileNames; ++n) {
    const std::string next = NthFile(firstFile, n);
    // A file of the DJ's is never written over: the next free name.
    struct stat existing;
    if (lstat(next.c_str(), &existing) == 0) continue;
    if (errno != ENOENT) break;
    TDSPAudioFormat opened = format;
    if (!writer->Open(wxString::FromUTF8(next.c_str()), &opened, 1)) break;
    printdebugstring("recorder: the file is full; the recording goes on in '%s'", next.c_str());
    nextFiles.push_back(next);
    return true;
  }
  printdebugstring("recorder: the file is full and no next file could be made beside it");
  return false;
}

void* CQZRecorder::WriterStep(void* argument) {
  auto* self = static_cast<CQZRecorder*>(argument);
  if (self->recording.load() && self->writer != nullptr && !self->writeFailed.load()) {
    self->WriteQueued();
  }
  return nullptr;
}

int CQZRecorder::GetQueuedBytes() {
  return fifo != nullptr ? fifo->getUsed() : 0;
}

int CQZRecorder::Close() {
  if (!recording.load() || writer == nullptr) return 0;
  if (threaded && writerThread != nullptr) {
    writerThread->WakeUpNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  recording.store(0);
  // A block that saw the recording flag before it was cleared still lands in
  // the FIFO; wait for it so the last write below includes it.
  while (putsInFlight.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  delete writerThread;
  writerThread = nullptr;
  if (threaded && !writeFailed.load()) {
    WriteQueued();
  } else if (threaded) {
    // The writer already refused; what is still queued is lost too.
    const int queued = fifo->getUsed() / (channels * 2);
    droppedFrames.fetch_add(queued);
    fifo->clear();
  }
  writer->Close();
  const bool complete = droppedFrames.load() == 0 && !writeFailed.load();
  if (!complete) {
    printdebugstring("recorder: %lld frames could not be recorded",
                     static_cast<long long>(droppedFrames.load()));
  }
  writer = nullptr;
  kind = kKindNone;
  writeFailed.store(0);
  return complete ? 1 : 0;
}
