// The background analysis's results on their way to the track lists: the
// analysis thread queues one record per analysed file, the main thread takes
// them off the queue and applies them.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstdint>

class CQZPointerList;

// One finished analysis, owned by the done queue until the main thread has
// applied it (and deletes it).
struct TAnalysisResult {
  wxString name;  // file name without folders
  wxString path;  // full path
  float bpm = 0.0f;
  int32_t duration = 0;  // milliseconds
  int32_t played = -1;   // played flag to apply; -1 leaves it alone
  char key[8] = {};      // key name, at most 7 characters
};

// The done queue, a locked list of TAnalysisResult pointers; made by start-up
// before the analysis thread runs and deleted after it stopped. Null until then.
extern CQZPointerList* analyzeFifoListDone;
// Raised when a result was queued; the display tick clears it.
extern std::atomic<int> theBackgroundProcessingAnalyzeSignal;

// Queues a copy of one file's result (the key cut to 7 characters at a UTF-8
// character boundary; null is empty) and raises the signal. Nothing while
// there is no done queue.
void FAnalyzeSongAddToDoneList(wxString& name, wxString& path, float bpm, int duration, int played,
                               char* key);
