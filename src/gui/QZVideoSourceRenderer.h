#ifndef QZ_GUI_QZVIDEOSOURCERENDERER_H
#define QZ_GUI_QZVIDEOSOURCERENDERER_H

// The picture pipeline of the video mixing window. For each of decks A and B a renderer
// keeps the karaoke pictures of the deck's picture decoder decoded a little ahead of the
// deck's play position in a ring of slots, filled by a decoding timer thread of its own;
// the main thread uploads, per deck, the picture nearest to the deck's position into a
// texture when it differs from the one shown, and the two textures are drawn summed with the
// video fader's weights. What is drawn carries a scene number, so that a canvas draws again
// only when its picture changed.
//
// Threads: the decoding thread writes slot pixels and times and reads the deck's position
// (atomics of the deck); the main thread uploads and draws. Each slot carries an atomic
// state: the decoding thread claims a slot (filling) before writing it and publishes it
// (ready) afterwards; the main thread uploads only a slot it has claimed from ready
// (uploading) and the decoding thread waits for such a slot to be given back. The ring's
// buffers are made and freed by the main thread only while the decoding thread is stopped.
// The seek announcement arrives on the audio thread and only sets an atomic flag.

#include <atomic>
#include <memory>
#include <vector>

#include "codecs/QZDecoderVideo.h"

class CAudioSignalSource;
class CQZTimerThread;
class QZTextureOpenGL;

// What the renderer needs of a deck's picture decoder (CDecoderVideo gives it).
// GetNextFrame leaves dst untouched when it delivers no picture.
class QZVideoFrameSource {
 public:
  virtual ~QZVideoFrameSource() = default;
  virtual int GetEvents() const = 0;
  virtual void SetEvents(int events) = 0;
  virtual int IsKaraoke() const = 0;
  virtual int GetFrameWidth() = 0;
  virtual int GetFrameHeight() = 0;
  virtual int GetSampleRate() = 0;
  virtual int GetNextFrame(void* dst, double* time, int seekFrame) = 0;
  virtual void SetSeekCallback(CDecoderVideo::SeekCallback callback, void* context) = 0;
  // Removes the callback only while context is still the one set, so a renderer going
  // away does not take the callback of a newer renderer of the same deck.
  virtual void WithdrawSeekCallback(void* context) = 0;
};

class CVideoSourceRenderer {
 public:
  enum { kRingSize = 128 };
  enum SlotState { kSlotEmpty = 0, kSlotFilling = 1, kSlotReady = 2, kSlotUploading = 3 };
  // Seconds decoded ahead of the deck's position.
  static constexpr double kLookAhead = 0.15;
  // A seek within this distance of a decoded picture decodes on without seeking.
  static constexpr double kSeekKeepsRing = 2.5;
  // Decode attempts of one fill.
  static constexpr int kFillAttempts = 64;

  // The deck's renderer with the picture decoder registered under the deck's index; a
  // deck without one gives an inert renderer.
  CVideoSourceRenderer(int deckIndex, int unused, CAudioSignalSource* audioSource);
  // A renderer over any picture source (not owned).
  CVideoSourceRenderer(int deckIndex, QZVideoFrameSource* frames,
                       CAudioSignalSource* audioSource);
  ~CVideoSourceRenderer();

  CVideoSourceRenderer(const CVideoSourceRenderer&) = delete;
  CVideoSourceRenderer& operator=(const CVideoSourceRenderer&) = delete;

  // Main thread.
  void StartPlayback();
  void StopPlayback();
  // Takes up the source's news and uploads the picture nearest to the deck's position when it
  // is another picture than the one uploaded last; true when what the renderer draws changed
  // (another picture, or none any more). A picture decoded again alike (a karaoke screen
  // drawn anew with the same pixels) is no change and is not uploaded.
  bool RenderToTexture();
  // Whether RenderToTexture has anything to take up: news of the source, or a nearest picture
  // other than the one uploaded last. Reads only.
  bool HasPictureNews() const;
  // Whether the renderer draws a picture now.
  bool DrawsAPicture() const;
  // One decoding pass; the decoding thread's body.
  void DVThreadFunction();
  void GetVideoSourcePosAndLen(double& position, double& length, int unused) const;
  // Audio thread (through the decoder's seek announcement).
  void RequestSeek();

  int GetDeckIndex() const { return deckIndex_; }
  int IsPlaying() const { return playing_.load(); }
  QZVideoFrameSource* GetFrameSource() const { return frames_; }
  QZTextureOpenGL* GetPictureTexture() const { return pictureTexture_.get(); }
  double GetLastUploadedTime() const { return lastUploadedTime_; }
  int GetLastWrittenSlot() const { return lastWrittenSlot_.load(); }
  int IsSeekRequested() const { return seekRequested_.load(); }
  // -1 for an empty slot or an index outside the ring.
  double GetSlotTime(int slot) const;
  int GetSlotState(int slot) const;
  int GetSlotWidth() const { return slotWidth_; }
  int GetSlotHeight() const { return slotHeight_; }

  // Tests drive the decoding passes themselves: with 0, playback starts no decoding
  // thread from then on.
  static void SetDecodingThreadEnabled(int enabled);

 private:
  struct Slot {
    unsigned char* pixels = nullptr;
    std::atomic<double> time{-1.0};
    std::atomic<int> state{kSlotEmpty};
  };

  void Init(int deckIndex, QZVideoFrameSource* frames, CAudioSignalSource* audioSource);
  // Decoding thread: takes the slot for writing, waiting while the main thread uploads
  // it; returns the state it had.
  int ClaimForWriting(Slot& slot);
  // Decodes the next picture into the slot after the last written one; 1 with its time.
  int DecodeNext(int seekFrame, double* time);
  void EmptyRing();
  // The slot nearest to seconds among those holding a picture (distance below 3600), or
  // -1; with readyOnly, only slots ready for upload.
  int NearestSlot(double seconds, bool readyOnly) const;

  std::unique_ptr<QZTextureOpenGL> pictureTexture_;
  // The pixels uploaded last, to tell a new picture from the same one decoded again.
  std::vector<unsigned char> uploadedPixels_;
  // Whether a picture was drawn when RenderToTexture last looked.
  bool drewAPicture_ = false;
  std::unique_ptr<QZTextureOpenGL> renderTargetTexture_;
  int deckIndex_ = 0;
  std::atomic<int> playing_{0};
  QZVideoFrameSource* frames_ = nullptr;
  std::unique_ptr<QZVideoFrameSource> ownedFrames_;
  CAudioSignalSource* audioSource_ = nullptr;
  double lastUploadedTime_ = -1.0;
  std::unique_ptr<CQZTimerThread> decodingThread_;
  Slot ring_[kRingSize];
  int ringSize_ = kRingSize;
  int slotWidth_ = -1;
  int slotHeight_ = -1;
  std::atomic<int> lastWrittenSlot_{-1};
  std::atomic<int> decodedSinceStart_{0};
  std::atomic<int> seekRequested_{0};
};

// The decoder's seek announcement: (renderer, seconds, flag).
void CVideoSourceRenderer_OnAnnounceSeekToSample(void* context, float seconds, int flag);

// Whether the video mixing window has anything to draw: a picture source is open on a deck,
// or a renderer still plays (its source closed since the last paint). Any thread.
bool VideoSourcesWantDrawing();
// Whether a renderer has a picture or news to take up (RenderInitial with upload would change
// something). Main thread.
bool VideoPicturesWaiting();
// A number that changes whenever what RenderMain draws changes: another picture uploaded, a
// picture gone, renderers made or deleted, the video fader moved. A canvas that drew at this
// number shows what it would draw now. Main thread.
unsigned VideoSceneNumber();
// What RenderMain draws changed in a way the renderers cannot see (the video fader).
void VideoSceneChanged();
void InitVideoSourceRenderers(int opengl);
void DeinitVideoSourceRenderers(int opengl);
// Uploads the decks' newest pictures when upload is set: the scene number moves on when what
// is drawn changed.
int RenderInitial(double delta, int upload, int width, int height, int clear, void*, void*);
int RenderMain(double delta, int unused, int width, int height, int clear, void*, void*);
void RenderBeginScene(int clear);
void setVideoEffect(int deck, int effect, int force);
void setVideoTransition(int transition);

// Renderers of decks A and B; null until the output canvas is first painted.
extern CVideoSourceRenderer* VideoSourceRenderer[2];
// The video fader, 0..1: the weight of deck B's picture (set by the video mixing window).
extern double alpha_video_crossfader;
extern int videoEffectsDisabled;
extern float VideoCurrentMix;
extern int VideoCurrentEffect[2];
extern int VideoCurrentTransition;
// Seconds of drawing, kept by RenderInitial, wrapping at 100 pi.
extern double VideoRunningTime;

#endif  // QZ_GUI_QZVIDEOSOURCERENDERER_H
