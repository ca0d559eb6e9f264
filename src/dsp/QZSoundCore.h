// One deck player: a track opened on the deck's disk thread and kept as one-second blocks
// of 16-bit stereo, its waveform stripe and stored song record, and the renderer that plays
// those blocks on the audio thread at any speed, with key lock and click-free stops.
//
// Threads:
// - Interface thread: OpenFileName, SetPosition, PlayPause, the speed and key setters, the
//   getters. It never waits for the disk thread; requests are flags the disk step reads.
// - Disk thread (every 250 ms): DiskThreadStep opens and closes tracks, decodes, frees
//   blocks and saves the stripe and the song record.
// - Analysis thread (one shot per track): finishes the tempo analysis over the stripe.
// - Audio thread: GetSamples / GetSamplesShort (and BeforeGetSamples); no allocation, no
//   lock, no I/O.
//
// Block records and the stripe are read without locks by the audio thread (and by a
// few interface-thread getters). Whoever frees them first unpublishes them, then waits on
// the deck's read guard until every reader that could still hold a pointer has left, and
// only then deletes them. Every code path that reads a block record or the stripe
// outside the disk thread holds a CDeckReadScope for the whole time it uses the pointers
// (the audio thread's block calls included); the display may hold the display lock instead,
// under which the stripe is unpublished. The stripe's values are atomics (see
// CDeckStripe); the display reads the stripe's display copy under the display lock.
//
// The class's state comes in four groups, each with the file that works on it: the track
// store and the disk step (QZSoundCore.cpp), rendering, play, speed and key
// (QZSoundCoreRender.cpp), cues, loops, beats and sync (QZSoundCoreCues.cpp), and scratch,
// jog and bend (QZSoundCoreScratch.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "codecs/QZAudioFormat.h"
#include "common/QZSyncObjects.h"
#include "dsp/CAudioSignalSource.h"
#include "dsp/QZDeckReadGuard.h"
#include "dsp/QZDeckStripe.h"
#include "dsp/QZEngineFormat.h"
#include "dsp/QZSongRecord.h"

class CMasterCodec;
class CQZThread;
class CQZTimerThread;
class QZAudioDetectionOndrel;
// Taken and given by the interface thread's calls; callers have the toolkit, this header
// does not need it.
class wxString;
struct TQZListElement;  // dsp/QZTrackLine.h
struct TTrackMarker;    // dsp/QZTrackMarker.h

// Frames of one block (one second).
constexpr int kDeckBlockFrames = kEngineSecondFrames;
// Entries of the block tables: the longest track a deck holds is 20000 seconds; a longer
// file loads its first 20000 seconds.
constexpr int kDeckMaxBlocks = 20000;
// Tracks shorter than this many frames (30 minutes) are kept whole in memory.
constexpr int kDeckKeepWholeFrames = 79380001;
// Stripe values per block (one per 100 frames).
constexpr int kDeckStripesPerBlock = 441;
// The largest single read announced to the codec front end.
constexpr int kDeckMaxReadFrames = 88200;
constexpr int kDeckDiskPeriodMs = 250;
// The largest block the renderer answers with audio; longer requests get silence.
constexpr int kDeckMaxRenderFrames = kEngineMaxBlockFrames;
// Frames of the fade that follows the last output frame when the deck stops.
constexpr int kDeckFadeLength = 441;
// 16-bit source samples become floats through this factor (deliberately not 1/32768).
constexpr float kDeckSampleScale = 3e-5f;
// Key lock: frames between splices, the crossfade before each splice, and the half-width
// of the lag search.
constexpr int kDeckSpliceInterval = 3528;
constexpr int kDeckSpliceWindow = 400;
constexpr int kDeckSpliceSearch = 150;

// Values of the deck's event word (one value at a time; the display tick takes it).
enum {
  kDeckEventLoadRequested = 1,
  kDeckEventLoaded = 2,
  kDeckEventLoadFailed = 4,
  kDeckEventBlockDecoded = 8,
  kDeckEventAnalysisStarted = 0x10,
  kDeckEventAnalysisDone = 0x20,
  // The deck was emptied on purpose (the unload name was opened): no track, no failure.
  kDeckEventNotLoaded = 0x1000,
};

// The name whose open request empties the deck.
constexpr const char* kDeckUnloadName = "---$";

// Cue slots: 0..9 the user's cue points, 10 the automatic cue-in point, 11 the mix-out
// point.
constexpr int kDeckCueSlots = 12;
constexpr int kDeckAutoCueInSlot = 10;
constexpr int kDeckMixOutSlot = 11;
constexpr int kDeckLoopSlots = 5;

// One decoded second of a track. Allocated and freed only by the disk thread.
struct TSoundBlock {
  int16_t samples[2 * kDeckBlockFrames];  // interleaved left, right
  int32_t framesRead = 0;                 // as the codec front end returned them
  // 1 for the first, the last and the second-to-last block (and blocks around a cue
  // point): freed only when the track closes.
  std::atomic<int32_t> keep{0};
  std::atomic<int32_t> bpmKnown{0};
  std::atomic<float> bpm{0.0f};
};

// Entries of a deck's marker array (dsp/QZTrackMarker.h).
constexpr int kDeckMaxMarkers = 32;

class CSoundSource : public CAudioSignalSource {
 public:
  // Who runs the disk step: the deck's own timer thread every 250 ms, or the owner
  // calling DiskThreadStep itself (tests, which so decide exactly when disk work happens).
  enum class DiskStepping { kOwnTimer, kOwnerCalls };
  // deck: 0 or 1, also the codec owner id. dataFolder: the application's data folder
  // (with or without a trailing separator); stripe files lie in its "Stripes" folder.
  CSoundSource(int deck, wxString dataFolder, DiskStepping stepping = DiskStepping::kOwnTimer);
  ~CSoundSource() override;
  CSoundSource(const CSoundSource&) = delete;
  CSoundSource& operator=(const CSoundSource&) = delete;

  // ---- Fields the application reads (and some writes) directly ----
  // What happened, for the display tick (kDeckEvent*); see TakeEventWord.
  std::atomic<int32_t> eventWord{0};
  // 1 while the deck plays.
  std::atomic<int32_t> playing{0};
  // The speed actually played: source frames per output frame.
  std::atomic<double> currentSpeed{1.0};
  // Speed comes from a timecode signal.
  std::atomic<int32_t> timecodeMode{0};
  // A scratch drives the target speed.
  std::atomic<int32_t> scratching{0};
  // Jog movement scratches even while the deck plays; cleared by pause, load and cue
  // return.
  std::atomic<int32_t> jogScratchMode{0};
  // A loop is active / a loop-in point is armed.
  std::atomic<int32_t> loopActive{0};
  std::atomic<int32_t> loopArmed{0};
  // Set by every loop change; the display tick clears it.
  std::atomic<int32_t> loopChanged{0};
  // The loaded track's line (interface thread only) and whether it holds the track. The
  // line lives in a store of its own, so this header needs nothing of the toolkit.
 private:
  const std::unique_ptr<TQZListElement> listElementStore_;

 public:
  TQZListElement& listElement;
  int32_t listElementValid = 0;

  // Tracks at least this long (frames) are streamed around the play position instead of
  // kept whole. Set to kDeckKeepWholeFrames; takes effect at the next open.
  std::atomic<int32_t> keepWholeLimit{kDeckKeepWholeFrames};

  // ==== Track store and disk step ====
  // The disk thread owns the track: it opens, decodes, frees and closes it, and publishes
  // blocks and the stripe for readers on other threads under the read guard; the
  // interface thread posts requests; the analysis thread finishes the tempo and the record.

  // ---- Loading (interface thread) ----
  // Posts a load; 0 while an earlier load request is still pending, else 1. Without an
  // element the track line is read from the file. autoMix is accepted and not used.
  int OpenFileName(wxString path, int playAfterLoad, TQZListElement* element, int autoMix);
  // The requested file's path while a track is loaded, else "".
  wxString GetFileName();
  // 100 * decoded blocks / block count; 0 without blocks.
  int GetLoadingProgressPercent();
  // Posts a seek that the disk thread carries out; ignored while a seek or load is
  // pending, while a scratch runs or while the deck is not ready.
  void SetPosition(double frames);
  // The display lock around reading the stripe array and count; taking it brings the
  // stripe's display copy up to date.
  void StartUseDisplayData();
  void StopUseDisplayData();
  // While the display lock is held: the display copy of the stripe (null when none) and
  // its count. The copy holds count + 1 values.
  float* GetStripeData() const {
    const CDeckStripe* stripe = stripe_.load(std::memory_order_acquire);
    return stripe ? stripe->DisplayValues() : nullptr;
  }
  int GetStripeCount() const {
    const CDeckStripe* stripe = stripe_.load(std::memory_order_acquire);
    return stripe ? stripe->Count() : 0;
  }
  // EQ values and the DJ's gain of the loaded song's record (gain 0 when the DJ set none);
  // all 0 when nothing is loaded. The measured gain is the record's pgain.
  void GetEqGainValues(float& low, float& mid, float& high, float& gain);
  // While loaded and ready, stores each value above -100 into the song's record; a
  // stored gain is the DJ's (ugain) and marks it present.
  void SetEqGainValues(float low, float mid, float high, float gain);
  // Whether the next load starts at the automatic cue-in point (initially on).
  void AutomaticallyCalculateAutoCUEPointAfterLoading(int on);
  // The event word (kDeckEvent*) at this moment, and set to 0; the display tick's read.
  int TakeEventWord() { return eventWord.exchange(0); }

  // One step of the disk thread; the timer calls it every 250 ms (or the owner, see
  // DiskStepping). 1 when this call ran
  // the step, 0 when another call was running it (the step is never run twice at once).
  int DiskThreadStep();

  // ---- State for displays and controllers ----
  int IsLoaded() const { return loaded_.load(std::memory_order_acquire); }
  // A load was posted and the disk thread has not opened its file yet: the deck shows no
  // track, and takes no other load, until then.
  int IsLoadPending() const { return openRequest_.load(std::memory_order_acquire); }
  int IsReady() const { return ready_.load(); }
  int GetBlockCount() const { return blockCount_.load(); }
  // 1 when block b is decoded and in memory.
  int IsBlockDecoded(int b) const;
  // Frames the codec delivered for block b; -1 when the block is not in memory.
  int GetBlockFramesRead(int b);
  int IsKeptWhole() const { return keepWhole_.load(); }
  int GetBlocksAnalysed() const { return blocksAnalysed_.load(); }
  int IsStripeComplete() const { return stripeComplete_.load(); }
  int IsAnalysisDone() const { return analysisDone_.load(); }
  int AreStripesFromCache() const { return stripesFromCache_.load(); }
  // The track's tempo, 0 when not known.
  float GetTrackBPM() const { return deckBpm_.load(); }
  // A copy of the loaded song's record.
  void GetDatabaseItem(TQZDatabaseItem& item);
  int GetCurrentCueIndex() const { return currentCueIndex_.load(); }
  int GetCurrentCuePosition() const { return currentCuePos_.load(); }

 private:
  static void* DiskThreadFunction(void* deck);
  static void* AnalysisThreadFunction(void* deck);
  void DiskStepBody();
  void OpenTrack();
  void CloseTrack();
  void DecodeBlock(int b);
  // Unpublishes block b; it is deleted by FlushFreedBlocks once no reader can hold it.
  void FreeBlock(int b, int forced);
  void FlushFreedBlocks();
  // Fills the deck's cue and loop fields and the stripe from the song database and the
  // stripe file; 1 when the stripe came from the cache.
  int LoadStripes();
  void SaveStripes();
  void AnalysisThreadBody();
  void StartAnalysisIfComplete();
  bool DiskShouldStop() const;

  // ---- Fixed at construction ----
  const int deckIndex_;
  const int blockFrames_ = kDeckBlockFrames;
  const std::wstring dataFolder_;
  CMasterCodec* codec_ = nullptr;
  QZAudioDetectionOndrel* analyser_ = nullptr;
  CQZTimerThread* diskThread_ = nullptr;
  CQZThread* analysisThread_ = nullptr;  // disk thread and destructor only
  TDSPAudioFormat audioFormat_ = {kEngineSampleRate, 2, 32, 32, 0, 0};
  QZCriticalSection displayLock_;
  // Guards databaseItem_ (disk, analysis and interface threads).
  QZCriticalSection itemLock_;
  CDeckReadGuard readGuard_;

  // ---- Requests and state ----
  // Paths as the toolkit's strings hold them (wide text, converted without loss).
  std::wstring requestedPath_;  // written by OpenFileName before the open request is raised
  std::wstring fileName_;       // disk thread: the song database key
  std::string stripePath_;  // disk thread
  std::atomic<int32_t> length_{0};
  std::atomic<int32_t> blockCount_{0};
  std::atomic<int32_t> blockState_[kDeckMaxBlocks];
  std::atomic<TSoundBlock*> blocks_[kDeckMaxBlocks];
  // Disk thread: blocks handed to the analyser since the open.
  uint8_t blockEverDecoded_[kDeckMaxBlocks];
  std::atomic<int32_t> decodedCount_{0};
  // Disk thread: unpublished blocks waiting for the readers to leave.
  TSoundBlock* freedBlocks_[kDeckMaxBlocks];
  int freedCount_ = 0;
  std::atomic<int32_t> keepWhole_{0};
  std::atomic<int32_t> loaded_{0};
  std::atomic<int32_t> ready_{0};
  std::atomic<int32_t> openRequest_{0};
  std::atomic<int32_t> playAfterLoad_{0};
  std::atomic<int32_t> seekRequest_{0};
  std::atomic<double> seekTarget_{0.0};
  std::atomic<int32_t> closing_{0};
  std::atomic<int32_t> diskBusy_{0};
  std::atomic<CDeckStripe*> stripe_{nullptr};
  // Disk thread: the analyser's levels of one block before they go into the stripe.
  float blockStripe_[kDeckStripesPerBlock] = {};
  std::atomic<int32_t> capacity_{0};
  std::atomic<int32_t> blocksAnalysed_{0};
  std::atomic<int32_t> stripeComplete_{0};
  std::atomic<int32_t> analysisStarted_{0};
  std::atomic<int32_t> analysisDone_{0};
  std::atomic<int32_t> stripesFromCache_{0};
  // Set by the analysis thread once the tempo is final, before it updates the blocks, so
  // a block decoded meanwhile takes the tempo itself.
  std::atomic<int32_t> blockBpmFinal_{0};
  std::atomic<float> deckBpm_{0.0f};
  TQZDatabaseItem databaseItem_;
  // ==== end of track store and disk step ====

  // ==== Rendering, play, speed and key ====
  // The interface thread sets requests and speeds (atomics); the audio thread renders from
  // the blocks under the read guard and owns its running state (the plain fields below);
  // the disk thread resets that state for a new track while no render can run.
 public:
  // ---- Rendering (audio thread) ----
  void GetSamples(float* buffer, int frames) override;
  void GetSamplesShort(short* buffer, int frames) override;
  // Tempo of the block under the position; 0 while not ready, while a load or seek is
  // pending, or when that block has no tempo.
  float GetCurrentBPM() override;
  // position - 0.5, rounded.
  int GetCurrentPos() override;
  // Frames of the loaded track, 0 when none.
  int GetLength() override;

  // ---- Play, speed and key (interface thread) ----
  // 1 play, 0 pause, -1 toggle.
  void PlayPause(int mode);
  // In 1/100 percent (800 = +8 %).
  void SetPitch(int pitch);
  // +1 forward, -1 reverse.
  void SetDirection(int direction);
  // The pitch; in timecode mode the pitch the target speed amounts to.
  int GetPitch();
  void SetBrake(int on);
  void SetTimecodedVinylMode(int on);
  // The target speed directly (timecode control).
  void SetSpeed(double speed);
  // A position taken at the start of the next block (timecode control).
  void SetPositionAsync(double frames);
  // Key lock.
  void SetMasterTempo(int on);
  int GetMasterTempo() const { return keyLock_.load(); }
  // The key shift in cents; it changes only the reported key.
  void SetPitchKey(int cents);
  int GetPitchKey() const { return keyShift_.load(); }
  // The song's stored key index (1..24; 0 when none or out of range).
  int GetOriginalKeyIndex();
  // The stored key moved by the key shift in whole semitones, within its group of twelve.
  int GetCurrentKeyIndex();
  double GetPosition() const { return position_.load(); }
  double GetTargetSpeed() const { return targetSpeed_.load(); }
  double GetPitchSpeed() const { return pitchSpeed_.load(); }
  int GetFadeCounter() const { return fadeCounter_.load(); }


 private:
  template <bool kFloatOutput>
  void Render(void* out, int frames);
  // Loop rules after the position advanced while a loop is active and no scratch runs.
  // blockBeat: the block's beat size, -1 until the rules first need it.
  void ApplyLoopAfterAdvance(double& position, int& blockBeat);
  // The active loop's size in 1/64 beats with the block's beat size (looked up once).
  int BlockLoopDivisions(int& blockBeat);
  // The key lock's correlation search: the lag (within +-151 frames) that makes the frames
  // after the splice best match the reference around ref.
  int FindBestSpliceLag(int64_t ref, int jump, int length);
  // Render state for a new track (disk thread, while no render can run).
  void ResetRenderState();
  // The key lock's crossfade tables (construction).
  void MakeSpliceTables();

  std::atomic<double> position_{0.0};
  std::atomic<int32_t> pitch_{0};
  std::atomic<int32_t> direction_{1};
  std::atomic<double> pitchSpeed_{1.0};
  std::atomic<double> targetSpeed_{1.0};
  std::atomic<int32_t> brake_{0};
  std::atomic<int32_t> keyLock_{0};
  std::atomic<int32_t> glide_{0};
  std::atomic<int32_t> stopNow_{0};
  std::atomic<double> asyncPosition_{-1.0};
  std::atomic<int32_t> keyShift_{0};
  std::atomic<int32_t> fadeCounter_{0};
  const int fadeLength_ = kDeckFadeLength;
  // Audio thread only (reset by the disk thread while no render can run).
  double lastTarget_ = 1.0;
  double speedStep_ = 0.0;
  // The last output frame, where every fade starts; the 16-bit form keeps its own in
  // sample units.
  float lastLeft_ = 0.0f;
  float lastRight_ = 0.0f;
  float lastLeftShort_ = 0.0f;
  float lastRightShort_ = 0.0f;
  int spliceCounter_ = 0;
  int spliceJump_ = 0;
  int lastCorrection_ = 0;
  int bestLag_ = 0;
  // The squared sine and cosine of the splice crossfade for each of its frames.
  float spliceFadeIn_[kDeckSpliceWindow];
  float spliceFadeOut_[kDeckSpliceWindow];
  // Scaled samples of the lag search: the reference and every candidate range.
  double spliceRef_[2 * kDeckSpliceWindow];
  double spliceCand_[2 * (kDeckSpliceWindow + 2 * (kDeckSpliceSearch + 1) + 1)];

  // ==== end of rendering, play, speed and key ====

  // ==== Cues, loops, beat grid and sync ====
  // Operations run on the interface thread and write atomics the renderer reads every
  // frame; the renderer takes over edited loops, wraps them and counts the passes. The beat
  // information is written on the audio thread (phase 0) and read anywhere.
 public:
  // ---- Cues ----
  // The cue button's press and release; CUE is the press itself. Nothing while not ready.
  void CUE();
  void CUEClick();
  void CUEUnClick();
  // Plays from the current cue position at once (leaving any loop).
  void CUEplay();
  // Stops and goes to frame 0.
  void BackToTop();
  // The current cue position becomes the play position; its blocks stay in memory.
  void SetCueAtCurrentPos();
  // For 0..11: stores the current cue position into the current slot, selects index and
  // takes its slot as the current cue position. Other values are ignored.
  void SetCurrentCue(int index);
  int GetCurrentCue() { return currentCueIndex_.load(); }
  // The slot's value; the current cue position for -1 or the current index; 0 otherwise.
  int GetCuePos(int index);
  void ClearCurrentCue();
  // The mix-out point when auto-cueing is on and it lies strictly inside the track's
  // second half; else the length.
  int GetMixOutCue();
  // Keeps the blocks around the frame in memory.
  void SetCueBuffersAtPos(double frames);
  // Refills the deck's marker array (sorted by position) and hands it out with its count.
  void GetTrackMarkers(TTrackMarker** markers, int& count);

  // ---- Loops (sizes k in 1/64 beat; frames, end inclusive) ----
  // Loop in, then loop end; halves an active loop.
  void DoLoopInEnd();
  // A loop of k/64 beats from the position (from the loop start while one runs); the same
  // size again leaves it. 0 when refused.
  int DoLoopFixed(int k);
  // A loop of k/64 beats ending at the position; the same size again leaves it at once.
  void DoInstantLoopFixed(int k);
  // Moves the loop end by frames; 1 when done.
  int ResizeLoop(int frames);
  // Moves the whole loop by frames; 1 when done.
  int MoveLoop(int frames);
  // Leaves the loop (force 0: a loop shorter than a beat at its next beat-aligned wrap).
  // 1 when a loop was active or armed, else 0.
  int ExitLoop(int force);
  // Re-enters the last loop left.
  void ReLoop();
  // Slots 0..4: recalls a stored loop and plays, or stores the active loop.
  void SaveOrRecallLoopNo(int slot);
  void ClearLoopNo(int slot);
  // Active length, -1 without loop.
  int GetCurrentLoopSize();
  // k of the active loop, 0 without loop.
  int GetLoopSizeIn64Divisions();
  // Frames as a power-of-two count of 1/64 beats; 0 without beat size or frames.
  int ConvertSamplesTo64BeatDivisions(int frames);
  static int DivisionsForBeat(int frames, int beat);
  // Text for the loop-size display; 0 (text unchanged) when the deck is empty, 0 with the
  // fallback without loop, else 1.
  int GetLoopSizeAsText(wxString fallback, wxString& text);
  // Copies frames 16-bit stereo frames from frame start, wrapping at the track's end;
  // frames of blocks not in memory are silent.
  void GetAudioDataShort(short* out, int start, int frames);
  int GetActiveLoopStart() const { return activeLoopStart_.load(); }
  int GetActiveLoopEnd() const { return activeLoopEnd_.load(); }
  int GetPendingLoopStart() const { return pendingLoopStart_.load(); }
  int GetPendingLoopEnd() const { return pendingLoopEnd_.load(); }
  int GetLoopPassCount() const { return loopPassCount_.load(); }
  int IsLoopExitPending() const { return loopExitPending_.load(); }
  // The saved loop of slot 0..4; 0 (and -1, -1) when it holds no usable loop.
  int GetLoopSlot(int slot, int& start, int& end);

  // ---- Beats and sync ----
  // 2646000 / BPM (22050 without tempo); 0 while a load or seek is pending or not ready.
  float GetCurrentBeatSize();
  // The beat information of the last block: position, frames per beat, phase 0..1 and beat
  // in bar 0..3 (-1 when not known).
  void GetNearestBeatsInfo(int& position, int& beatSize, float& phase, int& beatInBar);
  void SkipBeatPrev();
  void SkipBeatNext();
  void SkipBarPrev();
  void SkipBarNext();
  // Sets the pitch so that this deck's tempo equals the other's; 0 when refused.
  int MatchDeckToOtherDeck(CSoundSource* other);
  // Starts play, matches the tempo and asks the audio thread to align the beat phase.
  int SyncDeckToOtherDeck(CSoundSource* other);
  int IsSyncPending() const { return syncPending_.load(); }
  // Phase 0: the beat information; phase 1: a pending phase alignment (audio thread).
  void BeforeGetSamples(int phase) override;

 private:
  // The automatic cue-in point from the stripe's first half.
  void CalculateAutoCuePoints();
  // Leaves an active or armed loop at once; the loop becomes the last loop.
  void LeaveLoopNow();
  // A cue return once its request is taken (by the renderer, or by the disk thread before
  // it starts play after a load): leaves any loop and the jog scratch mode, goes to the
  // current cue position when it lies inside the track (storing it as the position when
  // asked; the renderer keeps its own) and announces it, and makes the deck ready.
  // Answers the cue position gone to, or -1.
  int CarryOutCueReturn(bool storePosition);
  // The cue return that a load with auto-cueing raises, carried out by whoever takes the
  // request first (the renderer, or the disk thread before it starts play).
  void TakeAutoCueInAfterReturn();
  // Clears what is left of a loop's play for a new track (disk thread, no render runs).
  void ResetLoopPlay();
  // A load or seek is pending, or the deck is not ready.
  bool IsBusy();
  // Ready, loaded and not busy: what the loop, skip and slot operations need.
  bool CanOperate();
  // The first beat mark within halfWidth frames of the position; floor(position) without.
  int NearestBeatSample(int halfWidth);
  // Makes [start, end] the active and the pending loop at once.
  void StartLoopNow(int start, int end);
  // The pending loop is published with its end cleared first, and read end, start, end: a
  // reader on the audio thread never takes a loop made of an old start and a new end.
  void PublishPendingLoop(int start, int end);
  bool ReadPendingLoop(int& start, int& end);
  // The active loop becomes [start, end] (renderer, or while the deck stands).
  void TakeLoop(int start, int end);
  // Sets the position while a track is loaded and announces it to the codec front end.
  void JumpTo(double frames);
  // Whether a loop of k/64 beats may change after `passes` wraps: always for a beat or
  // longer, else only after whole beats.
  static bool LoopMayChange(int k, int passes);
  void SkipBeat(int towardStart);
  void ComputeBeatInformation();
  void AlignToOtherDeck();

  // Cue points and saved loops (loading fills them from the song record; the renderer
  // reads them every frame).
  std::atomic<int32_t> cuePoints_[kDeckCueSlots];
  std::atomic<int32_t> currentCueIndex_{0};
  std::atomic<int32_t> currentCuePos_{0};
  std::atomic<int32_t> cueReturnRequest_{0};
  std::atomic<int32_t> takeAutoCueIn_{0};
  std::atomic<int32_t> autoCueing_{1};
  std::atomic<int32_t> cueHoldLatch_{0};
  std::atomic<int32_t> stoppedScratchMark_{0};
  std::atomic<int32_t> cueMode_{2};
  std::atomic<int32_t> beatSnapping_{1};
  std::atomic<int32_t> loopSlots_[kDeckLoopSlots][2];
  std::atomic<int32_t> activeLoopStart_{-1};
  std::atomic<int32_t> activeLoopEnd_{-1};
  std::atomic<int32_t> activeLoopLength_{0};
  std::atomic<int32_t> pendingLoopEnd_{-1};
  std::atomic<int32_t> lastLoopStart_{-1};
  std::atomic<int32_t> lastLoopEnd_{-1};
  std::atomic<int32_t> lastLoopLength_{-1};
  std::atomic<int32_t> loopPassCount_{0};
  std::atomic<int32_t> loopExitPending_{0};
  std::atomic<int32_t> pendingLoopStart_{-1};
  std::atomic<int32_t> pendingLoopLength_{0};
  std::atomic<int32_t> beatSizeCache_{0};
  std::atomic<int32_t> beatPosition_{0};
  std::atomic<int32_t> beatSize_{kEngineUnknownBeatSize};
  std::atomic<float> beatPhase_{0.0f};
  std::atomic<int32_t> beatInBar_{-1};
  std::atomic<int32_t> syncPending_{0};
  std::atomic<CSoundSource*> syncOther_{nullptr};
  // Interface thread only.
  const std::unique_ptr<TTrackMarker[]> markers_;  // kDeckMaxMarkers of them
  int markerCount_ = 0;
  // ==== end of cues, loops, beat grid and sync ====

  // ==== Scratch, jog and bend ====
  // None of these moves the position directly: a scratch aims the target speed at a target
  // position, a bend changes the pitch, a search posts seeks. Mouse, bend and jog events
  // come from the interface thread, ScratchTimerUpdate from the scratch thread and
  // BendAndSearch_TimerFunction from the display tick; the renderer only reads the flags
  // and the target speed. The scratch lock keeps the scratch thread from re-aiming a
  // scratch that the interface thread is ending (and the reverse); the audio thread never
  // takes it.
 public:
  // Mouse scratch on the waveform or a wheel control. relative: x of the moves are frame
  // amounts that accumulate; otherwise coordinates, 31 frames per unit, smaller x forward.
  void ScratchMouseBegin(int x, int relative);
  void ScratchMouseMove(int x);
  void ScratchMouseEnd();
  // One jog event. previous -100 marks a script's signed amount (kind 32768, or any other
  // kind scaled by 22 * 88 / divider); otherwise value and previous are MIDI data values of
  // a control of the given encoding kind. noBend: a playing deck scratches instead of
  // being nudged.
  void ScratchJogWheelMove(int value, int previous, int kind, int noBend, int divider);
  // The jog wheel's touch sensor: touching begins a jog scratch, releasing ends it.
  void ScratchJogWheelHold(int touched);
  // Starts a jog scratch when no scratch runs.
  void ScratchJogWheelBegin();
  // The scratch thread's tick (every 25 ms, timeout 7): re-aims a running scratch and ends
  // a jog scratch that had no event for more than `timeout` ticks while not touched.
  void ScratchTimerUpdate(int timeout);
  // Bend buttons: a pitch ramp while held, the exact previous pitch at release.
  void BendDown_Click();
  void BendDown_UnClick();
  void BendUp_Click();
  void BendUp_UnClick();
  // Search buttons: seeks that grow from one second per display tick to 300 seconds.
  void SearchLeft_Click();
  void SearchLeft_UnClick();
  void SearchRight_Click();
  void SearchRight_UnClick();
  // The display tick's step of the bends, the jog nudges and the searches.
  void BendAndSearch_TimerFunction();

 private:
  // Called with the scratch lock held.
  void JogScratchBeginLocked();
  void JogScratchEndLocked();
  void AimMouseScratchLocked();
  void AimJogScratchLocked();
  void BendClickLocked(bool down);
  void BendUnClickLocked(bool down);
  void BendStepLocked();
  void SearchStep(std::atomic<int32_t>& count, int sign);
  // The target position within the track; 0 when nothing is loaded.
  int32_t ClampScratchTarget(double frames);
  // Clears the scratch flag with the target back at the pitch speed, even if the pitch
  // changed meanwhile.
  void EndScratchAtPitchSpeed();

  QZCriticalSection scratchLock_;
  // The play flag before the current scratch.
  std::atomic<int32_t> wasPlaying_{0};
  // Scratch state (see the public operations).
  std::atomic<int32_t> jogScratch_{0};  // the running scratch is a jog scratch
  std::atomic<int32_t> scratchStartPos_{0};
  std::atomic<int32_t> scratchFirstX_{0};
  std::atomic<int32_t> scratchLastX_{0};
  std::atomic<int32_t> scratchLastDelta_{0};
  std::atomic<int32_t> scratchRelative_{0};
  std::atomic<int32_t> scratchRelativeSum_{0};
  std::atomic<float> jogSum_{0.0f};
  std::atomic<float> lastJogAmount_{1.0f};
  std::atomic<int32_t> jogTicks_{0};
  std::atomic<int32_t> lastJogDirection_{-1};  // 1 backward, 0 forward, -1 none
  std::atomic<int32_t> jogHeld_{0};
  // Bend and search state.
  std::atomic<int32_t> bendDownActive_{0};
  std::atomic<int32_t> bendUpActive_{0};
  std::atomic<int32_t> fixedBend_{0};
  std::atomic<int32_t> savedPitch_{0};
  std::atomic<float> bendAmount_{0.0f};
  std::atomic<int32_t> bendLimit_{0};
  std::atomic<int32_t> bendDownCountdown_{-1};
  std::atomic<int32_t> bendUpCountdown_{-1};
  std::atomic<int32_t> searchLeftCount_{-1};
  std::atomic<int32_t> searchRightCount_{-1};
  // ==== end of scratch, jog and bend ====

  // ==== Display tick ====
 public:
  // The jog wheel's touch sensor is held (the controller lights show it).
  int IsJogHeld() const { return jogHeld_.load(); }
  // ==== end of display tick ====
};
