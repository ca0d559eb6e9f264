// The karaoke picture pipeline: the ring decoded ahead of the deck (seeks that keep it,
// seeks that restart it a second early, the look-ahead wrapping at the track's end), the
// ring made only for a real picture size and made anew when it changes, and the mix read
// back from the output canvas: solid pictures and generated karaoke pairs of decks A and B
// crossfaded, with and without pixel buffers, and a stress run of decoding, uploads,
// seeks, opens and closes in which no uploaded picture is torn.
#include "gui/QZVideoSourceRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "codecs/QZDecoderVideo.h"
#include "fixtures/CdgWriter.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "fixtures/VideoWindowFixture.h"
#include "opengl_directx/QZTextureOpenGL.h"

namespace {

using kova::test::Bgra;
using kova::test::DeckPosition;
using kova::test::SolidFrames;
using kova::test::VideoWindowFixture;

// ---- The ring, driven pass by pass (no drawing) ----------------------------------------

class RendererRing : public ::testing::Test {
 protected:
  void SetUp() override {
    CVideoSourceRenderer::SetDecodingThreadEnabled(0);
    renderer_ = std::make_unique<CVideoSourceRenderer>(0, &frames_, &deck_);
  }
  void TearDown() override {
    renderer_.reset();
    CVideoSourceRenderer::SetDecodingThreadEnabled(1);
  }
  // The open is taken up as a paint would take it (nothing is uploaded while the ring is
  // empty, so no drawing context is needed).
  void TakeUpOpen() {
    renderer_->RenderToTexture();
    ASSERT_TRUE(renderer_->IsPlaying());
    ASSERT_EQ(frames_.GetEvents(), 0);
  }
  std::vector<double> SlotTimes(int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(renderer_->GetSlotTime(i));
    return times;
  }

  SolidFrames frames_{Bgra{10, 20, 30, 255}};
  DeckPosition deck_;
  std::unique_ptr<CVideoSourceRenderer> renderer_;
};

TEST_F(RendererRing, DecodesAFewPicturesAheadOfTheDeck) {
  TakeUpOpen();
  EXPECT_EQ(renderer_->GetSlotWidth(), 400);
  EXPECT_EQ(renderer_->GetSlotHeight(), 300);
  // At 0 s: pictures until one reaches 0.075 s.
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), 3);
  const std::vector<double> first = SlotTimes(4);
  EXPECT_DOUBLE_EQ(first[0], 0.0);
  EXPECT_DOUBLE_EQ(first[1], 0.04);
  EXPECT_DOUBLE_EQ(first[2], 0.08);
  EXPECT_EQ(first[3], -1.0);
  EXPECT_EQ(renderer_->GetLastWrittenSlot(), 2);
  EXPECT_EQ(renderer_->GetSlotState(2), CVideoSourceRenderer::kSlotReady);
  EXPECT_EQ(renderer_->GetSlotState(3), CVideoSourceRenderer::kSlotEmpty);
  // The newest picture (0.08) is short of 0.15 s ahead: one more each pass until it is not.
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), 4);
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), 5);
  EXPECT_DOUBLE_EQ(renderer_->GetSlotTime(4), 0.16);
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), 5);
  EXPECT_TRUE(frames_.Seeks().empty());
  // While an open or close waits for the main thread, the pass does nothing.
  deck_.SetSeconds(1.0);
  frames_.SetEvents(CDecoderVideo::kEventClosed);
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), 5);
}

TEST_F(RendererRing, ShortSeeksKeepTheRingLongOnesRestartASecondEarlier) {
  TakeUpOpen();
  renderer_->DVThreadFunction();  // 0, 0.04, 0.08

  // 2 s on: a picture lies within 2.5 s, so decoding goes on without seeking and the
  // request stays.
  deck_.SetSeconds(2.0);
  frames_.AnnounceSeek(2.0);
  EXPECT_EQ(renderer_->IsSeekRequested(), 1);
  renderer_->DVThreadFunction();
  EXPECT_TRUE(frames_.Seeks().empty());
  EXPECT_EQ(renderer_->IsSeekRequested(), 1);
  EXPECT_DOUBLE_EQ(renderer_->GetSlotTime(0), 0.0) << "the ring is kept";
  // The fill stops at the first picture of at least 2.075 s, within 64 attempts.
  const int last = renderer_->GetLastWrittenSlot();
  EXPECT_NEAR(renderer_->GetSlotTime(last), 2.08, 1e-9);

  // To 10 s: nothing near, so the ring restarts one second before the new place.
  deck_.SetSeconds(10.0);
  frames_.AnnounceSeek(10.0);
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Seeks(), (std::vector<int>{441000 - 44100}));
  EXPECT_EQ(renderer_->IsSeekRequested(), 0);
  EXPECT_DOUBLE_EQ(renderer_->GetSlotTime(0), 9.0);
  EXPECT_NEAR(renderer_->GetSlotTime(renderer_->GetLastWrittenSlot()), 10.08, 1e-9);
  EXPECT_EQ(renderer_->GetLastWrittenSlot(), 27);
  EXPECT_EQ(renderer_->GetSlotTime(28), -1.0) << "the older pictures were dropped";
  EXPECT_EQ(renderer_->GetSlotTime(60), -1.0);

  // Near the start, one second earlier is before the track: frame 0.
  deck_.SetSeconds(0.5);
  frames_.AnnounceSeek(0.5);
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Seeks(), (std::vector<int>{441000 - 44100, 0}));
  EXPECT_DOUBLE_EQ(renderer_->GetSlotTime(0), 0.0);
}

TEST_F(RendererRing, SeekRequestsNeedAKaraokeFileAndAPictureSinceTheStart) {
  frames_.karaoke.store(0);
  frames_.AnnounceSeek(3.0);
  EXPECT_EQ(renderer_->IsSeekRequested(), 0);
  frames_.karaoke.store(1);
  TakeUpOpen();
  // A request before anything was decoded does not seek: decoding starts at the top and
  // fills for 64 attempts (to 2.6 s).
  deck_.SetSeconds(10.0);
  frames_.AnnounceSeek(10.0);
  renderer_->DVThreadFunction();
  EXPECT_TRUE(frames_.Seeks().empty());
  EXPECT_DOUBLE_EQ(renderer_->GetSlotTime(0), 0.0);
  EXPECT_EQ(frames_.Calls(), 65);
  // The next pass finds nothing near 10 s and seeks.
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Seeks(), (std::vector<int>{441000 - 44100}));
}

TEST_F(RendererRing, NearTheEndTheLookAheadWrapsAndDecodesNothing) {
  deck_.length.store(30 * 44100);
  TakeUpOpen();
  renderer_->DVThreadFunction();  // up to 0.08 s
  const int calls = frames_.Calls();
  // At 29.9 s the target wraps to 0.05 s, which the ring already covers.
  deck_.SetSeconds(29.9);
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), calls);
  // At 29.8 s it is 29.95 s: decoding goes on.
  deck_.SetSeconds(29.8);
  renderer_->DVThreadFunction();
  EXPECT_GT(frames_.Calls(), calls);
}

// The window was made again while a song played: the renderer before it took the news of the
// source's opening, and the new one plays from the source all the same; once the source closed,
// one made then does not.
TEST_F(RendererRing, ARendererMadeWhileItsSourceIsOpenPlaysFromIt) {
  TakeUpOpen();
  renderer_.reset();
  CVideoSourceRenderer again(0, &frames_, &deck_);
  again.RenderToTexture();
  EXPECT_TRUE(again.IsPlaying());
  EXPECT_EQ(again.GetSlotWidth(), 400);
  again.DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), 3) << "it decodes ahead of the deck";

  frames_.width.store(-1);
  frames_.height.store(-1);
  frames_.SetEvents(CDecoderVideo::kEventClosed);
  again.RenderToTexture();
  EXPECT_FALSE(again.IsPlaying());
  frames_.SetEvents(0);
  CVideoSourceRenderer afterTheClose(0, &frames_, &deck_);
  afterTheClose.RenderToTexture();
  EXPECT_FALSE(afterTheClose.IsPlaying());
}

// The DJ brought the window back long after the one before went: the source's pictures stand
// where the renderer before left them, and the new one goes to the deck's place as a seek takes
// it there, rather than play on from there, behind the song.
TEST_F(RendererRing, ARendererMadeLongAfterTheOneBeforeWentGoesToTheDecksPlace) {
  deck_.length.store(60 * 44100);
  deck_.SetSeconds(1.0);
  TakeUpOpen();
  renderer_->DVThreadFunction();  // up to 1.08 s
  renderer_.reset();
  deck_.SetSeconds(21.0);
  CVideoSourceRenderer again(0, &frames_, &deck_);
  again.RenderToTexture();
  ASSERT_TRUE(again.IsPlaying());
  // Its first pass decodes on from where the source stood; the next finds nothing near the
  // deck and goes there, a second early.
  again.DVThreadFunction();
  again.DVThreadFunction();
  EXPECT_EQ(frames_.Seeks(), (std::vector<int>{21 * 44100 - 44100}));
  EXPECT_NEAR(again.GetSlotTime(again.GetLastWrittenSlot()), 21.08, 1e-9)
      << "the pictures it holds reach the deck's place";
}

TEST_F(RendererRing, TheRingIsMadeOnlyForARealPictureSizeAndMadeAnewWhenItChanges) {
  // The decoder closed again before its open was taken up: no size, no ring.
  frames_.width.store(-1);
  frames_.height.store(-1);
  frames_.SetEvents(CDecoderVideo::kEventOpened | CDecoderVideo::kEventClosed);
  renderer_->RenderToTexture();
  EXPECT_FALSE(renderer_->IsPlaying());
  EXPECT_EQ(frames_.GetEvents(), 0);
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), 0);

  // The next open has its pictures' size.
  frames_.width.store(400);
  frames_.height.store(300);
  frames_.SetEvents(CDecoderVideo::kEventOpened);
  TakeUpOpen();
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), 3);

  // Larger pictures would not fit: nothing is decoded into the old ring...
  frames_.width.store(640);
  frames_.height.store(480);
  renderer_->DVThreadFunction();
  EXPECT_EQ(frames_.Calls(), 3);
  // ...until the main thread has made it anew, empty.
  renderer_->RenderToTexture();
  EXPECT_TRUE(renderer_->IsPlaying());
  EXPECT_EQ(renderer_->GetSlotWidth(), 640);
  EXPECT_EQ(renderer_->GetSlotHeight(), 480);
  EXPECT_EQ(renderer_->GetSlotTime(0), -1.0);
  deck_.SetSeconds(1.0);
  frames_.AnnounceSeek(1.0);
  renderer_->DVThreadFunction();
  EXPECT_GT(frames_.Calls(), 3);

  // A close stops playback and frees the ring.
  frames_.SetEvents(CDecoderVideo::kEventClosed);
  renderer_->RenderToTexture();
  EXPECT_FALSE(renderer_->IsPlaying());
  EXPECT_EQ(renderer_->GetLastWrittenSlot(), -1);
  EXPECT_EQ(renderer_->GetSlotTime(0), -1.0);
}

TEST(VideoSelections, EffectsAndTransitionsAreStoredOnly) {
  setVideoEffect(0, 3, 0);
  setVideoEffect(1, 5, 0);
  EXPECT_EQ(VideoCurrentEffect[0], 3);
  EXPECT_EQ(VideoCurrentEffect[1], 5);
  setVideoEffect(2, 7, 1);
  setVideoEffect(-1, 7, 1);
  EXPECT_EQ(VideoCurrentEffect[0], 3);
  EXPECT_EQ(VideoCurrentEffect[1], 5);
  setVideoTransition(4);
  EXPECT_EQ(VideoCurrentTransition, 4);
  EXPECT_EQ(videoEffectsDisabled, 1);
  setVideoEffect(0, 0, 1);
  setVideoEffect(1, 0, 1);
  setVideoTransition(0);
}

TEST(VideoSelections, ADeckWithoutADecoderGivesAnInertRenderer) {
  ASSERT_EQ(CDecoderVideo::GetCodecById(0), nullptr);
  DeckPosition deck;
  CVideoSourceRenderer renderer(0, 0, &deck);
  EXPECT_EQ(renderer.GetFrameSource(), nullptr);
  renderer.RenderToTexture();
  renderer.DVThreadFunction();
  EXPECT_FALSE(renderer.IsPlaying());
}

// ---- The mix, read back from the output canvas -------------------------------------------

// RGB of the solid test pictures.
const wxColour kColourA(200, 120, 40);
const wxColour kColourB(20, 60, 220);
Bgra ToBgra(const wxColour& c) {
  return Bgra{c.Blue(), c.Green(), c.Red(), 255};
}

::testing::AssertionResult Near(const wxColour& got, double r, double g, double b,
                                int tolerance = 2) {
  if (std::abs(got.Red() - r) <= tolerance && std::abs(got.Green() - g) <= tolerance &&
      std::abs(got.Blue() - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << int(got.Red()) << ", " << int(got.Green())
                                       << ", " << int(got.Blue()) << "), expected (" << r << ", "
                                       << g << ", " << b << ")";
}

class VideoMix : public VideoWindowFixture {
 protected:
  // Decks A and B over the solid pictures, both opened and one pass decoded.
  void StartSolidDecks() {
    ASSERT_TRUE(PaintOutput());
    UseRenderers(&framesA_, &deckA_, &framesB_, &deckB_);
    framesA_.SetEvents(CDecoderVideo::kEventOpened);
    if (framesB_.width.load() > 0) framesB_.SetEvents(CDecoderVideo::kEventOpened);
    ASSERT_TRUE(PaintOutput());  // the opens are taken up
    for (CVideoSourceRenderer* r : VideoSourceRenderer) r->DVThreadFunction();
  }
  // The mix at fader position x, at the middle and near two corners of the view.
  std::vector<wxColour> MixAt(double x) {
    alpha_video_crossfader = x;
    EXPECT_TRUE(PaintOutput());
    return {OutputPixel(200, 150), OutputPixel(2, 2), OutputPixel(397, 297)};
  }

  SolidFrames framesA_{ToBgra(kColourA)};
  SolidFrames framesB_{ToBgra(kColourB)};
  DeckPosition deckA_;
  DeckPosition deckB_;
  std::unique_ptr<CDecoderVideo> decoderA_;
  std::unique_ptr<CDecoderVideo> decoderB_;
};

TEST_F(VideoMix, TheFaderWeighsDeckAAgainstDeckB) {
  for (int pixelBuffers : {1, 0}) {
    SCOPED_TRACE(pixelBuffers ? "with pixel buffers" : "without pixel buffers");
    QZTextureOpenGL::SetPixelBuffersAllowed(pixelBuffers);
    StartSolidDecks();
    struct Case {
      double x;
      double r, g, b;
    };
    const Case cases[] = {{0.0, 200, 120, 40}, {0.5, 110, 90, 130}, {1.0, 20, 60, 220}};
    for (const Case& c : cases) {
      for (const wxColour& px : MixAt(c.x)) EXPECT_TRUE(Near(px, c.r, c.g, c.b)) << "X " << c.x;
    }
    EXPECT_FLOAT_EQ(VideoCurrentMix, 1.0f);

    QZTextureOpenGL* texture = VideoSourceRenderer[0]->GetPictureTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 400);
    EXPECT_EQ(texture->GetHeight(), 300);
    if (pixelBuffers) {
      // Mesa's software rasteriser has both extensions.
      EXPECT_EQ(OGL_CAN_USE_PBOS, 1);
      EXPECT_EQ(texture->UsesPixelBuffer(), 1);
      EXPECT_EQ(texture->GetTextureWidth(), 400);
      EXPECT_EQ(texture->GetTextureHeight(), 300);
    } else {
      EXPECT_EQ(texture->UsesPixelBuffer(), 0);
      EXPECT_EQ(texture->GetTextureWidth(), 512);
      EXPECT_EQ(texture->GetTextureHeight(), 512);
      EXPECT_FLOAT_EQ(static_cast<float>(texture->GetWidth()) / texture->GetTextureWidth(),
                      0.78125f);
      EXPECT_FLOAT_EQ(static_cast<float>(texture->GetHeight()) / texture->GetTextureHeight(),
                      0.5859375f);
    }
  }
}

TEST_F(VideoMix, ADeckWithoutPicturesAddsNothing) {
  // Deck B has no karaoke track: never opened, no size.
  framesB_.SetEvents(0);
  framesB_.width.store(-1);
  framesB_.height.store(-1);
  StartSolidDecks();
  EXPECT_EQ(VideoSourceRenderer[1]->GetPictureTexture(), nullptr);
  for (const wxColour& px : MixAt(0.5)) EXPECT_TRUE(Near(px, 100, 60, 20));
  for (const wxColour& px : MixAt(1.0)) EXPECT_TRUE(Near(px, 0, 0, 0));
  // Deck A's track closes: its old picture is no longer drawn.
  framesA_.SetEvents(CDecoderVideo::kEventClosed);
  framesA_.width.store(-1);
  framesA_.height.store(-1);
  for (const wxColour& px : MixAt(0.0)) EXPECT_TRUE(Near(px, 0, 0, 0));
  EXPECT_FALSE(VideoSourceRenderer[0]->IsPlaying());
}

// What is drawn moves the scene number on only when it changes: a picture decoded again with
// the same pixels (a karaoke screen drawn anew) is taken up without an upload and leaves the
// number as it is; a picture of other pixels, a fader moved and a picture gone move it on.
TEST_F(VideoMix, TheSceneChangesOnlyWithWhatIsDrawn) {
  // Pictures 0 to 2 (0, 0.04 and 0.08 s) are deck A's colour, then deck B's.
  framesA_.colourOf = [](int i) { return i < 3 ? ToBgra(kColourA) : ToBgra(kColourB); };
  framesB_.SetEvents(0);
  framesB_.width.store(-1);
  framesB_.height.store(-1);
  StartSolidDecks();
  SetVideoFader(0.0);
  ASSERT_TRUE(PaintOutput());
  EXPECT_FALSE(VideoPicturesWaiting());
  const unsigned first = VideoSceneNumber();

  // The deck moves on to the next picture, alike: it is news until taken up, then nothing.
  deckA_.SetSeconds(0.04);
  VideoSourceRenderer[0]->DVThreadFunction();
  EXPECT_TRUE(VideoPicturesWaiting());
  ASSERT_TRUE(PaintOutput());
  EXPECT_DOUBLE_EQ(VideoSourceRenderer[0]->GetLastUploadedTime(), 0.04);
  EXPECT_FALSE(VideoPicturesWaiting());
  EXPECT_EQ(VideoSceneNumber(), first) << "the same pixels are the same scene";

  // A picture of another colour is a new scene, and shows.
  deckA_.SetSeconds(0.12);
  VideoSourceRenderer[0]->DVThreadFunction();
  EXPECT_TRUE(VideoPicturesWaiting());
  const std::vector<wxColour> mix = MixAt(0.0);
  EXPECT_NE(VideoSceneNumber(), first);
  for (const wxColour& px : mix) EXPECT_TRUE(Near(px, 20, 60, 220));

  // The fader: a move is a new scene, the same value again is not.
  unsigned scene = VideoSceneNumber();
  SetVideoFader(0.25);
  EXPECT_NE(VideoSceneNumber(), scene);
  scene = VideoSceneNumber();
  SetVideoFader(0.25);
  EXPECT_EQ(VideoSceneNumber(), scene);

  // The track closes: its picture goes, a new scene.
  framesA_.SetEvents(CDecoderVideo::kEventClosed);
  framesA_.width.store(-1);
  framesA_.height.store(-1);
  EXPECT_TRUE(VideoPicturesWaiting());
  ASSERT_TRUE(PaintOutput());
  EXPECT_NE(VideoSceneNumber(), scene);
  EXPECT_FALSE(VideoPicturesWaiting());
}

// A karaoke pair: one second of tone and a CD+G screen filled with one colour of the
// palette (1 red, 3 blue).
void WriteKaraokePair(const kova::test::TempDir& dir, const std::string& name, int colour) {
  const std::string mp3 = dir.file(name + ".mp3");
  ASSERT_EQ(kova::test::RunTool("ffmpeg -nostdin -v error -y -f lavfi -i "
                                "'sine=frequency=440:duration=1' -c:a libmp3lame '" +
                                mp3 + "'"),
            0);
  const kova::test::Rgb4 palette[8] = {{0, 0, 0},    {15, 0, 0}, {0, 15, 0},  {0, 0, 15},
                                       {15, 15, 15}, {8, 4, 2},  {15, 15, 0}, {0, 15, 15}};
  kova::test::CdgWriter cdg(kova::test::kCdgPacketsPerSecond);
  cdg.LoadColours(0, false, palette);
  cdg.MemoryPreset(1, colour);
  dir.write(name + ".cdg", cdg.bytes());
}

// A second renderer of the same deck keeps the deck's seeks when the first one goes, and
// once the last one goes no announcement reaches a renderer (a freed one would be reported
// by the address checker).
TEST(RendererLifetime, TheDeckSeekCallbackOutlivesAnEarlierRendererOfTheSameDeck) {
  CVideoSourceRenderer::SetDecodingThreadEnabled(0);
  kova::test::TempDir dir;
  WriteKaraokePair(dir, "Blue", 3);
  CDecoderVideo decoder(0);
  TDSPAudioFormat format = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(decoder.Open(wxString::FromUTF8(dir.file("Blue.cdg")), &format, 0), 1);
  DeckPosition deck;
  auto first = std::make_unique<CVideoSourceRenderer>(0, 0, &deck);
  auto second = std::make_unique<CVideoSourceRenderer>(0, 0, &deck);
  first.reset();
  decoder.AnnounceSeekToSample(44100, 0);
  EXPECT_EQ(second->IsSeekRequested(), 1);

  // The same over a picture source of the tests' own.
  SolidFrames frames{Bgra{1, 2, 3, 255}};
  auto older = std::make_unique<CVideoSourceRenderer>(0, &frames, &deck);
  auto newer = std::make_unique<CVideoSourceRenderer>(0, &frames, &deck);
  older.reset();
  frames.AnnounceSeek(2.0);
  EXPECT_EQ(newer->IsSeekRequested(), 1);
  newer.reset();
  EXPECT_FALSE(frames.HasSeekCallback());

  second.reset();
  decoder.AnnounceSeekToSample(88200, 0);
  decoder.Close();
  CVideoSourceRenderer::SetDecodingThreadEnabled(1);
}

TEST_F(VideoMix, KaraokePicturesOfDecksAAndBCrossfade) {
  kova::test::TempDir dir;
  WriteKaraokePair(dir, "Blue", 3);
  WriteKaraokePair(dir, "Red", 1);
  decoderA_ = std::make_unique<CDecoderVideo>(0);
  decoderB_ = std::make_unique<CDecoderVideo>(1);
  TDSPAudioFormat format = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(decoderA_->Open(wxString::FromUTF8(dir.file("Blue.cdg")), &format, 0), 1);
  ASSERT_EQ(decoderB_->Open(wxString::FromUTF8(dir.file("Red.cdg")), &format, 0), 1);
  deckA_.SetSeconds(0.5);
  deckB_.SetSeconds(0.5);
  GetAppServices().getDeckAudioSource = [this](int deck) -> CAudioSignalSource* {
    return deck == 0 ? &deckA_ : &deckB_;
  };
  // The first paint makes the renderers over the registered decoders and takes up the
  // opens; one decoding pass each, and the next paint uploads.
  ASSERT_TRUE(PaintOutput());
  for (CVideoSourceRenderer* r : VideoSourceRenderer) {
    ASSERT_TRUE(r->IsPlaying());
    r->DVThreadFunction();
  }
  struct Case {
    double x;
    double r, g, b;
  };
  const Case cases[] = {{0.0, 0, 0, 255}, {0.5, 127.5, 0, 127.5}, {1.0, 255, 0, 0}};
  for (const Case& c : cases) {
    for (const wxColour& px : MixAt(c.x)) EXPECT_TRUE(Near(px, c.r, c.g, c.b, 3)) << "X " << c.x;
  }
  // The deck's seek reaches its renderer through the decoder.
  decoderA_->AnnounceSeekToSample(44100, 0);
  EXPECT_EQ(VideoSourceRenderer[0]->IsSeekRequested(), 1);
  EXPECT_EQ(VideoSourceRenderer[1]->IsSeekRequested(), 0);
  CloseVideoWindow();
}

// The colour of picture i: different for neighbours, never black.
Bgra StressColour(int i) {
  return Bgra{static_cast<uint8_t>(40 + (i * 37) % 200), static_cast<uint8_t>(40 + (i * 91) % 200),
              static_cast<uint8_t>(40 + (i * 53) % 200), 255};
}

TEST_F(VideoMix, NoUploadedPictureIsTornWhileDecodingSeekingOpeningAndClosing) {
  CVideoSourceRenderer::SetDecodingThreadEnabled(1);
  framesA_.colourOf = StressColour;
  framesB_.SetEvents(0);
  framesB_.width.store(-1);
  ASSERT_TRUE(PaintOutput());
  UseRenderers(&framesA_, &deckA_, &framesB_, &deckB_);
  alpha_video_crossfader = 0.0;

  int uploads = 0;
  int torn = 0;
  double lastTime = -1.0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int round = 0; uploads < 80 && std::chrono::steady_clock::now() < giveUp; ++round) {
    deckA_.SetSeconds((round % 400) * 0.01);
    if (round % 50 == 17) framesA_.AnnounceSeek(0.0);
    if (round % 90 == 45) framesA_.SetEvents(CDecoderVideo::kEventClosed);
    if (round % 90 == 46) {
      framesA_.SetEvents(CDecoderVideo::kEventClosed | CDecoderVideo::kEventOpened);
    }
    ASSERT_TRUE(PaintOutput());
    const double t = VideoSourceRenderer[0]->GetLastUploadedTime();
    if (t == lastTime || !VideoSourceRenderer[0]->GetPictureTexture()) continue;
    lastTime = t;
    ++uploads;
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = OutputPixels(w, h);
    for (size_t i = 3; i < rgb.size(); i += 3) {
      if (std::abs(rgb[i] - rgb[0]) > 1 || std::abs(rgb[i + 1] - rgb[1]) > 1 ||
          std::abs(rgb[i + 2] - rgb[2]) > 1) {
        ++torn;
        break;
      }
    }
    EXPECT_FALSE(rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) << "a picture was drawn";
  }
  EXPECT_GE(uploads, 80) << "the decoding thread delivered too few pictures in time";
  EXPECT_EQ(torn, 0);
  CVideoSourceRenderer::SetDecodingThreadEnabled(0);
}

}  // namespace
