// The karaoke picture decoder: CD+G files written here packet by packet, with
// an ffmpeg-made ".mp3" beside them, give the pictures their drawing
// instructions describe at the packets' times, also after seeking.
#include "codecs/QZDecoderVideo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/QZCodecs.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/CdgWriter.h"
#include "fixtures/CodecFiles.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

namespace {

using kova::test::ChannelOf;
using kova::test::MakeToneFile;
using kova::test::DominantFrequency;
using kova::test::TempDir;

wxString W(const std::string& s) {
  return wxString::FromUTF8(s.c_str());
}

using kova::test::StdoutOf;

// ---- CD+G packets --------------------------------------------------------------------

using kova::test::CdgWriter;
using kova::test::Rgb4;
constexpr int kPacketsPerSecond = kova::test::kCdgPacketsPerSecond;

const Rgb4 kLowColours[8] = {{0, 0, 0},    {15, 0, 0}, {0, 15, 0},  {0, 0, 15},
                             {15, 15, 15}, {8, 4, 2},  {15, 15, 0}, {0, 15, 15}};
const Rgb4 kHighColours[8] = {{1, 1, 1}, {15, 0, 15}, {2, 2, 2}, {3, 3, 3},
                              {4, 4, 4}, {5, 5, 5},   {6, 6, 6}, {7, 7, 7}};

// Packets of the test track and what they draw. Tiles are 6 x 12 pixels of the
// 300 x 216 CD+G screen; the decoder scales it to 400 x 300.
constexpr int kRedRow = 4, kRedColumn = 10;
constexpr int kGreenRow = 10, kGreenColumn = 30;
constexpr int kSplitRow = 14, kSplitColumn = 20;

std::string KaraokeCdg() {
  CdgWriter w(static_cast<int>(3.5 * kPacketsPerSecond));
  w.LoadColours(0, false, kLowColours);      // 0.000 s: all colour 0 (black)
  w.LoadColours(1, true, kHighColours);      // 0.003 s
  w.MemoryPreset(2, 3);                      // 0.007 s: blue
  w.SolidTile(300, 1, kRedRow, kRedColumn);  // 1.0 s: a red tile
  // 2.0 s: two green tiles side by side, then a tile whose left half is
  // magenta (colour 9, from the high table) and right half yellow.
  w.SolidTile(600, 2, kGreenRow, kGreenColumn);
  w.SolidTile(600 + 1, 2, kGreenRow, kGreenColumn + 1);
  const uint8_t leftHalf[12] = {0x38, 0x38, 0x38, 0x38, 0x38, 0x38,
                                0x38, 0x38, 0x38, 0x38, 0x38, 0x38};
  w.TileBlock(600 + 2, 6, 9, kSplitRow, kSplitColumn, leftHalf);
  w.MemoryPreset(900, 4);  // 3.0 s: white
  return w.bytes();
}

// ---- Pictures ------------------------------------------------------------------------

constexpr int kWidth = 400;
constexpr int kHeight = 300;

struct Bgra {
  int b, g, r, a;
};

class Picture {
 public:
  Picture() : data_(static_cast<uint8_t*>(aligned_alloc(64, kWidth * kHeight * 4 + 64))) {
    memset(data_.get(), 0x5a, kWidth * kHeight * 4 + 64);
  }
  uint8_t* data() { return data_.get(); }
  Bgra At(int x, int y) const {
    const uint8_t* p = data_.get() + (static_cast<size_t>(y) * kWidth + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const { free(p); }
  };
  std::unique_ptr<uint8_t, Free> data_;
};

// The output pixel nearest the centre of source pixel (sx, sy).
int OutX(double sx) {
  return static_cast<int>((sx + 0.5) * kWidth / 300.0);
}
int OutY(double sy) {
  return static_cast<int>((sy + 0.5) * kHeight / 216.0);
}
// The output pixel in the middle of a tile, or of a tile's left or right half.
struct Spot {
  int x, y;
};
Spot TileCentre(int row, int column) {
  return {OutX(column * 6 + 2.5), OutY(row * 12 + 5.5)};
}

::testing::AssertionResult HasColour(const Picture& p, Spot s, Rgb4 c) {
  const Bgra px = p.At(s.x, s.y);
  // The scaler's colour conversion may move a value by a few steps.
  const int tol = 6;
  if (std::abs(px.r - c.r * 17) <= tol && std::abs(px.g - c.g * 17) <= tol &&
      std::abs(px.b - c.b * 17) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel (" << s.x << ", " << s.y << ") is r" << px.r << " g" << px.g << " b" << px.b
         << ", expected r" << c.r * 17 << " g" << c.g * 17 << " b" << c.b * 17;
}

const Rgb4 kBlack = {0, 0, 0}, kRed = {15, 0, 0}, kGreen = {0, 15, 0}, kBlue = {0, 0, 15},
           kWhite = {15, 15, 15}, kYellow = {15, 15, 0}, kMagenta = {15, 0, 15};
const Spot kBackground = {200, 150};

// Time of the audio's first packet: pictures run on that clock.
double AudioStartOf(const std::string& mp3) {
  const std::string out = kova::test::ToolOutput(
      "ffprobe -v error -select_streams a:0 -show_entries packet=pts_time -read_intervals '%+#1' "
      "-of csv=p=0 '" +
      mp3 + "'");
  return atof(out.c_str());
}

class KaraokePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    mp3_ = MakeToneFile("karaoke.mp3", 44100, 2, 3.5, "-c:a libmp3lame");
    ASSERT_FALSE(mp3_.empty());
    dir_.write("Song.mp3", kova::test::ReadFileBytes(mp3_));
    dir_.write("Song.cdg", KaraokeCdg());
    audioStart_ = AudioStartOf(mp3_);
  }

  // Opens the pair the way a deck does: the ".mp3" through the front end.
  CDecoderVideo* OpenDeck(CMasterCodec& deck) {
    TDSPAudioFormat wanted = {44100, 2, 16, 16, 0, 0};
    if (deck.Open(W(dir_.file("Song.mp3")), &wanted, 0, 88200) != 1) return nullptr;
    total_ = wanted.totalFrames;
    return CDecoderVideo::GetCodecById(0);
  }

  // The next picture, which must exist and carry the time of packet `packet`.
  void ExpectNext(CDecoderVideo* video, Picture& p, int packet, int seekFrame = -1) {
    double t = -99;
    ASSERT_EQ(video->GetNextFrame(p.data(), &t, seekFrame), 1) << "packet " << packet;
    EXPECT_NEAR(t, static_cast<double>(packet) / kPacketsPerSecond - audioStart_, 1e-6)
        << "packet " << packet;
  }

  TempDir dir_;
  std::string mp3_;
  double audioStart_ = 0;
  int total_ = 0;
};

TEST_F(KaraokePictures, DeckGetsThePicturesAtTheirTimesAndTheMp3Audio) {
  CMasterCodec deck(kCodecOwnerDeckA);
  CDecoderVideo* video = OpenDeck(deck);
  ASSERT_NE(video, nullptr);
  EXPECT_STREQ(video->GetCodecName(), "ffmpeg-video");
  EXPECT_EQ(video->IsKaraoke(), 1);
  EXPECT_EQ(video->GetEvents() & CDecoderVideo::kEventOpened, CDecoderVideo::kEventOpened);
  EXPECT_EQ(video->GetFrameWidth(), kWidth);
  EXPECT_EQ(video->GetFrameHeight(), kHeight);
  EXPECT_EQ(video->GetSampleRate(), 44100);
  EXPECT_NEAR(total_, 3.5 * 44100, 1152);
  EXPECT_NEAR(video->GetSeconds(), 3.5, 0.03);

  // The audio is the mp3's tone.
  std::vector<float> audio(4410 * 2);
  ASSERT_EQ(deck.GetSamples(audio.data(), 4410, 44100), 4410);
  EXPECT_NEAR(DominantFrequency(ChannelOf(audio, 2, 0, 44100), 400, 480), 440, 2.0);

  Picture p;
  ExpectNext(video, p, 0);
  EXPECT_DOUBLE_EQ(video->GetFirstFramePts(), 0.0);
  EXPECT_TRUE(HasColour(p, kBackground, kBlack));
  // Every pixel is written, up to the last one.
  EXPECT_TRUE(HasColour(p, {0, 0}, kBlack));
  EXPECT_TRUE(HasColour(p, {kWidth - 1, kHeight - 1}, kBlack));
  ExpectNext(video, p, 1);
  ExpectNext(video, p, 2);
  EXPECT_TRUE(HasColour(p, kBackground, kBlue));
  EXPECT_TRUE(HasColour(p, {0, 0}, kBlue));
  EXPECT_TRUE(HasColour(p, {kWidth - 1, kHeight - 1}, kBlue));
  EXPECT_TRUE(HasColour(p, TileCentre(kRedRow, kRedColumn), kBlue));

  ExpectNext(video, p, 300);
  EXPECT_TRUE(HasColour(p, TileCentre(kRedRow, kRedColumn), kRed));
  EXPECT_TRUE(HasColour(p, TileCentre(kRedRow, kRedColumn + 2), kBlue));
  EXPECT_TRUE(HasColour(p, TileCentre(kRedRow + 2, kRedColumn), kBlue));
  EXPECT_TRUE(HasColour(p, kBackground, kBlue));

  ExpectNext(video, p, 600);
  ExpectNext(video, p, 601);
  ExpectNext(video, p, 602);
  EXPECT_TRUE(HasColour(p, TileCentre(kRedRow, kRedColumn), kRed));
  EXPECT_TRUE(HasColour(p, {OutX(kGreenColumn * 6 + 6), OutY(kGreenRow * 12 + 5.5)}, kGreen))
      << "the seam of the two green tiles";
  // Left three pixels of the split tile: colour 1 of the packet (9, magenta from
  // the high table); right three: colour 0 (6, yellow).
  const Spot left = {OutX(kSplitColumn * 6 + 1), OutY(kSplitRow * 12 + 5.5)};
  const Spot right = {OutX(kSplitColumn * 6 + 4), OutY(kSplitRow * 12 + 5.5)};
  EXPECT_TRUE(HasColour(p, left, kMagenta));
  EXPECT_TRUE(HasColour(p, right, kYellow));

  ExpectNext(video, p, 900);
  EXPECT_TRUE(HasColour(p, TileCentre(kRedRow, kRedColumn), kWhite));
  EXPECT_TRUE(HasColour(p, kBackground, kWhite));

  // The end of the file: no more pictures.
  double t = -1;
  EXPECT_EQ(video->GetNextFrame(p.data(), &t, -1), 0);
  EXPECT_EQ(video->GetNextFrame(p.data(), &t, -1), 0);
  EXPECT_EQ(t, 0.0);
}

TEST_F(KaraokePictures, SeekingBackReplaysTheDrawingFromTheStart) {
  CMasterCodec deck(kCodecOwnerDeckA);
  CDecoderVideo* video = OpenDeck(deck);
  ASSERT_NE(video, nullptr);
  Picture p;
  // A seek before the first picture has nothing to go back from: decoding starts.
  ExpectNext(video, p, 0, 44100 * 2);
  for (int packet : {1, 2, 300, 600, 601, 602, 900}) ExpectNext(video, p, packet);
  EXPECT_TRUE(HasColour(p, kBackground, kWhite));

  // Back to 1.5 s: the next picture is the one at 2.0 s, drawn over everything
  // before it (blue screen, red tile) as if played from the start.
  std::string out = StdoutOf([&] { ExpectNext(video, p, 600, 44100 * 3 / 2); });
  EXPECT_NE(out.find("CDecoderVideo -- seekTo = 1.500000 s"), std::string::npos) << out;
  EXPECT_TRUE(HasColour(p, kBackground, kBlue));
  EXPECT_TRUE(HasColour(p, TileCentre(kRedRow, kRedColumn), kRed));
  EXPECT_TRUE(HasColour(p, TileCentre(kGreenRow, kGreenColumn), kGreen));

  // Back to 0.9 s: the red tile at 1.0 s comes next, before any green.
  ExpectNext(video, p, 300, 44100 * 9 / 10);
  EXPECT_TRUE(HasColour(p, TileCentre(kRedRow, kRedColumn), kRed));
  EXPECT_TRUE(HasColour(p, TileCentre(kGreenRow, kGreenColumn), kBlue));

  // Forward to 2.5 s decodes on without reopening: it still works once the file
  // is gone, which a reopen would not.
  ASSERT_EQ(unlink(dir_.file("Song.cdg").c_str()), 0);
  out = StdoutOf([&] { ExpectNext(video, p, 900, 44100 * 5 / 2); });
  EXPECT_EQ(out.find("CDG reopening ERROR"), std::string::npos) << out;
  EXPECT_TRUE(HasColour(p, kBackground, kWhite));

  // Going back now needs the file: the decoder stays open without pictures.
  out = StdoutOf([&] {
    double t = 0;
    EXPECT_EQ(video->GetNextFrame(p.data(), &t, 44100), 0);
    EXPECT_EQ(video->GetNextFrame(p.data(), &t, -1), 0);
  });
  EXPECT_NE(out.find("CDG reopening ERROR !!"), std::string::npos) << out;
  EXPECT_EQ(video->GetFrameWidth(), kWidth);
  // The audio side is untouched.
  std::vector<float> audio(4410 * 2);
  ASSERT_EQ(deck.GetSamples(audio.data(), 4410, 22050), 4410);
  EXPECT_NEAR(DominantFrequency(ChannelOf(audio, 2, 0, 44100), 400, 480), 440, 2.0);
}

TEST_F(KaraokePictures, SeekFramesCountInTheMp3sRate) {
  const std::string mp3 = MakeToneFile("karaoke48.mp3", 48000, 2, 3.5, "-c:a libmp3lame");
  ASSERT_FALSE(mp3.empty());
  dir_.write("Song48.mp3", kova::test::ReadFileBytes(mp3));
  dir_.write("Song48.cdg", KaraokeCdg());
  audioStart_ = AudioStartOf(mp3);
  CDecoderVideo video(kCodecOwnerDeckB);
  TDSPAudioFormat format = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(video.Open(W(dir_.file("Song48.cdg")), &format, 0), 1);
  EXPECT_EQ(format.sampleRate, 48000);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.bitsPerSample, 16);
  EXPECT_EQ(video.GetSampleRate(), 48000);
  Picture p;
  for (int packet : {0, 1, 2, 300, 600}) ExpectNext(&video, p, packet);
  // Frame 93600 is 1.95 s at 48000 Hz (the picture at 2.0 s comes next); at
  // 44100 Hz it would be 2.12 s (the next picture at 3.0 s).
  ExpectNext(&video, p, 600, 93600);
  ExpectNext(&video, p, 601);
  video.Close();
  EXPECT_EQ(video.GetSampleRate(), 44100);
}

TEST_F(KaraokePictures, OpenAndCloseEventsAndSizes) {
  CDecoderVideo video(kCodecOwnerDeckB);
  EXPECT_EQ(video.GetFrameWidth(), -1);
  EXPECT_EQ(video.GetFrameHeight(), -1);
  EXPECT_EQ(video.GetEvents(), 0);
  EXPECT_EQ(video.GetSeconds(), 0.0f);
  EXPECT_EQ(video.GetFirstFramePts(), -1.0);
  TDSPAudioFormat format = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(video.Open(W(dir_.file("Song.cdg")), &format, 0), 1);
  EXPECT_EQ(video.Open(W(dir_.file("Song.cdg")), &format, 0), 0) << "already open";
  EXPECT_EQ(video.GetEvents(), CDecoderVideo::kEventOpened);
  video.SetEvents(0);

  Picture p;
  double t = 0;
  // Pictures go only into 16-byte aligned buffers.
  EXPECT_EQ(video.GetNextFrame(p.data() + 4, &t, -1), 0);
  EXPECT_EQ(video.GetNextFrame(nullptr, &t, -1), 0);
  ExpectNext(&video, p, 0);

  video.Close();
  EXPECT_EQ(video.GetEvents(), CDecoderVideo::kEventClosed);
  EXPECT_EQ(video.GetFrameWidth(), -1);
  EXPECT_EQ(video.GetNextFrame(p.data(), &t, -1), 0);
  std::vector<char> raw(4410 * 4);
  EXPECT_EQ(video.GetSamples(raw.data(), 4410, 0), 0);
  video.Close();
  EXPECT_EQ(video.GetEvents(), CDecoderVideo::kEventClosed);

  // Opened again, it starts from the first picture.
  video.SetEvents(0);
  ASSERT_EQ(video.Open(W(dir_.file("Song.cdg")), &format, 0), 1);
  EXPECT_EQ(video.GetEvents(), CDecoderVideo::kEventOpened);
  ExpectNext(&video, p, 0);
}

TEST_F(KaraokePictures, OnlyCompletePairsOpen) {
  CDecoderVideo video(kCodecOwnerDeckA);
  TDSPAudioFormat format = {44100, 2, 16, 16, 0, 0};
  // Not a picture file name, though the file is there.
  EXPECT_EQ(video.Open(W(dir_.file("Song.mp3")), &format, 0), 0);
  // No ".mp3" beside the ".cdg".
  dir_.write("Lonely.cdg", KaraokeCdg());
  std::string out =
      StdoutOf([&] { EXPECT_EQ(video.Open(W(dir_.file("Lonely.cdg")), &format, 0), 0); });
  EXPECT_NE(out.find("error - couldn't find stream information [audio]"), std::string::npos) << out;
  // An ".mp3" that holds no audio.
  dir_.write("Mute.cdg", KaraokeCdg());
  dir_.write("Mute.mp3", std::string(4000, '\0'));
  out = StdoutOf([&] { EXPECT_EQ(video.Open(W(dir_.file("Mute.cdg")), &format, 0), 0); });
  EXPECT_NE(out.find("error - couldn't find"), std::string::npos) << out;
  // A picture "file" FFmpeg cannot read.
  dir_.write("Folder.cdg/inside", "");
  dir_.write("Folder.mp3", kova::test::ReadFileBytes(mp3_));
  out = StdoutOf([&] { EXPECT_EQ(video.Open(W(dir_.file("Folder.cdg")), &format, 0), 0); });
  EXPECT_NE(out.find("error - couldn't find stream information [video]"), std::string::npos) << out;
  // None of them left anything open.
  EXPECT_EQ(video.GetEvents(), 0);
  EXPECT_EQ(video.GetFrameWidth(), -1);
  EXPECT_EQ(video.GetSeconds(), 0.0f);
  // The front end tries the next codecs, which take no ".cdg" either.
  CMasterCodec deck(kCodecOwnerDeckA);
  TDSPAudioFormat wanted = {44100, 2, 16, 16, 0, 0};
  EXPECT_EQ(deck.Open(W(dir_.file("Lonely.cdg")), &wanted, 0, 88200), 0);
  // A complete pair opens, also with its name in upper case; an empty picture
  // file opens too and simply has no pictures.
  dir_.write("UPPER.CDG", KaraokeCdg());
  dir_.write("UPPER.mp3", kova::test::ReadFileBytes(mp3_));
  EXPECT_EQ(video.Open(W(dir_.file("UPPER.CDG")), &format, 0), 1);
  Picture p;
  ExpectNext(&video, p, 0);
  video.Close();
  dir_.write("Empty.cdg", "");
  dir_.write("Empty.mp3", kova::test::ReadFileBytes(mp3_));
  ASSERT_EQ(video.Open(W(dir_.file("Empty.cdg")), &format, 0), 1);
  double t = -1;
  EXPECT_EQ(video.GetNextFrame(p.data(), &t, -1), 0);
  EXPECT_EQ(video.GetNextFrame(p.data(), &t, 44100), 0);
}

// ---- Registry and seek announcements ---------------------------------------------------

struct SeekLog {
  int calls = 0;
  float seconds = 0;
  int flag = 0;
};

void RecordSeek(void* context, float seconds, int flag) {
  SeekLog* log = static_cast<SeekLog*>(context);
  ++log->calls;
  log->seconds = seconds;
  log->flag = flag;
}

TEST(CDecoderVideo, RegistryByOwnerId) {
  EXPECT_EQ(CDecoderVideo::GetCodecById(128), nullptr);
  EXPECT_EQ(CDecoderVideo::GetCodecById(-1), nullptr);
  {
    CMasterCodec deckA(kCodecOwnerDeckA);
    CMasterCodec deckB(kCodecOwnerDeckB);
    CMasterCodec analysis(kCodecOwnerAnalysis);
    CMasterCodec slot(kCodecOwnerSampler);
    CDecoderVideo* a = CDecoderVideo::GetCodecById(kCodecOwnerDeckA);
    CDecoderVideo* b = CDecoderVideo::GetCodecById(kCodecOwnerDeckB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetOwnerId(), 0);
    EXPECT_EQ(b->GetOwnerId(), 1);
    EXPECT_NE(CDecoderVideo::GetCodecById(kCodecOwnerAnalysis), nullptr);
    // Sampler slots have no picture decoder.
    EXPECT_EQ(CDecoderVideo::GetCodecById(kCodecOwnerSampler), nullptr);
    EXPECT_EQ(a->GetFrameWidth(), -1);
    EXPECT_EQ(a->GetSampleRate(), 44100);

    // The newest decoder of an id holds the entry; destroying it empties the
    // entry, destroying an older one leaves the newer in place.
    {
      CDecoderVideo other(kCodecOwnerDeckA);
      EXPECT_EQ(CDecoderVideo::GetCodecById(0), &other);
    }
    EXPECT_EQ(CDecoderVideo::GetCodecById(0), nullptr);
    auto* older = new CDecoderVideo(5);
    CDecoderVideo newer(5);
    delete older;
    EXPECT_EQ(CDecoderVideo::GetCodecById(5), &newer);
    CDecoderVideo big(200);
    EXPECT_EQ(CDecoderVideo::GetCodecById(200), nullptr);
  }
  EXPECT_EQ(CDecoderVideo::GetCodecById(kCodecOwnerDeckB), nullptr);
  EXPECT_EQ(CDecoderVideo::GetCodecById(kCodecOwnerAnalysis), nullptr);
}

TEST(CDecoderVideo, SeekAnnouncementsReachTheCallbackInSeconds) {
  CDecoderVideo video(kCodecOwnerDeckA);
  video.AnnounceSeekToSample(88200, 1);  // no callback: nothing happens
  SeekLog log;
  video.SetSeekCallback(&RecordSeek, &log);
  video.AnnounceSeekToSample(88200, 3);
  EXPECT_EQ(log.calls, 1);
  EXPECT_FLOAT_EQ(log.seconds, 2.0f);
  EXPECT_EQ(log.flag, 3);
  video.AnnounceSeekToSample(22050, 0);
  EXPECT_FLOAT_EQ(log.seconds, 0.5f);
  video.SetSeekCallback(nullptr, nullptr);
  video.AnnounceSeekToSample(44100, 0);
  EXPECT_EQ(log.calls, 2);
}

TEST_F(KaraokePictures, FrontEndPassesSeekAnnouncementsToTheOpenDecoder) {
  CMasterCodec deck(kCodecOwnerDeckA);
  SeekLog log;
  CDecoderVideo::GetCodecById(0)->SetSeekCallback(&RecordSeek, &log);
  deck.AnnounceSeekToSample(44100, 1);
  EXPECT_EQ(log.calls, 0) << "nothing is open";
  CDecoderVideo* video = OpenDeck(deck);
  ASSERT_NE(video, nullptr);
  deck.AnnounceSeekToSample(132300, 1);
  EXPECT_EQ(log.calls, 1);
  EXPECT_FLOAT_EQ(log.seconds, 3.0f);
}

}  // namespace
