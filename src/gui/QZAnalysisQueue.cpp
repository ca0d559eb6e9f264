#include "gui/QZAnalysisQueue.h"

#include <new>

#include "common/QZCommonUtils.h"
#include "common/QZPointerList.h"

CQZPointerList* analyzeFifoListDone = nullptr;
std::atomic<int> theBackgroundProcessingAnalyzeSignal{0};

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
