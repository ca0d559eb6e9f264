// A song's waveform stripe is kept in the Stripes folder once analysed, so the next load of the
// song takes it from there: the started program (default skin and settings, a sound card at a
// card's pace) loads the library's songs with deck A's Load button, clicked through the display
// server. A song whose name is as long as a file name may be gets a cache of its own too, and
// the stripe's save removes what its earlier saves left when a kill cut them short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZStore.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/EndedProcess.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"

namespace {

namespace fs = std::filesystem;
using kova::test::Control;
using kova::test::ReadFileBytes;
using kova::test::WriteFileBytes;

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 60000;

// A song's file name of exactly bytes bytes ending in ".wav": its start, then two-byte letters
// (one ASCII letter where the count asks for it).
std::string SongName(const std::string& start, size_t bytes) {
  std::string name = start;
  if ((bytes - name.size() - 4) % 2) name += "x";
  while (name.size() + 4 < bytes) name += "\xc3\xa9";  // é
  return name + ".wav";
}

class StripeCacheScreen : public kova::test::StartedProgramFixture {
 protected:
  // The program started with the songs named in its library (twenty seconds of clicks at 120
  // BPM each, so the analysis finds a tempo), in that order.
  void StartWithSongs(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      ASSERT_TRUE(
          kova::test::WriteWav(dir_.file(name), kova::test::MakeClickTrack(120, 20.0, 0.05)))
          << name;
    }
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
    ASSERT_TRUE(RunASoundCard());
    auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetCurrentList(), nullptr);
    CQZAbstractList* library = view->GetCurrentList();
    for (const std::string& name : names) {
      library->AddFile(wxString::FromUTF8(dir_.file(name).c_str()), 0);
    }
    ASSERT_EQ(library->GetCount(), static_cast<int>(names.size()));
    library->SetNextCursor(0);
  }

  // Deck A's Load button: the next song of the library, on the deck once it is loaded.
  static void LoadNext(const std::string& expected) {
    kova::test::RealClickInTheMiddle(Control<QZCustomControl>("deck_load", 0));
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] {
          return decks[0]->IsLoaded() && !decks[0]->IsLoadPending() &&
                 decks[0]->GetFileName().EndsWith("/" + wxString::FromUTF8(expected.c_str()));
        },
        kPatienceMs))
        << expected << "\non the deck: " << decks[0]->GetFileName().utf8_string();
  }
  static void WaitForTheAnalysis() {
    ASSERT_TRUE(kova::test::PumpUntil([] { return decks[0]->IsAnalysisDone() != 0; }, kPatienceMs));
  }

  // The files of the Stripes folder.
  std::vector<std::string> Stripes() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(env_.dataFile("Stripes"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  static std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
      text += "\n  " + name + " (" + std::to_string(name.size()) + " bytes)";
    return text;
  }

  kova::test::TempDir dir_;
};

// A name of 253 bytes, and one of 255 bytes of two-byte letters, each with the ".tw2" that
// would pass 255 bytes: loaded again, each comes from its cache, not analysed again.
TEST_F(StripeCacheScreen, ASongWhoseNameIsAsLongAsANameMayBeLoadsFromItsCacheTheSecondTime) {
  const std::string a = SongName("Late night set ", 253);
  const std::string b = SongName("Morning set ", 255);
  ASSERT_EQ(a.size(), 253u);
  ASSERT_EQ(b.size(), 255u);
  ASSERT_NO_FATAL_FAILURE(StartWithSongs({a, b}));

  // Loading the next song ends the one before: its stripe is saved then.
  const std::vector<std::string> loads = {a, b, a, b};
  for (size_t i = 0; i < loads.size(); ++i) {
    SCOPED_TRACE("load " + std::to_string(i + 1) + ", a name of " +
                 std::to_string(loads[i].size()) + " bytes");
    ASSERT_NO_FATAL_FAILURE(LoadNext(loads[i]));
    ASSERT_NO_FATAL_FAILURE(WaitForTheAnalysis());
    EXPECT_EQ(decks[0]->AreStripesFromCache(), i >= 2 ? 1 : 0)
        << "the Stripes folder holds:" << Listed(Stripes());
  }
  const std::vector<std::string> caches = Stripes();
  EXPECT_EQ(caches.size(), 2u) << Listed(caches);
  for (const std::string& cache : caches) {
    EXPECT_LE(cache.size(), 255u) << cache;
    EXPECT_EQ(cache.substr(cache.size() - 4), ".tw2") << cache;
  }
}

// Saves of two songs' stripes were cut short by a kill, one whose temporary name holds the
// cache's name whole and one whose name is too long for that and lends its start: each song's
// next stripe save removes what those saves left, and nothing else.
TEST_F(StripeCacheScreen, AStripesSaveRemovesWhatItsSavesCutShortLeft) {
  const std::string shortName = "Alpha.wav";
  const std::string longName = SongName("Warm up ", 240);
  const pid_t ended = kova::test::EndedProcessId();
  const std::string stripes = env_.dataFile("Stripes");
  fs::create_directories(stripes);
  const long nameMax = QZFileReplacement::LongestNameIn(stripes);
  std::vector<std::string> stale, kept;
  for (const std::string& song : {shortName, longName}) {
    const std::string cache = song + ".tw2";
    stale.push_back(QZFileReplacement::TemporaryName(cache, ended, "Ab3xYz", nameMax));
    const std::string running =
        QZFileReplacement::TemporaryName(cache, getpid(), "Ab3xYz", nameMax);
    kept.push_back(running);            // this process runs: it may be saving
    kept.push_back(running.substr(1));  // a name a person gave
  }
  ASSERT_EQ(stale[0].find(".kova-save-"), shortName.size() + 5) << "the whole name: " << stale[0];
  ASSERT_NE(stale[1].find(".kova-save~"), std::string::npos) << "a name's start: " << stale[1];
  for (const std::string& name : stale)
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(stripes + "/" + name, "cut short"));
  for (const std::string& name : kept)
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(stripes + "/" + name, "the DJ's"));
  ASSERT_NO_FATAL_FAILURE(StartWithSongs({shortName, longName}));

  // Loading the next song ends the one before: its stripe is saved then.
  for (const std::string& song : {shortName, longName, shortName}) {
    ASSERT_NO_FATAL_FAILURE(LoadNext(song));
    ASSERT_NO_FATAL_FAILURE(WaitForTheAnalysis());
  }
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] {
        return fs::exists(stripes + "/" + shortName + ".tw2") &&
               fs::exists(stripes + "/" + longName + ".tw2");
      },
      kPatienceMs))
      << "both stripes saved:" << Listed(Stripes());
  for (const std::string& name : stale) {
    EXPECT_FALSE(fs::exists(stripes + "/" + name))
        << name << "\nthe Stripes folder:" << Listed(Stripes());
  }
  for (const std::string& name : kept)
    EXPECT_EQ(ReadFileBytes(stripes + "/" + name), "the DJ's") << name;
}

}  // namespace
