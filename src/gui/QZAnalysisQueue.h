// The background analysis of queued songs: the main thread queues paths, the
// analysis thread (a 950 ms timer thread running analyze_thread_function)
// analyses them one per step and queues one result per analysed file, and the
// main thread takes the results off the queue and applies them to the lists.
//
// Threads: analyzeFifoListNext is appended to by the main thread and emptied by
// the analysis thread; analyzeFifoListDone the other way round. Both are locked
// lists. The status text is written by the analysis thread and read by the main
// thread under a lock of its own; the two signals are atomics.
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

// The queue of paths to analyse, a locked list of heap wxString pointers; made
// by start-up before the analysis thread runs and deleted after it stopped.
// Null until then.
extern CQZPointerList* analyzeFifoListNext;
// The done queue, a locked list of TAnalysisResult pointers; made by start-up
// before the analysis thread runs and deleted after it stopped. Null until then.
extern CQZPointerList* analyzeFifoListDone;
// Raised when a result was queued; the display tick clears it and applies one
// result, which raises it again while more results wait.
extern std::atomic<int> theBackgroundProcessingAnalyzeSignal;
// Raised when the status text changed; the display tick shows it and clears it.
extern std::atomic<int> theBackgroundProcessingMessageSignal;

// Creates both queues (empty). Start-up calls it before the analysis thread
// starts.
void InitAnalysisQueues();
// Deletes both queues with the paths and results still in them. Shut-down calls
// it after the analysis thread stopped.
void DeinitAnalysisQueues();

// The status text of the background analysis: empty while nothing is queued,
// else what is being analysed and how many files were waiting.
wxString GetBackgroundProcessingMessage();
// Sets the status text and, when it changed, raises the message signal.
void SetBackgroundProcessingMessage(const wxString& message);

// Appends a copy of path to the queue of paths (the same file may be queued more
// than once). 0 while there is no queue.
int FAnalyzeSongQueuePath(const wxString& path);

class QZBatchAudioDetection;

// The analyser the analysis steps use; the application core creates it at start-up.
extern QZBatchAudioDetection* batchAudioDetection;

// Does the file need analysis: it exists (or is an audio-CD track, "$" at the
// end) and the song database has no tempo above 10 BPM for it or its waveform
// stripe file is missing.
bool IsFileOkToBeAnalyzed(wxString path);

// One step of the analysis thread; argument unused. Takes queued paths in order,
// drops those that need nothing and analyses the first that does with
// batchAudioDetection, after setting the status text to the "txt_analyzing" text,
// the file name and " [ n ]" with n the count queued when the step began. With
// nothing queued the status text becomes empty. Nothing while there is no queue
// or no analyser.
void* analyze_thread_function(void* argument);

// What the main thread does with one result: it updates every list's lines of
// that file (the browser installs it). Null applies nothing.
typedef void (*TAnalysisResultApplier)(TAnalysisResult& result);
extern TAnalysisResultApplier theAnalysisResultApplier;

// On the main thread: hands the first waiting result to the applier and deletes
// it. While more results wait, the analyze signal stays raised, so each display
// tick applies one and none is stranded.
void FAnalyzeSongProcessDoneList1Item();

// Queues a copy of one file's result (the key cut to 7 characters at a UTF-8
// character boundary; null is empty) and raises the signal. Nothing while
// there is no done queue.
void FAnalyzeSongAddToDoneList(wxString& name, wxString& path, float bpm, int duration, int played,
                               char* key);
