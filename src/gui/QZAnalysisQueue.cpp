#include "gui/QZAnalysisQueue.h"

#include <unistd.h>

#include <new>
#include <string>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "common/QZSyncObjects.h"
#include "dsp/QZAudioDetection.h"
#include "dsp/QZBatchAudioDetection.h"
#include "dsp/QZDataBase.h"

QZBatchAudioDetection* batchAudioDetection = nullptr;
CQZPointerList* analyzeFifoListNext = nullptr;
CQZPointerList* analyzeFifoListDone = nullptr;
std::atomic<int> theBackgroundProcessingAnalyzeSignal{0};
std::atomic<int> theBackgroundProcessingMessageSignal{0};
TAnalysisResultApplier theAnalysisResultApplier = nullptr;

namespace {

// A stored tempo at or below this is no tempo: the file is analysed again.
constexpr float kAnalysedMinBpm = 10.0f;
// The pause after each look at a queued file, so skipping many files leaves the disk
// to the decks.
constexpr useconds_t kSkipPauseMicroseconds = 10000;

// The status text, held as a plain wide string so a copy never shares storage between
// the two threads.
QZCriticalSection& MessageLock() {
  static QZCriticalSection lock;
  return lock;
}
std::wstring& MessageText() {
  static std::wstring text;
  return text;
}

// Removes and deletes every queued path.
void DeleteQueuedPaths(CQZPointerList* queue) {
  void* ptr;
  int a, b;
  while (queue->GetElement(0, ptr, a, b)) {
    delete static_cast<wxString*>(ptr);
    queue->RemoveElement(0);
  }
}

void DeleteQueuedResults(CQZPointerList* queue) {
  void* ptr;
  int a, b;
  while (queue->GetElement(0, ptr, a, b)) {
    delete static_cast<TAnalysisResult*>(ptr);
    queue->RemoveElement(0);
  }
}

// Takes queued paths off the front until one needs analysis; false when the queue ran
// empty first. Only this thread removes entries, so the front stays put between the look
// and the removal.
bool TakeNextPathToAnalyse(CQZPointerList* queue, wxString& path) {
  void* ptr;
  int a, b;
  while (queue->GetElement(0, ptr, a, b)) {
    wxString* text = static_cast<wxString*>(ptr);
    queue->RemoveElement(0);
    if (!text) continue;
    path = *text;
    delete text;
    const bool needed = IsFileOkToBeAnalyzed(path);
    usleep(kSkipPauseMicroseconds);
    if (needed) return true;
  }
  return false;
}

}  // namespace

void InitAnalysisQueues() {
  DeinitAnalysisQueues();
  analyzeFifoListNext = new CQZPointerList(1);
  analyzeFifoListDone = new CQZPointerList(1);
}

void DeinitAnalysisQueues() {
  if (analyzeFifoListNext) {
    DeleteQueuedPaths(analyzeFifoListNext);
    delete analyzeFifoListNext;
    analyzeFifoListNext = nullptr;
  }
  if (analyzeFifoListDone) {
    DeleteQueuedResults(analyzeFifoListDone);
    delete analyzeFifoListDone;
    analyzeFifoListDone = nullptr;
  }
  theBackgroundProcessingAnalyzeSignal.store(0);
}

wxString GetBackgroundProcessingMessage() {
  MessageLock().enterExclusive();
  const std::wstring copy = MessageText();
  MessageLock().leaveExclusive();
  return wxString(copy);
}

void SetBackgroundProcessingMessage(const wxString& message) {
  const std::wstring text = message.ToStdWstring();
  MessageLock().enterExclusive();
  const bool changed = MessageText() != text;
  if (changed) MessageText() = text;
  MessageLock().leaveExclusive();
  if (changed) theBackgroundProcessingMessageSignal.store(1);
}

int FAnalyzeSongQueuePath(const wxString& path) {
  CQZPointerList* queue = analyzeFifoListNext;
  if (!queue) return 0;
  wxString* text = new (std::nothrow) wxString(path);
  if (!text) return 0;
  if (!queue->InsertElement(text, 0, 0, -1)) {
    delete text;
    return 0;
  }
  return 1;
}

bool IsFileOkToBeAnalyzed(wxString path) {
  char buffer[kFileSystemPathSize];
  const bool exists = GetShortFilenameFromWxUnicode(path, buffer) && FileExists(buffer);
  if (!exists && !path.EndsWith("$")) return false;

  wxString name;
  GetFileNameWithoutPath(path, name);
  TQZDatabaseItem item;
  if (!FindSongInDatabase(name, item) || item.bpm <= kAnalysedMinBpm) return true;
  const std::string stripe = GetStripeFilePath(std::string(path.utf8_str()));
  return stripe.empty() || !FileExists(stripe.c_str());
}

void* analyze_thread_function(void* /*argument*/) {
  CQZPointerList* queue = analyzeFifoListNext;
  QZBatchAudioDetection* analyser = batchAudioDetection;
  if (!queue || !analyser) return nullptr;

  const int waiting = queue->GetCount();
  if (waiting == 0) {
    SetBackgroundProcessingMessage(wxString());
    return nullptr;
  }
  wxString path;
  if (!TakeNextPathToAnalyse(queue, path)) return nullptr;

  wxString name;
  GetFileNameWithoutPath(path, name);
  SetBackgroundProcessingMessage(GetTextByName("txt_analyzing") + " " + name +
                                 wxString::Format(" [ %d ]", waiting));
  analyser->analyzeFileAndUpdateDatabase(path);
  return nullptr;
}

void FAnalyzeSongProcessDoneList1Item() {
  CQZPointerList* queue = analyzeFifoListDone;
  if (!queue) return;
  void* ptr;
  int a, b;
  if (!queue->GetElement(0, ptr, a, b)) return;
  TAnalysisResult* result = static_cast<TAnalysisResult*>(ptr);
  if (result && theAnalysisResultApplier) theAnalysisResultApplier(*result);
  delete result;
  queue->RemoveElement(0);
  // The tick cleared the signal before calling; results that came in earlier must not
  // wait for a later analysis to raise it again.
  if (queue->GetCount() > 0) theBackgroundProcessingAnalyzeSignal.store(1);
}

void FAnalyzeSongAddToDoneList(wxString& name, wxString& path, float bpm, int duration, int played,
                               char* key) {
  CQZPointerList* queue = analyzeFifoListDone;
  if (!queue) return;
  TAnalysisResult* result = new (std::nothrow) TAnalysisResult();
  if (!result) return;
  result->name = name;
  result->path = path;
  result->bpm = bpm;
  result->duration = duration;
  result->played = played;
  CopyUtf8Bounded(result->key, sizeof(result->key), key);
  if (!queue->InsertElement(result, 0, 0, -1)) {
    delete result;
    return;
  }
  // The record is in the queue before the main thread can see the signal.
  theBackgroundProcessingAnalyzeSignal.store(1, std::memory_order_release);
}
