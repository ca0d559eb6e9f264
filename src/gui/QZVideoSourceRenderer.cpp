/*
 * Two deck renderers turn decoded pictures into textures, and RenderMain blends those by the
 * fader's weights. On the main thread RenderInitial calls RenderToTexture, which takes up the
 * source's open and close events, makes or frees the ring and uploads the slot nearest to the play
 * position. On the timer thread DVThreadFunction refills the ring through DecodeNext, seeking
 * first when the deck has jumped. The two threads meet only in atomics, above all the slot states,
 * which are claimed by compare-and-exchange instead of a lock. InitVideoSourceRenderers has to run
 * first: both render calls return early while either deck's entry is null.
 */
#include "gui/QZVideoSourceRenderer.h"

#include <GL/glew.h>

extern "C" {
#include <libavutil/mem.h>
}

#include <cmath>
#include <cstring>
#include <thread>

#include "common/QZCommonUtils.h"
#include "common/QZMultiTasking.h"
#include "dsp/CAudioSignalSource.h"
#include "gui/QZAppServices.h"
#include "opengl_directx/QZTextureOpenGL.h"
#include "platform/RealtimeCheck.h"

CVideoSourceRenderer* VideoSourceRenderer[2] = {nullptr, nullptr};
int videoEffectsDisabled = 1;
float VideoCurrentMix = 0.5f;
int VideoCurrentEffect[2] = {0, 0};
int VideoCurrentTransition = 0;
double VideoRunningTime = 0.0;

namespace {

std::atomic<int> decodingThreadEnabled{1};
// Renderers between StartPlayback and StopPlayback.
std::atomic<int> playingRenderers{0};
// Moves on with every change of what RenderMain draws (main thread).
unsigned sceneNumber = 0;

// At 25 ms a pass, about six passes fit into the 0.15 s of kLookAhead, so a late pass or two still
// leaves pictures to show.
constexpr int kDecodingPeriodMs = 25;
constexpr int kDecodingPriority = 1;
// Slot distances at or beyond this count as "no picture near".
constexpr double kNoDistance = 3600.0;
// The running time wraps here (100 pi) so shader time stays precise.
constexpr double kRunningTimeWrap = 314.1592653589793;
// Deck positions and lengths are divided by this to get seconds: 441000 becomes 10.0. Seek places
// use the source's own sample rate instead.
constexpr double kDeckRate = 44100.0;
// Below this frame width a decoder has nothing to show.
constexpr int kMinDrawnWidth = 11;

// The deck's karaoke decoder as a picture source.
class DecoderFrameSource : public QZVideoFrameSource {
 public:
  // The decoder is borrowed, not owned, so it has to outlive this adapter.
  explicit DecoderFrameSource(CDecoderVideo* decoder) : decoder_(decoder) {}
  int GetEvents() const override { return decoder_->GetEvents(); }
  void SetEvents(int events) override { decoder_->SetEvents(events); }
  int IsKaraoke() const override { return decoder_->IsKaraoke(); }
  int GetFrameWidth() override { return decoder_->GetFrameWidth(); }
  int GetFrameHeight() override { return decoder_->GetFrameHeight(); }
  int GetSampleRate() override { return decoder_->GetSampleRate(); }
  int GetNextFrame(void* dst, double* time, int seekFrame) override {
    return decoder_->GetNextFrame(dst, time, seekFrame);
  }
  void SetSeekCallback(CDecoderVideo::SeekCallback callback, void* context) override {
    decoder_->SetSeekCallback(callback, context);
  }
  void WithdrawSeekCallback(void* context) override { decoder_->WithdrawSeekCallback(context); }

 private:
  CDecoderVideo* decoder_;
};

// A plain function for the timer thread to call; the argument is the renderer, which must stay
// alive until StopPlayback has reset the thread.
void* DV_thread_function(void* renderer) {
  static_cast<CVideoSourceRenderer*>(renderer)->DVThreadFunction();
  return nullptr;
}

}  // namespace

void CVideoSourceRenderer::SetDecodingThreadEnabled(int enabled) {
  // Only StartPlayback reads this flag, so a thread that already runs goes on.
  decodingThreadEnabled.store(enabled ? 1 : 0);
}

CVideoSourceRenderer::CVideoSourceRenderer(int deckIndex, int unused,
                                           CAudioSignalSource* audioSource) {
  CDecoderVideo* decoder = CDecoderVideo::GetCodecById(deckIndex);
  // Without a decoder frames_ stays null, and the public methods that use the source test for that
  // and do nothing.
  if (!decoder) {
    printdebugstring("CVideoSourceRenderer -- ERROR -- can not get codec object");
    deckIndex_ = deckIndex;
    audioSource_ = audioSource;
    return;
  }
  ownedFrames_ = std::make_unique<DecoderFrameSource>(decoder);
  Init(deckIndex, ownedFrames_.get(), audioSource);
}

CVideoSourceRenderer::CVideoSourceRenderer(int deckIndex, QZVideoFrameSource* frames,
                                           CAudioSignalSource* audioSource) {
  Init(deckIndex, frames, audioSource);
}

void CVideoSourceRenderer::Init(int deckIndex, QZVideoFrameSource* frames,
                                CAudioSignalSource* audioSource) {
  deckIndex_ = deckIndex;
  frames_ = frames;
  audioSource_ = audioSource;
  // Registered last, once the fields are set, because an announcement may come from the audio
  // thread as soon as the callback is known.
  if (frames_) frames_->SetSeekCallback(&CVideoSourceRenderer_OnAnnounceSeekToSample, this);
}

CVideoSourceRenderer::~CVideoSourceRenderer() {
  // No announcement may reach this renderer once it is gone.
  if (frames_) frames_->WithdrawSeekCallback(this);
  // Ends the thread and frees the buffers before the members, an owned frame source among them,
  // are destroyed.
  StopPlayback();
}

void CVideoSourceRenderer_OnAnnounceSeekToSample(void* context, float seconds, int flag) {
  KOVA_AUDIO_THREAD_CODE();
  // The announced seconds are not used: the decoding pass reads the deck's position itself when it
  // takes up the request.
  if (context) static_cast<CVideoSourceRenderer*>(context)->RequestSeek();
}

void CVideoSourceRenderer::RequestSeek() {
  // Several seeks before the next pass merge into one flag, and the pass aims at wherever the deck
  // is by then.
  if (frames_ && frames_->IsKaraoke()) seekRequested_.store(1);
}

double CVideoSourceRenderer::GetSlotTime(int slot) const {
  if (slot < 0 || slot >= ringSize_ || ring_[slot].state.load() == kSlotEmpty) return -1.0;
  // A slot that is being refilled still gives its old time, since DecodeNext stores the new one
  // only after the decoder has delivered.
  return ring_[slot].time.load();
}

int CVideoSourceRenderer::GetSlotState(int slot) const {
  if (slot < 0 || slot >= ringSize_) return -1;
  return ring_[slot].state.load();
}

void CVideoSourceRenderer::GetVideoSourcePosAndLen(double& position, double& length, int) const {
  position = audioSource_ ? audioSource_->GetCurrentPos() / kDeckRate : 0.0;
  length = audioSource_ ? audioSource_->GetLength() / kDeckRate : 0.0;
}

// ---- Start and stop (main thread) ------------------------------------------------------

void CVideoSourceRenderer::StartPlayback() {
  if (playing_.load() || !frames_) return;
  // A decoder that has no picture size yet (closed again) gives nothing to size the ring by.
  const int w = frames_->GetFrameWidth();
  const int h = frames_->GetFrameHeight();
  if (w <= 0 || h <= 0) return;
  lastUploadedTime_ = -1.0;
  uploadedPixels_.clear();
  lastWrittenSlot_.store(-1);
  seekRequested_.store(0);
  // Four bytes a pixel: 300 by 216 gives 259,200 bytes a slot and about 33 MB for the 128 slots.
  // The cast comes first so that the product is formed in size_t, not int.
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  for (int i = 0; i < ringSize_; ++i) {
    ring_[i].pixels = static_cast<unsigned char*>(av_malloc(bytes));
    ring_[i].time.store(-1.0);
    ring_[i].state.store(kSlotEmpty);
  }
  // All buffers or none: av_free accepts null, so the clean-up can run over the whole ring
  // whichever slot failed. playing_ is still 0 then, and a later call may try again.
  for (int i = 0; i < ringSize_; ++i) {
    if (!ring_[i].pixels) {
      printdebugstring("error: StartPlayback: no memory for the picture ring");
      for (int j = 0; j < ringSize_; ++j) {
        av_free(ring_[j].pixels);
        ring_[j].pixels = nullptr;
      }
      return;
    }
  }
  slotWidth_ = w;
  slotHeight_ = h;
  // While this is 0 a requested seek is held back, so the first pass after a start decodes from
  // where the source stands and a later pass seeks.
  decodedSinceStart_.store(0);
  playingRenderers.fetch_add(1);
  // The thread is made only when buffers and sizes stand. A pass that comes before playing_ is set
  // below returns at once.
  if (decodingThreadEnabled.load()) {
    decodingThread_ = std::make_unique<CQZTimerThread>(&DV_thread_function, this,
                                                       kDecodingPriority, kDecodingPeriodMs);
  }
  playing_.store(1);
}

void CVideoSourceRenderer::StopPlayback() {
  if (!playing_.load()) return;
  playing_.store(0);
  playingRenderers.fetch_sub(1);
  // Must come after playing_ is cleared, so that new passes return early, and before the buffers
  // are freed, because a running pass writes into them.
  decodingThread_.reset();
  lastWrittenSlot_.store(-1);
  for (int i = 0; i < ringSize_; ++i) {
    av_free(ring_[i].pixels);
    ring_[i].pixels = nullptr;
    ring_[i].time.store(-1.0);
    ring_[i].state.store(kSlotEmpty);
  }
  slotWidth_ = slotHeight_ = -1;
}

// ---- Decoding (decoding thread) --------------------------------------------------------

int CVideoSourceRenderer::ClaimForWriting(Slot& slot) {
  // Returns the state the slot had, so that the caller can put it back when nothing is decoded. If
  // the main thread turns ready into uploading between the load and the exchange, the exchange
  // fails and the loop looks again.
  for (;;) {
    int state = slot.state.load();
    if (state == kSlotUploading) {
      // The main thread is uploading this picture; it gives it back within one upload.
      std::this_thread::yield();
      continue;
    }
    if (slot.state.compare_exchange_weak(state, kSlotFilling)) return state;
  }
}

void CVideoSourceRenderer::EmptyRing() {
  for (int i = 0; i < ringSize_; ++i) {
    // Claiming waits for an upload to end, so a picture is not withdrawn while the main thread
    // reads it.
    ClaimForWriting(ring_[i]);
    ring_[i].time.store(-1.0);
    ring_[i].state.store(kSlotEmpty);
  }
  // From -1 the next decode goes to slot 0.
  lastWrittenSlot_.store(-1);
}

int CVideoSourceRenderer::DecodeNext(int seekFrame, double* time) {
  // The ring holds pictures of its own size only; a decoder whose size changed waits for
  // the main thread to rebuild the ring.
  if (frames_->GetFrameWidth() != slotWidth_ || frames_->GetFrameHeight() != slotHeight_) {
    return 0;
  }
  // Slots are reused in turn: after 127 comes (127 + 1) % 128 = 0, which overwrites the oldest
  // picture.
  const int index = (lastWrittenSlot_.load() + 1) % ringSize_;
  Slot& slot = ring_[index];
  const int previous = ClaimForWriting(slot);
  double t = 0.0;
  if (!frames_->GetNextFrame(slot.pixels, &t, seekFrame)) {
    // Nothing was written: the slot keeps what it held.
    slot.state.store(previous == kSlotFilling ? kSlotEmpty : previous);
    return 0;
  }
  // The time goes in before the state: whoever reads ready also finds the pixels and time that
  // belong to it. lastWrittenSlot_ moves only on success, so a failed decode tries the same slot
  // again.
  slot.time.store(t);
  slot.state.store(kSlotReady);
  lastWrittenSlot_.store(index);
  if (time) *time = t;
  return 1;
}

int CVideoSourceRenderer::NearestSlot(double seconds, bool readyOnly) const {
  int best = -1;
  double bestDistance = kNoDistance;
  for (int i = 0; i < ringSize_; ++i) {
    const int state = ring_[i].state.load();
    const bool holds = readyOnly ? state == kSlotReady
                                 : (state == kSlotReady || state == kSlotUploading);
    if (!holds) continue;
    const double d = std::fabs(ring_[i].time.load() - seconds);
    // Distance counts in both directions, so a picture slightly ahead can win: at 10.0 s, 10.03
    // beats 9.96. On a tie the lower slot stays.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void CVideoSourceRenderer::DVThreadFunction() {
  // A pending event means the main thread may be about to replace the ring, so nothing is decoded
  // until the event is cleared.
  if (!frames_ || !playing_.load() || frames_->GetEvents() != 0) return;
  double p = 0.0, len = 0.0;
  GetVideoSourcePosAndLen(p, len, 0);
  double target = p + kLookAhead;
  // Near the end the target wraps: at 179.9 of 180.0 s it is 180.05 - 180.0 = 0.05. Pictures from
  // the end already lie past that, so the pass does not ask for more beyond the end.
  if (target > len) target -= len;

  double newest = -1.0;
  for (int i = 0; i < ringSize_; ++i) {
    const int state = ring_[i].state.load();
    if (state == kSlotReady || state == kSlotUploading) newest = std::max(newest, ring_[i].time.load());
  }
  // A requested seek passes this test by, because after a jump back the old pictures carry later
  // times and would look like enough.
  if (!seekRequested_.load() && newest >= target) return;

  int seekFrame = -1;
  const int nearest = NearestSlot(p, false);
  const bool nearPicture =
      nearest >= 0 && std::fabs(ring_[nearest].time.load() - p) <= kSeekKeepsRing;
  // The source is repositioned only if no held picture lies within kSeekKeepsRing of the deck;
  // otherwise decoding simply goes on from where it is. The old pictures are dropped so that none
  // from the former place is shown.
  if (!nearPicture && decodedSinceStart_.load() && seekRequested_.load()) {
    seekRequested_.store(0);
    EmptyRing();
    const int rate = frames_->GetSampleRate();
    const long f = std::lrint(rate * p);
    // Counted in samples and set one second early, but not below 0: at rate 44100, 10.0 s gives
    // 441000 - 44100 = 396900, and 0.5 s gives 0.
    seekFrame = f - rate > 0 ? static_cast<int>(f - rate) : 0;
  }

  double decoded = -1.0;
  double t = 0.0;
  if (DecodeNext(seekFrame, &t)) decoded = t;
  decodedSinceStart_.store(1);
  if (frames_->GetEvents() != 0) return;

  // Catches up until a picture lies half the look-ahead past the position: at 30.0 s, one at
  // 30.075 or later. The seek place is not passed again, and the attempt limit ends the pass when
  // the source delivers nothing.
  for (int attempt = 0; attempt < kFillAttempts; ++attempt) {
    if (decoded >= p + kLookAhead / 2 || frames_->GetEvents() != 0) break;
    if (DecodeNext(-1, &t)) decoded = std::max(decoded, t);
  }
}

// ---- Upload (main thread) --------------------------------------------------------------

bool CVideoSourceRenderer::DrawsAPicture() const {
  // The texture outlives StopPlayback, so the source's width decides as well; a closed source
  // without a size is no longer drawn.
  return frames_ && frames_->GetFrameWidth() >= kMinDrawnWidth && pictureTexture_;
}

bool CVideoSourceRenderer::HasPictureNews() const {
  if (!frames_) return false;
  // The tests follow the decisions of RenderToTexture without changing anything, so a change in
  // one belongs in the other too.
  if (DrawsAPicture() != drewAPicture_) return true;
  const int events = frames_->GetEvents();
  if (events & CDecoderVideo::kEventOpened) return true;
  // A stopped renderer has news only when its source is open with no event left, the case in which
  // RenderToTexture starts it late. A closing means nothing to it.
  if (!playing_.load()) return events == 0 && frames_->GetFrameWidth() > 0;
  if (events & CDecoderVideo::kEventClosed) return true;
  if (frames_->GetFrameWidth() != slotWidth_ || frames_->GetFrameHeight() != slotHeight_) {
    return true;
  }
  double p = 0.0, len = 0.0;
  GetVideoSourcePosAndLen(p, len, 0);
  const int index = NearestSlot(p, true);
  // Compares times, not pixels, so this may answer true for a picture that RenderToTexture then
  // finds to be the same.
  return index >= 0 && ring_[index].time.load() != lastUploadedTime_;
}

bool CVideoSourceRenderer::RenderToTexture() {
  if (!frames_) return false;
  // Whether a picture is drawn at all changes with the source too (a closed source has no
  // picture size): against what the last call found.
  const auto drawnChanged = [this] {
    const bool draws = DrawsAPicture();
    const bool changed = draws != drewAPicture_;
    drewAPicture_ = draws;
    return changed;
  };
  const int events = frames_->GetEvents();
  // Closing is handled before opening: with both pending, the old ring goes first and the new one
  // takes the new source's size.
  if (events & CDecoderVideo::kEventClosed) StopPlayback();
  if (events & CDecoderVideo::kEventOpened) {
    StartPlayback();
    // Lets the decoding passes begin. It is cleared even if StartPlayback failed; the branch below
    // then tries again while the source has a size.
    frames_->SetEvents(0);
  } else if (!events && !playing_.load() && frames_->GetFrameWidth() > 0) {
    // The source opened before this renderer was made (the window was made again while a song
    // played): an earlier renderer took the opening's news. This one plays from the deck's
    // place, which the source's pictures are taken to as a seek takes them.
    StartPlayback();
    seekRequested_.store(1);
  }
  if (playing_.load() && (frames_->GetFrameWidth() != slotWidth_ ||
                          frames_->GetFrameHeight() != slotHeight_)) {
    // The pictures changed size (or the decoder closed unseen): the ring is made anew.
    StopPlayback();
    StartPlayback();
  }
  if (!playing_.load()) return drawnChanged();

  double p = 0.0, len = 0.0;
  GetVideoSourcePosAndLen(p, len, 0);
  const int index = NearestSlot(p, true);
  if (index < 0) return drawnChanged();
  Slot& slot = ring_[index];
  int expected = kSlotReady;
  // The decoding thread may have claimed the slot since NearestSlot looked; the picture is then
  // left for a later call.
  if (!slot.state.compare_exchange_strong(expected, kSlotUploading)) return drawnChanged();
  const double t = slot.time.load();
  bool changed = false;
  if (t != lastUploadedTime_) {
    // Noted before the pixels are compared, so that a picture found to be the same is not compared
    // again on every call.
    lastUploadedTime_ = t;
    const size_t bytes = static_cast<size_t>(slotWidth_) * slotHeight_ * 4;
    // A karaoke screen is drawn anew many times a second with the same pixels: only a picture
    // that differs from the one shown is uploaded, and only then is the scene drawn again.
    const bool same = pictureTexture_ && uploadedPixels_.size() == bytes &&
                      std::memcmp(uploadedPixels_.data(), slot.pixels, bytes) == 0;
    if (!same) {
      if (!pictureTexture_) pictureTexture_ = std::make_unique<QZTextureOpenGL>();
      if (pictureTexture_->initWithOrRefreshData(slot.pixels, slotWidth_, slotHeight_,
                                                  kQZPixelFormatBGRA, 0)) {
        uploadedPixels_.assign(slot.pixels, slot.pixels + bytes);
      } else {
        printdebugstring("error: RenderToTexture: can not refresh data");
        // Texture and saved pixels go together, so the next picture cannot be taken for one
        // already shown.
        pictureTexture_.reset();
        uploadedPixels_.clear();
      }
      changed = true;
    }
  }
  // Every path from the claim has to reach this store: ClaimForWriting waits for as long as the
  // slot is uploading.
  slot.state.store(kSlotReady);
  // Called on a line of its own because it also updates drewAPicture_; inside the || it would be
  // skipped whenever changed is true.
  const bool drawn = drawnChanged();
  return changed || drawn;
}

// ---- The window's calls ----------------------------------------------------------------

bool VideoSourcesWantDrawing() {
  return CDecoderVideo::OpenCount() > 0 || playingRenderers.load() > 0;
}

bool VideoPicturesWaiting() {
  for (const CVideoSourceRenderer* renderer : VideoSourceRenderer) {
    if (renderer && renderer->HasPictureNews()) return true;
  }
  return false;
}

unsigned VideoSceneNumber() {
  return sceneNumber;
}

void VideoSceneChanged() {
  // An unsigned count may wrap, so compare scene numbers for equality, not for order.
  ++sceneNumber;
}

void InitVideoSourceRenderers(int opengl) {
  QZAppServices& services = GetAppServices();
  for (int deck = 0; deck < 2; ++deck) {
    // Renderers that exist are kept, so repeated calls make only the ones that are absent.
    if (VideoSourceRenderer[deck]) continue;
    VideoSourceRenderer[deck] = new CVideoSourceRenderer(deck, 0, services.getDeckAudioSource(deck));
    VideoSceneChanged();
  }
}

void DeinitVideoSourceRenderers(int opengl) {
  printdebugstring("DeinitVideoSourceRenderers opengl=%d", opengl);
  // Taken by reference so that the array's own entries become null and InitVideoSourceRenderers
  // can fill them again.
  for (CVideoSourceRenderer*& renderer : VideoSourceRenderer) {
    if (renderer) VideoSceneChanged();
    delete renderer;
    renderer = nullptr;
  }
}

int RenderInitial(double delta, int upload, int width, int height, int clear, void*, void*) {
  VideoRunningTime += delta;
  // Subtracted rather than set to 0, so the remainder is kept: 314.20 becomes about 0.04.
  if (VideoRunningTime > kRunningTimeWrap) VideoRunningTime -= kRunningTimeWrap;
  if (!VideoSourceRenderer[0] || !VideoSourceRenderer[1]) return 1;
  if (upload) {
    // Both are taken up, whatever the first answers.
    const bool a = VideoSourceRenderer[0]->RenderToTexture();
    const bool b = VideoSourceRenderer[1]->RenderToTexture();
    if (a || b) VideoSceneChanged();
  }
  return 1;
}

void RenderBeginScene(int clear) {
  // Without clear the caller's matrix and GL state stay as they are.
  if (!clear) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -2.0f);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

int RenderMain(double delta, int, int width, int height, int clear, void*, void*) {
  if (!VideoSourceRenderer[0] || !VideoSourceRenderer[1]) return 1;
  const double x = alpha_video_crossfader;
  // The weights add up to 1: a fader at 0.25 gives deck A 0.75 and deck B 0.25.
  const float weights[2] = {static_cast<float>(1.0 - x), static_cast<float>(x)};
  RenderBeginScene(clear);
  if (clear) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Follows the fader in steps of at least 0.001; the weights above use the exact value.
  if (std::fabs(x - VideoCurrentMix) >= 0.001) VideoCurrentMix = static_cast<float>(x);
  for (int deck = 0; deck < 2; ++deck) {
    CVideoSourceRenderer* r = VideoSourceRenderer[deck];
    if (r->DrawsAPicture()) {
      r->GetPictureTexture()->draw(0, r->GetDeckIndex(), weights[deck], 0);
    }
  }
  return 1;
}

void setVideoEffect(int deck, int effect, int force) {
  // The deck number indexes a two-entry array, so other numbers are ignored.
  if (deck < 0 || deck > 1) return;
  if (VideoCurrentEffect[deck] == effect && !force) return;
  VideoCurrentEffect[deck] = effect;
}

void setVideoTransition(int transition) {
  if (VideoCurrentTransition != transition) VideoCurrentTransition = transition;
}
