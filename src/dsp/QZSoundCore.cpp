// The deck's loading side: the load request, the disk thread's step (open, decode, seek,
// free, close), the stripe cache and song record, and the one-shot analysis thread.
#include "dsp/QZSoundCore.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "codecs/QZCodecs.h"
#include "common/QZCommonUtils.h"
#include "common/QZMultiTasking.h"
#include "dsp/QZAudioDetection.h"
#include "dsp/QZAudioDetectionOndrel.h"
#include "dsp/QZDataBase.h"
#include "dsp/QZPerceptualGain.h"
#include "dsp/QZTrackMarker.h"

namespace {


// The file name of a path: what follows its last separator.
wxString FileNameOf(const wxString& path) {
  // The search runs from the end, so only the last separator counts: in "/music/a.mp3" it is found
  // at index 6 and Mid(7) gives "a.mp3". A path without a separator is returned whole.
  const int slash = path.Find('/', true);
  return slash == wxNOT_FOUND ? path : path.Mid(static_cast<size_t>(slash) + 1);
}

std::string ToUtf8(const wxString& s) {
  const wxScopedCharBuffer buffer = s.utf8_str();
  return std::string(buffer.data(), buffer.length());
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

CSoundSource::CSoundSource(int deck, wxString dataFolder, DiskStepping stepping)
    : listElementStore_(std::make_unique<TQZListElement>()),
      listElement(*listElementStore_),
      deckIndex_(deck),
      dataFolder_(dataFolder.ToStdWstring()),
      markers_(new TTrackMarker[kDeckMaxMarkers]) {
  // Relaxed stores are enough, because the disk timer that reads these tables is created only at
  // the end of the constructor.
  for (int b = 0; b < kDeckMaxBlocks; ++b) {
    blockState_[b].store(0, std::memory_order_relaxed);
    blocks_[b].store(nullptr, std::memory_order_relaxed);
    blockEverDecoded_[b] = 0;
    freedBlocks_[b] = nullptr;
  }
  for (auto& cue : cuePoints_) cue.store(0, std::memory_order_relaxed);
  // Loop ends use -1 for unset, since frame 0 is a valid loop start; cue points use 0.
  for (auto& slot : loopSlots_) {
    slot[0].store(-1, std::memory_order_relaxed);
    slot[1].store(-1, std::memory_order_relaxed);
  }
  MakeSpliceTables();

  codec_ = new CMasterCodec(deck);
  analyser_ = new QZAudioDetectionOndrel();
  analyser_->setMarkValues(55.0f, 65.0f);
  // Last: the timer may call into the deck from here on.
  if (stepping == DiskStepping::kOwnTimer) {
    diskThread_ = new CQZTimerThread(DiskThreadFunction, this, 0, kDeckDiskPeriodMs);
  }
}

// The order matters. The disk timer goes first, because CloseTrack and FlushFreedBlocks work on
// the block table and the list of freed blocks without a lock. Codec and analyser go last:
// CloseTrack still closes the codec, and the analysis thread uses the analyser until it has ended.
CSoundSource::~CSoundSource() {
  closing_.store(1);
  delete diskThread_;  // waits for a running step, which stops at the closing flag
  diskThread_ = nullptr;
  delete analysisThread_;
  analysisThread_ = nullptr;
  CloseTrack();
  FlushFreedBlocks();
  delete codec_;
  delete analyser_;
}

void* CSoundSource::DiskThreadFunction(void* deck) {
  static_cast<CSoundSource*>(deck)->DiskThreadStep();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Interface thread

int CSoundSource::OpenFileName(wxString path, int playAfterLoad, TQZListElement* element,
                               int /*autoMix*/) {
  // One request at a time: until the disk thread has finished the previous load, a new one is
  // refused with 0 and changes nothing. The flag also guards requestedPath_, a plain string that
  // the disk thread reads while the flag is set.
  if (openRequest_.load(std::memory_order_acquire)) return 0;
  playing.store(0);
  // With ready_ at 0, SetPosition refuses seeks until OpenTrack has finished the new track.
  ready_.store(0);
  eventWord.store(kDeckEventLoadRequested);
  takeAutoCueIn_.store(1);
  stripeComplete_.store(0);
  blocksAnalysed_.store(0);
  requestedPath_ = path.ToStdWstring();
  if (element) {
    listElement = *element;
    listElementValid = 1;
  } else {
    listElementValid = getListElementDetailsFromFile(path, &listElement, 1, nullptr) ? 1 : 0;
  }
  // A seek still pending was meant for the track that is about to be closed.
  seekRequest_.store(0);
  jogScratchMode.store(0);
  playAfterLoad_.store(playAfterLoad ? 1 : 0);
  // Raised last, with release: the acquire load in DiskStepBody then sees the path and the play
  // flag written above.
  openRequest_.store(1, std::memory_order_release);
  return 1;
}

wxString CSoundSource::GetFileName() {
  return loaded_.load(std::memory_order_acquire) ? wxString(requestedPath_) : wxString();
}

// Blocks now in memory as a share of the track's blocks: 45 of 180 gives 25. The value can fall
// again, because FreeBlock lowers the count. The 64-bit product keeps the multiplication from
// overflowing.
int CSoundSource::GetLoadingProgressPercent() {
  const int count = blockCount_.load();
  if (count <= 0) return 0;
  return static_cast<int>(100LL * decodedCount_.load() / count);
}

// Only leaves a request; DiskStepBody decodes the target's blocks and then moves the position. A
// call during another seek, a load or a scratch is dropped, not queued.
void CSoundSource::SetPosition(double frames) {
  if (!std::isfinite(frames)) return;
  if (seekRequest_.load() || openRequest_.load() || scratching.load() || !ready_.load() ||
      !loaded_.load()) {
    return;
  }
  // The target is written before the flag is released, so the disk thread never pairs the flag
  // with an older target.
  seekTarget_.store(frames);
  seekRequest_.store(1, std::memory_order_release);
}

// Returns with the display lock held, so each call needs a matching StopUseDisplayData. OpenTrack
// and CloseTrack swap the stripe under the same lock: it cannot disappear while it is being drawn,
// but the disk thread waits as long as the lock is held.
void CSoundSource::StartUseDisplayData() {
  displayLock_.enterExclusive();
  if (CDeckStripe* stripe = stripe_.load(std::memory_order_acquire)) stripe->RefreshDisplayCopy();
}

void CSoundSource::StopUseDisplayData() {
  displayLock_.leaveExclusive();
}

void CSoundSource::GetEqGainValues(float& low, float& mid, float& high, float& gain) {
  low = mid = high = gain = 0.0f;
  if (!loaded_.load()) return;
  std::lock_guard<QZCriticalSection> lock(itemLock_);
  low = databaseItem_.eql;
  mid = databaseItem_.eqm;
  high = databaseItem_.eqh;
  // The measured gain in pgain is not used as a substitute: a song without a gain set by the DJ
  // reports 0 dB.
  gain = databaseItem_.ugain_present ? databaseItem_.ugain : 0.0f;
}

// A value of -100 or less leaves its field as it is, so one control can be stored alone: (-100,
// -100, -100, 3) changes only the gain. The values reach the database when SaveStripes runs at
// closing.
void CSoundSource::SetEqGainValues(float low, float mid, float high, float gain) {
  if (!loaded_.load() || !ready_.load()) return;
  std::lock_guard<QZCriticalSection> lock(itemLock_);
  if (low > -100.0f) databaseItem_.eql = low;
  if (mid > -100.0f) databaseItem_.eqm = mid;
  if (high > -100.0f) databaseItem_.eqh = high;
  if (gain > -100.0f) {
    databaseItem_.ugain = gain;
    // Marks the gain as set even when it is 0 dB, which differs from a song the DJ never touched.
    databaseItem_.ugain_present = 1;
  }
}

void CSoundSource::AutomaticallyCalculateAutoCUEPointAfterLoading(int on) {
  autoCueing_.store(on ? 1 : 0);
}

int CSoundSource::IsBlockDecoded(int b) const {
  if (b < 0 || b >= kDeckMaxBlocks) return 0;
  return blockState_[b].load(std::memory_order_acquire);
}

int CSoundSource::GetBlockFramesRead(int b) {
  if (b < 0 || b >= kDeckMaxBlocks) return -1;
  // The scope must be open before the pointer is loaded. FlushFreedBlocks waits for open scopes
  // before it deletes, so the block stays valid until this method returns.
  CDeckReadScope scope(readGuard_);
  const TSoundBlock* block = blocks_[b].load(std::memory_order_acquire);
  return block ? block->framesRead : -1;
}

void CSoundSource::GetDatabaseItem(TQZDatabaseItem& item) {
  std::lock_guard<QZCriticalSection> lock(itemLock_);
  item = databaseItem_;
}

// ---------------------------------------------------------------------------
// Disk thread

int CSoundSource::DiskThreadStep() {
  // The exchange admits one step at a time; a caller that comes while a step runs gets 0 at once.
  // The step's data, such as the list of freed blocks, relies on this instead of a lock.
  if (diskBusy_.exchange(1)) return 0;
  DiskStepBody();
  // Blocks freed during the step are deleted together here, so one wait on the guard serves them
  // all.
  FlushFreedBlocks();
  diskBusy_.store(0);
  return 1;
}

bool CSoundSource::DiskShouldStop() const {
  return closing_.load(std::memory_order_relaxed) != 0;
}

// One step does the most urgent work first: a load request, then a pending seek, then the sweep
// that decodes around the play position. The closing flag is tested after each decode so that the
// destructor does not wait for a whole sweep.
void CSoundSource::DiskStepBody() {
  if (DiskShouldStop()) return;

  if (openRequest_.load(std::memory_order_acquire)) {
    OpenTrack();
    // Taken before the request is cleared, so that a new request's flag is not consumed.
    const int play = playAfterLoad_.exchange(0);
    openRequest_.store(0, std::memory_order_release);
    if (play && loaded_.load()) {
      // The cue return that the load raised would stop play again when the renderer takes
      // it: carry it out here first.
      if (cueReturnRequest_.exchange(0)) CarryOutCueReturn(true);
      PlayPause(1);
    }
  }

  if (!loaded_.load(std::memory_order_acquire) || DiskShouldStop()) return;
  const int count = blockCount_.load();
  const int length = length_.load();

  if (seekRequest_.load(std::memory_order_acquire) && !scratching.load() && ready_.load() &&
      !openRequest_.load()) {
    const double target = seekTarget_.load();
    // The lower limit of -1 still selects block 0, because -1 divided by the block size truncates
    // to 0. Only the block choice uses the clamped value.
    const double clamped = std::clamp(target, -1.0, static_cast<double>(length));
    const int b = static_cast<int>(std::floor(clamped)) / kDeckBlockFrames;
    // The target block and its neighbour in the direction of travel are decoded before the
    // position moves, so that the renderer finds audio there.
    DecodeBlock(b);
    if (DiskShouldStop()) return;
    DecodeBlock(targetSpeed_.load() > 0.0 ? b + 1 : b - 1);
    if (DiskShouldStop()) return;
    LeaveLoopNow();
    // A target at or past the end does not move the position, though the request still counts as
    // handled. A negative one is stored as it is, while the codec is told 0.
    if (target < length) {
      position_.store(target);
      codec_->AnnounceSeekToSample(static_cast<int>(std::max(0.0, target)), 0);
    }
    // Must be cleared before the loop below: FreeBlock ignores unforced calls while a seek is
    // pending.
    seekRequest_.store(0);
    usleep(5000);
    // Keeps the target block and one on each side. With 20 blocks and b = 10, blocks 1 to 8 and 12
    // to 16 are offered to FreeBlock, which still refuses those it has to keep.
    for (int i = 1; i <= count - 4; ++i) {
      if (i < b - 1 || i > b + 1) FreeBlock(i, 0);
    }
    return;
  }

  // The sweep around the play position.
  auto blockOfPosition = [&]() {
    const double p = std::clamp(position_.load(), 0.0, static_cast<double>(length));
    // A position equal to the length would give an index past the last block when the track fills
    // its blocks exactly, hence the limit.
    return std::min(static_cast<int>(std::floor(p)) / kDeckBlockFrames, count - 1);
  };
  const int b = blockOfPosition();
  DecodeBlock(b);
  if (DiskShouldStop()) return;
  const double target = targetSpeed_.load();
  const bool looping = loopActive.load() || loopArmed.load();
  int next;
  if (target > 0.0) {
    // Frees the block two behind the direction of travel. While a loop is active or armed it
    // stays, since play may jump back into it. Near standstill nothing is freed, because the
    // direction may turn at once.
    if (std::fabs(target) > 0.1 && !looping && !seekRequest_.load()) FreeBlock(b - 2, 0);
    next = b + 1;
  } else {
    if (std::fabs(target) > 0.1 && !looping) FreeBlock(b + 2, 0);
    next = b - 1;
  }
  DecodeBlock(next);
  if (DiskShouldStop()) return;

  // One pass over blocks [from, to): false when the step must end at once.
  auto pass = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      if (!blocks_[i].load(std::memory_order_relaxed)) {
        DecodeBlock(i);
        if (DiskShouldStop()) return false;
      }
      if (openRequest_.load() || seekRequest_.load()) return false;
      // Read again for each block: play goes on during the pass, and decoding a long track takes
      // time.
      const int c = blockOfPosition();
      if (std::fabs(targetSpeed_.load()) > 0.1 && playing.load()) {
        // During play a block away from the position is decoded, has its levels taken by the
        // analyser, and is freed again at once, so the sweep covers the track without filling
        // memory. FreeBlock refuses this for tracks kept whole.
        if (i < c - 1 || i > c + 1) FreeBlock(i, 0);
        // If play has reached a block that is missing, or whose neighbour is, this pass ends
        // early, so that a later step can start again at the position.
        if (!IsBlockDecoded(c) || (c > 0 && !IsBlockDecoded(c - 1)) ||
            (c + 1 < count && !IsBlockDecoded(c + 1))) {
          break;
        }
      }
    }
    return true;
  };
  // Blocks from the position to the end come first, then those before it: from block 5 of 12, the
  // order is 5 to 11, then 0 to 4.
  if (!pass(b, count)) return;
  if (!pass(0, b)) return;
  StartAnalysisIfComplete();
}

// Analysis starts once per track, when all its blocks are in memory together; each freed block
// lowers decodedCount_ and puts it off. With stripes from the cache there is nothing to measure,
// and only the event is reported.
void CSoundSource::StartAnalysisIfComplete() {
  const int count = blockCount_.load();
  if (analysisDone_.load() || analysisStarted_.load() || openRequest_.load() ||
      seekRequest_.load() || count <= 0 || decodedCount_.load() != count) {
    return;
  }
  // The load events are one value at a time: analysis (which reports its own events at
  // once for a cached or short track) waits until the display tick has taken them.
  const int event = eventWord.load();
  if (event == kDeckEventLoadRequested || event == kDeckEventLoaded) return;
  if (stripesFromCache_.load()) {
    analysisDone_.store(1);
    eventWord.store(kDeckEventAnalysisDone);
    return;
  }
  // Set before the thread exists, so that the next step cannot start a second one.
  analysisStarted_.store(1);
  delete analysisThread_;
  analysisThread_ = new CQZThread(AnalysisThreadFunction, this, 1);
}

void CSoundSource::OpenTrack() {
  // Saves and releases the previous track first, while fileName_, the cue points and the stripe
  // still belong to it.
  CloseTrack();
  if (DiskShouldStop()) return;
  // The unload name is a request without a file: the close above has already done the work.
  if (requestedPath_ == wxString(kDeckUnloadName).ToStdWstring()) {
    length_.store(0);
    eventWord.store(kDeckEventNotLoaded);
    return;
  }

  stripesFromCache_.store(0);
  // Reset because the codec gets this structure by pointer and the total frames are read from it
  // afterwards.
  audioFormat_ = TDSPAudioFormat{kEngineSampleRate, 2, 32, 32, 0, 0};
  if (!codec_->Open(requestedPath_, &audioFormat_, 0, kDeckMaxReadFrames)) {
    eventWord.store(kDeckEventLoadFailed);
    length_.store(0);
    return;
  }
  asyncPosition_.store(-1.0);
  int64_t total = audioFormat_.totalFrames;
  if (total <= 0) {
    // Nothing was loaded, so nothing is saved: only the codec is released.
    codec_->Close();
    eventWord.store(kDeckEventLoadFailed);
    length_.store(0);
    return;
  }
  const int64_t maxFrames = static_cast<int64_t>(kDeckMaxBlocks) * kDeckBlockFrames;
  if (total > maxFrames) {
    printdebugstring("QZSC OpenTrack -- track longer than %d blocks, only its start loads",
                     kDeckMaxBlocks);
    total = maxFrames;
  }
  const int length = static_cast<int>(total);
  // Rounds up, so that a partly filled last block counts: two full blocks and one more frame make
  // 3.
  const int count = static_cast<int>((total + kDeckBlockFrames - 1) / kDeckBlockFrames);

  // The stripe first: without it nothing of the track can be used.
  CDeckStripe* stripe = CDeckStripe::Make(kDeckStripesPerBlock * count);
  if (!stripe) {
    printdebugstring("ERROR -- could not allocate the waveform stripe");
    codec_->Close();
    eventWord.store(kDeckEventLoadFailed);
    length_.store(0);
    return;
  }

  length_.store(length);
  blockCount_.store(count);
  // Must come before DecodeBlock(0) below, which hands the first samples to the analyser.
  analyser_->resetAndStartProcessing(length, 0);
  {
    std::lock_guard<QZCriticalSection> lock(itemLock_);
    // Only the fields without a copy in the deck are cleared. Name, tempo, duration, cue points
    // and loops are rewritten from the deck's own fields by SaveStripes before the record is
    // stored.
    databaseItem_.pitch_key = 0;
    databaseItem_.bpm = 0.0f;
    databaseItem_.pgain = 0.0f;
    databaseItem_.pgain_present = 0;
    databaseItem_.ugain = 0.0f;
    databaseItem_.ugain_present = 0;
    databaseItem_.eql = databaseItem_.eqm = databaseItem_.eqh = 0.0f;
  }
  keepWhole_.store(length < keepWholeLimit.load() ? 1 : 0);
  // A new track starts without tempo, so closing it never stores the previous one's.
  deckBpm_.store(0.0f);
  blockBpmFinal_.store(0);
  stripeComplete_.store(0);
  blocksAnalysed_.store(0);
  analysisDone_.store(0);
  analysisStarted_.store(0);
  capacity_.store(kDeckBlockFrames * count);
  {
    std::lock_guard<QZCriticalSection> lock(displayLock_);
    stripe_.store(stripe, std::memory_order_release);
  }

  for (auto& cue : cuePoints_) cue.store(0);
  // Mixing out defaults to the end of the track; LoadStripes replaces it only with a stored point
  // above 0.
  cuePoints_[kDeckMixOutSlot].store(length);
  currentCueIndex_.store(0);
  for (auto& slot : loopSlots_) {
    slot[0].store(-1);
    slot[1].store(-1);
  }

  fileName_ = FileNameOf(requestedPath_).ToStdWstring();
  // Needs the new stripe, fileName_ and the cue defaults in place, since it overwrites them from
  // the record. It must also precede DecodeBlock, which skips the analyser when the stripes came
  // from the cache.
  const int fromCache = LoadStripes();
  stripesFromCache_.store(fromCache);

  for (int b = 0; b < count; ++b) blockEverDecoded_[b] = 0;
  decodedCount_.store(0);
  playing.store(0);
  scratching.store(0);
  ResetRenderState();
  ResetLoopPlay();

  // Without auto cueing the deck stands at the stored cue of the current index. With it, a newly
  // requested track takes the automatic cue-in point and asks for a return to it.
  if (!autoCueing_.load()) {
    takeAutoCueIn_.store(0);
    currentCuePos_.store(cuePoints_[currentCueIndex_.load()].load());
  } else if (takeAutoCueIn_.load()) {
    currentCuePos_.store(cuePoints_[kDeckAutoCueInSlot].load());
    cueReturnRequest_.store(1);
  } else {
    currentCuePos_.store(cuePoints_[currentCueIndex_.load()].load());
  }

  jogScratchMode.store(0);
  // Decoded before the track is announced, so that its start is in memory when loaded_ is set.
  DecodeBlock(0);
  if (fromCache) CalculateAutoCuePoints();

  fadeCounter_.store(fadeLength_);
  // The release store comes after the track's fields are filled: a thread that sees loaded_ with
  // acquire also sees length, cue points and the first block.
  loaded_.store(1, std::memory_order_release);
  ready_.store(1);
  eventWord.store(kDeckEventLoaded);
  if (!keepWhole_.load()) {
    if (DiskShouldStop()) return;
    // eventWord holds a single value, so the pause leaves kDeckEventLoaded standing for 100 ms
    // before the next event replaces it.
    usleep(100000);
    eventWord.store(kDeckEventAnalysisDone);
  }
}

void CSoundSource::CloseTrack() {
  // The analysis thread writes into the stripe, the record and the blocks: it ends first.
  delete analysisThread_;
  analysisThread_ = nullptr;

  if (loaded_.load()) {
    LeaveLoopNow();
    // Must run before anything is cleared, because the record takes its duration from length_ and
    // its file from the stripe.
    SaveStripes();
    loaded_.store(0, std::memory_order_release);
    const int count = blockCount_.load();
    // Forced, so that neither the keep flag, a track kept whole, a scratch nor a pending seek can
    // hold a block back.
    for (int b = 0; b < count; ++b) FreeBlock(b, 1);
    // Waits for renders that began while the track was loaded, so no renderer can reach
    // the codec or the freed blocks afterwards.
    FlushFreedBlocks();
    // Needed besides the flush, which returns without waiting when no block was freed.
    readGuard_.Synchronize();
    codec_->Close();
    blockCount_.store(0);
    length_.store(0);
    decodedCount_.store(0);
  }

  CDeckStripe* stripe = nullptr;
  {
    std::lock_guard<QZCriticalSection> lock(displayLock_);
    // Taken out under the display lock, so a panel that is drawing finishes first. The guard then
    // waits for renderers that may still hold the pointer, and only after that is the stripe
    // deleted.
    stripe = stripe_.exchange(nullptr);
    capacity_.store(0);
  }
  if (stripe) {
    readGuard_.Synchronize();
    delete stripe;
  }
}

void CSoundSource::DecodeBlock(int b) {
  const int count = blockCount_.load();
  // Indexes outside the track are ignored, so callers may pass b - 1 or b + 1 without checking.
  if (b < 0 || b >= count || b >= kDeckMaxBlocks) return;
  if (blocks_[b].load(std::memory_order_relaxed)) return;

  // A failed allocation leaves the block missing, and a later sweep tries again.
  TSoundBlock* block = new (std::nothrow) TSoundBlock;
  if (!block) {
    printdebugstring("ERROR -- could not allocate block from pool or memory !");
    return;
  }
  const int length = length_.load();
  const int first = kDeckBlockFrames * b;
  // The last block can be shorter: if the track is 500 frames longer than two blocks, block 2 has
  // frames = 500.
  const int frames = std::min(kDeckBlockFrames, length - first);
  // A shorter last block is read with the front end's minimum (the block buffer holds a
  // whole second) and keeps only its own frames.
  const int request = std::max(frames, CMasterCodec::kMinFramesPerRead);
  int got = codec_->GetSamplesShort(block->samples, request, first);
  // Drops frames read beyond the track's end and turns a negative result into 0. The rest of the
  // block is silence, so the renderer never meets uninitialised samples.
  got = std::clamp(got, 0, frames);
  if (got < kDeckBlockFrames) {
    std::memset(block->samples + 2 * got, 0,
                sizeof(int16_t) * 2 * static_cast<size_t>(kDeckBlockFrames - got));
  }
  block->framesRead = got;
  const bool fromCache = stripesFromCache_.load() != 0;
  if (analysisDone_.load() || fromCache || blockBpmFinal_.load()) {
    block->bpm.store(deckBpm_.load());
    block->bpmKnown.store(1);
  }
  // The first block and the last two stay in memory until the track closes: 0, 8 and 9 of 10.
  block->keep.store((b == 0 || b == count - 1 || b == count - 2) ? 1 : 0);

  if (!blockEverDecoded_[b] && !fromCache) {
    // The analyser writes plain floats: the block's levels go into the stripe from a copy.
    std::fill(std::begin(blockStripe_), std::end(blockStripe_), 0.0f);
    // Done only on a block's first decoding. A block that was freed and is read again must not be
    // counted or measured twice.
    analyser_->process(block->samples, got, 2, blockStripe_, 0);
    if (CDeckStripe* stripe = stripe_.load(std::memory_order_relaxed)) {
      stripe->Store(kDeckStripesPerBlock * b, blockStripe_, kDeckStripesPerBlock);
    }
    if (blocksAnalysed_.fetch_add(1) + 1 > count) {
      printdebugstring("ERROR -- reporting more blocks processed than there are!");
    }
  }
  blockEverDecoded_[b] = 1;

  // Published only when completely filled. The default sequentially consistent order matters: the
  // analysis thread sets blockBpmFinal_ and then looks for blocks, while this thread stores the
  // block and then tests the flag, so at least one of them sees the other.
  blocks_[b].store(block);
  blockState_[b].store(1);
  decodedCount_.fetch_add(1);
  // The analysis thread sets the final tempo and then walks the published blocks; a block
  // published while it walks takes the tempo here.
  if (blockBpmFinal_.load() && !block->bpmKnown.load()) {
    block->bpm.store(deckBpm_.load());
    block->bpmKnown.store(1);
  }

  if (keepWhole_.load()) {
    int expected = 0;
    // Posted only into an empty event word, so that it cannot overwrite a load or analysis event
    // not yet taken.
    eventWord.compare_exchange_strong(expected, kDeckEventBlockDecoded);
  }
}

// Only unlinks the block and puts it on the list. A renderer may still be reading it, so the
// memory is released later by FlushFreedBlocks.
void CSoundSource::FreeBlock(int b, int forced) {
  const int count = blockCount_.load();
  if (b < 0 || b >= count || b >= kDeckMaxBlocks) return;
  // A forced free (closing) cannot be put off: the block table is about to be forgotten.
  if (!forced && seekRequest_.load()) return;
  TSoundBlock* block = blocks_[b].load(std::memory_order_relaxed);
  if (!block) return;
  if (!forced) {
    if (block->keep.load() || keepWhole_.load()) return;
    if (scratching.load()) {
      // A scratch may swing anywhere near the hand: keep a window around the position.
      const double p = std::max(0.0, position_.load());
      // Limited before the conversion, because a double beyond the int range has no defined
      // result.
      const int c = static_cast<int>(std::min(p, 1e9)) / kDeckBlockFrames;
      if (std::abs(b - c) <= 30) return;
    }
  }
  blockState_[b].store(0);
  blocks_[b].store(nullptr);
  decodedCount_.fetch_sub(1);
  freedBlocks_[freedCount_++] = block;
}

void CSoundSource::FlushFreedBlocks() {
  if (freedCount_ == 0) return;
  // Must follow the unlinking: scopes opened from now on cannot find these blocks, and the older
  // ones are waited for.
  readGuard_.Synchronize();
  for (int i = 0; i < freedCount_; ++i) {
    delete freedBlocks_[i];
    freedBlocks_[i] = nullptr;
  }
  freedCount_ = 0;
}

// Returns 1 only when gain, tempo and the whole stripe file are there, which makes analysis
// unnecessary. On 0 a song found in the database still keeps its cue points, loops and equaliser
// values.
int CSoundSource::LoadStripes() {
  const std::string path = ToUtf8(requestedPath_);
  std::string folder = ToUtf8(dataFolder_);
  stripePath_.clear();
  if (!folder.empty()) {
    // Without a data folder there is no cache (never a path relative to the working folder).
    if (folder.back() != '/') folder += '/';
    stripePath_ = GetStripeFilePath(folder + "Stripes/", path);
  }

  TQZDatabaseItem item;
  {
    std::lock_guard<QZCriticalSection> lock(itemLock_);
    item = databaseItem_;
  }
  if (!FindSongInDatabase(fileName_, item)) {
    printdebugstring("QZSC LoadStripes fname=%s -- NOT found in database",
                     static_cast<const char*>(wxString(fileName_).utf8_str()));
    return 0;
  }
  // Tempos outside the sane range come from damaged records: unknown.
  if (!(item.bpm >= kDatabaseMinBpm && item.bpm <= kDatabaseMaxBpm)) item.bpm = 0.0f;
  {
    std::lock_guard<QZCriticalSection> lock(itemLock_);
    databaseItem_ = item;
  }
  for (int s = 0; s < kDeckLoopSlots; ++s) {
    loopSlots_[s][0].store(item.loops[s].in);
    loopSlots_[s][1].store(item.loops[s].out);
  }
  for (int c = 0; c < kDatabaseCueCount; ++c) cuePoints_[c].store(item.cues[c]);
  // Zero means unset here, so the defaults written by OpenTrack stay.
  if (item.cue_in > 0) cuePoints_[kDeckAutoCueInSlot].store(item.cue_in);
  if (item.cue_out > 0) cuePoints_[kDeckMixOutSlot].store(item.cue_out);
  currentCueIndex_.store(item.currentcue >= 0 && item.currentcue < 10 ? item.currentcue : 0);

  if (!item.pgain_present) {
    printdebugstring("QZSC LoadStripes -- song GAIN not analyzed");
    return 0;
  }
  if (item.bpm < 1.0f) {
    printdebugstring("QZSC LoadStripes -- song BPM not analyzed");
    return 0;
  }
  CDeckStripe* stripe = stripe_.load();
  const int count = stripe ? stripe->Count() : 0;
  // One element more than needed, so that the buffer is not empty for a count of 0.
  std::vector<float> read(static_cast<size_t>(count) + 1, 0.0f);
  const StripeReadResult result = stripePath_.empty() || !stripe
                                      ? StripeReadResult::kNotFound
                                      : ReadStripeFile(stripePath_, read.data(), count);
  switch (result) {
    case StripeReadResult::kNotFound:
      printdebugstring("QZSC LoadStripes -- stripe file not found");
      return 0;
    case StripeReadResult::kOpenError:
      printdebugstring("QZSC LoadStripes -- stripe file error on opening");
      return 0;
    case StripeReadResult::kShort:
      printdebugstring("QZSC LoadStripes -- stripe file error on reading");
      return 0;
    case StripeReadResult::kOk:
      break;
  }
  // Reached only after a complete read, so a short file leaves the stripe untouched for the
  // analyser to fill.
  stripe->Store(0, read.data(), count);
  deckBpm_.store(item.bpm);
  {
    CDeckReadScope scope(readGuard_);
    for (int b = 0; b < blockCount_.load(); ++b) {
      TSoundBlock* block = blocks_[b].load();
      if (!block) continue;
      block->bpm.store(item.bpm);
      block->bpmKnown.store(1);
    }
  }
  // DecodeBlock does not count blocks of a cached track, so all are reported as analysed here.
  blocksAnalysed_.store(blockCount_.load());
  stripeComplete_.store(1);
  return 1;
}

void CSoundSource::SaveStripes() {
  // The stripe file is written only when analysis is done, as unfinished levels would be taken for
  // a complete cache at the next load. The database record is stored in either case.
  if (analysisDone_.load() && !stripePath_.empty()) {
    if (const CDeckStripe* stripe = stripe_.load()) {
      const std::vector<float> values = stripe->Copy();
      WriteStripeFile(stripePath_, values.data(), stripe->Count());
    }
  }
  TQZDatabaseItem item;
  {
    std::lock_guard<QZCriticalSection> lock(itemLock_);
    databaseItem_.name = fileName_;
    databaseItem_.bpm = deckBpm_.load();
    // 44.1 frames make one millisecond: 441000 frames give 10000.
    databaseItem_.duration =
        static_cast<int32_t>(std::lrint(static_cast<double>(length_.load()) / 44.1));
    for (int s = 0; s < kDeckLoopSlots; ++s) {
      databaseItem_.loops[s].in = loopSlots_[s][0].load();
      databaseItem_.loops[s].out = loopSlots_[s][1].load();
    }
    const int index = currentCueIndex_.load();
    // While the load's return to the automatic cue-in point is still pending, the current
    // cue position holds that point, not the cue of the current index.
    if (index >= 0 && index < kDeckCueSlots && !takeAutoCueIn_.load()) {
      cuePoints_[index].store(currentCuePos_.load());
    }
    for (int c = 0; c < kDatabaseCueCount; ++c) databaseItem_.cues[c] = cuePoints_[c].load();
    databaseItem_.cue_in = cuePoints_[kDeckAutoCueInSlot].load();
    databaseItem_.cue_out = cuePoints_[kDeckMixOutSlot].load();
    databaseItem_.currentcue = index >= 0 && index < 10 ? index : 0;
    if (databaseItem_.pitch_key < 0 || databaseItem_.pitch_key > 24) databaseItem_.pitch_key = 0;
    // A copy, so that the database is called without holding the record's lock.
    item = databaseItem_;
  }
  AddOrUpdateSongInDatabase(item);
}

void* CSoundSource::AnalysisThreadFunction(void* deck) {
  static_cast<CSoundSource*>(deck)->AnalysisThreadBody();
  return nullptr;
}

void CSoundSource::AnalysisThreadBody() {
  eventWord.store(kDeckEventAnalysisStarted);
  // The analyser marks beats in a copy; the marks then go into the stripe on top of any the
  // audio thread added meanwhile.
  CDeckStripe* stripe = stripe_.load();
  int ok = 0;
  if (stripe) {
    const std::vector<float> before = stripe->Copy();
    std::vector<float> marked = before;
    ok = analyser_->detectAudioFeatures(marked.data(), stripe->Count());
    stripe->MergeChanges(before, marked);
  }
  if (ok) {
    float bpm = analyser_->getAverageBPM();
    // Written as a negation so that a tempo that is not a number also becomes 0.
    if (!(bpm > 0.0f)) bpm = 0.0f;
    deckBpm_.store(bpm);
    const float gain = analyser_->getAutoGain();
    std::lock_guard<QZCriticalSection> lock(itemLock_);
    databaseItem_.pitch_key = 0;
    // A track too short to measure has no gain.
    databaseItem_.pgain = IsMeasuredGain(gain) ? gain : 0.0f;
    databaseItem_.pgain_present = IsMeasuredGain(gain) ? 1 : 0;
  } else {
    printdebugstring("error: detectAudioFeatures failed");
    deckBpm_.store(0.0f);
    std::lock_guard<QZCriticalSection> lock(itemLock_);
    databaseItem_.pgain = 0.0f;
    databaseItem_.pgain_present = 0;
    databaseItem_.pitch_key = 0;
  }
  // Set before the walk below, so that a block decoded meanwhile takes its tempo in DecodeBlock.
  blockBpmFinal_.store(1);
  {
    CDeckReadScope scope(readGuard_);
    const int blocks = blockCount_.load();
    for (int b = 0; b < blocks; ++b) {
      TSoundBlock* block = blocks_[b].load();
      if (!block) continue;
      // Each block gets the tempo found at its first frame, which may differ from the deck's
      // average.
      block->bpm.store(ok ? analyser_->getBPM(kDeckBlockFrames * b) : 0.0f);
      block->bpmKnown.store(1);
    }
  }
  analysisDone_.store(1);
  CalculateAutoCuePoints();
  blocksAnalysed_.store(blockCount_.load());
  stripeComplete_.store(1);
  // Reported last, when tempo, beat marks and cue points are in place for whoever reacts to it.
  eventWord.store(kDeckEventAnalysisDone);
}
