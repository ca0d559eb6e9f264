// Auto-mix left on at the close goes on at the next start: the started program (default
// skin, its own wiring, a sound card at a card's pace) finds the Auto-Mix list of the last
// run and takes its songs in order, each onto a deck that plays it and into the History;
// none leaves the list unplayed, even when the first song is slow to load (a slow disk).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/QZSoundCore.h"
#include "dsp/QZTrackLine.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZStaticText.h"

namespace {

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 60000;

CQZBrowser* Browser() {
  return dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
}

CQZAbstractList* ListInSlot(int slot) {
  CQZBrowser* browser = Browser();
  if (!browser || slot < 0 || slot >= CQZBrowser::kListSlots) return nullptr;
  return browser->lists[slot].list;
}
CQZAbstractList* AutoMixList() {
  return Browser() ? ListInSlot(Browser()->autoMixSlot) : nullptr;
}
CQZAbstractList* HistoryList() {
  return Browser() ? ListInSlot(Browser()->historySlot) : nullptr;
}

// The songs of a list by file name without folder and extension.
std::vector<std::string> Songs(CQZAbstractList* list) {
  std::vector<std::string> songs;
  for (int i = 0; list && i < list->GetCount(); ++i) {
    songs.push_back(
        wxFileName(list->GetLineStrings(i)->columns[kColumnFileName]).GetName().utf8_string());
  }
  return songs;
}

std::string SongOn(int deck) {
  return decks[deck] ? wxFileName(decks[deck]->GetFileName()).GetName().utf8_string() : "";
}

// The deck's song caption says the song is on its way.
bool ShowsLoading(int deck) {
  auto* caption =
      dynamic_cast<CQZStaticText*>(GetActionControl(GetActionIndex("deck_songname"), deck));
  return caption && caption->GetCaption() == GetTextByName("txt_loading1");
}

// A song the program cannot read until the test lets it go, as on a slow disk: a named pipe
// stands at its path, which the test holds open for writing, so a reader's open goes through
// and its first read waits. Letting go puts the song back and closes the test's end: the read
// that waited finds an empty file, which no decoder takes, and the next decoder opens the song
// itself. Whatever the test does, the song is let go after the patience, so a program that
// waits on it never hangs the run.
// Threads: the test's main thread; the watch thread only lets go.
class HeldSong {
 public:
  explicit HeldSong(const std::string& path)
      : path_(std::filesystem::canonical(std::filesystem::path(path).parent_path()) /
              std::filesystem::path(path).filename()),
        aside_(path_ + ".aside"),
        pipe_(path_ + ".pipe") {
    if (std::rename(path_.c_str(), aside_.c_str()) == 0 && mkfifo(pipe_.c_str(), 0600) == 0 &&
        link(pipe_.c_str(), path_.c_str()) == 0) {
      // Read and write: the open of a pipe that way waits for no partner.
      writer_ = open(pipe_.c_str(), O_RDWR | O_NONBLOCK);
    }
    watch_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      asked_.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [this] { return let_; });
      lock.unlock();
      LetGo();
    });
  }
  ~HeldSong() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      let_ = true;
    }
    asked_.notify_one();
    watch_.join();
    std::remove(pipe_.c_str());
  }
  HeldSong(const HeldSong&) = delete;
  HeldSong& operator=(const HeldSong&) = delete;

  bool held() const { return writer_ >= 0; }
  // The program has opened the song and waits on its first read: one of this process's open
  // files is the pipe under the song's name.
  bool ReaderWaits() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
      std::error_code unreadable;
      if (std::filesystem::read_symlink(entry.path(), unreadable).string() == path_) return true;
    }
    return false;
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(gone_);
    if (writer_ < 0) return;
    std::rename(aside_.c_str(), path_.c_str());
    close(writer_);
    writer_ = -1;
  }

 private:
  const std::string path_, aside_, pipe_;
  int writer_ = -1;
  std::mutex mutex_;
  std::condition_variable asked_;
  bool let_ = false;
  std::mutex gone_;
  std::thread watch_;
};

class AutoMixAtStartScreen : public kova::test::StartedProgramFixture {
 protected:

  // The last run: the four songs put on the Auto-Mix list, the program closed with auto-mix
  // on.
  void LeaveTheListOfALastRun() {
    ASSERT_TRUE(StartTheProgram());
    ASSERT_NE(AutoMixList(), nullptr);
    double tone = 440.0;
    for (const std::string& song : songs) {
      const std::string path = dir_.file(song + ".wav");
      ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(tone, 40.0, 0.3)));
      tone += 110.0;
      TQZListElement line;
      line.columns[kColumnTitle] = wxString::FromUTF8(song.c_str());
      line.columns[kColumnFileName] = wxString::FromUTF8(path.c_str());
      AutoMixList()->AddLine(&line, -1);
    }
    ASSERT_EQ(Songs(AutoMixList()), songs);
    CloseTheProgram();
    // Auto-mix was on at the close, with a five-second fade: once the slow song comes, the slide
    // over to its deck goes on long enough for the deck to take it and play.
    kova::test::WriteStoredSettings(env_, {{"AutoMixOn", 1}, {"AutoMixFadeTime", 50}});
  }

  // This run starts with its sound card and waits until the slide over to deck A has begun
  // while deck A still waits on the held song.
  void StartUntilTheSlideOverToDeckABegins(HeldSong& first) {
    ASSERT_TRUE(StartTheProgram());
    ASSERT_TRUE(RunASoundCard());
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] {
          return automix_is_mixing && !automix_a_to_b && ShowsLoading(0) && first.ReaderWaits();
        },
        kPatienceMs))
        << "no slide over to deck A while it waits on its song";
  }

  const std::vector<std::string> songs = {"Alpha", "Beta", "Gamma", "Epsilon"};
  kova::test::TempDir dir_;
};

TEST_F(AutoMixAtStartScreen, TheListLeftFromTheLastRunIsPlayedInOrderWithoutLosingASong) {
  ASSERT_NO_FATAL_FAILURE(LeaveTheListOfALastRun());
  // This run: the first slide runs over the empty decks and deck A gets the first song;
  // deck B, in front with nothing to play, slides over to it at once, and gets the second
  // song at the end of that slide. The first song is slow to load: the slide over to deck A
  // begins while deck A still waits for it, and only then does it come.
  HeldSong first(dir_.file(songs[0] + ".wav"));
  ASSERT_TRUE(first.held());
  ASSERT_NO_FATAL_FAILURE(StartUntilTheSlideOverToDeckABegins(first));
  first.LetGo();
  ASSERT_TRUE(kova::test::PumpUntil(
      [] {
        return !automix_is_mixing && !SongOn(0).empty() && !SongOn(1).empty() && HistoryList() &&
               HistoryList()->GetCount() >= 2;
      },
      kPatienceMs))
      << "deck A: " << SongOn(0) << ", deck B: " << SongOn(1);
  EXPECT_EQ(SongOn(0), "Alpha");
  EXPECT_TRUE(decks[0]->playing.load()) << "deck A plays the first song";
  EXPECT_EQ(SongOn(1), "Beta");
  EXPECT_EQ(Songs(AutoMixList()), (std::vector<std::string>{"Gamma", "Epsilon"}));
  EXPECT_EQ(Songs(HistoryList()), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(AutoMixAtStartScreen, ASongThatComesAfterTheSlideOverToItsDeckPlaysThere) {
  ASSERT_NO_FATAL_FAILURE(LeaveTheListOfALastRun());
  // The first song is so slow to load that the slide over to deck A ends before it comes: the
  // crossfader rests on deck A, which starts as soon as its song is there.
  HeldSong first(dir_.file(songs[0] + ".wav"));
  ASSERT_TRUE(first.held());
  ASSERT_NO_FATAL_FAILURE(StartUntilTheSlideOverToDeckABegins(first));
  ASSERT_TRUE(kova::test::PumpUntil([] { return !automix_is_mixing; }, kPatienceMs));
  ASSERT_TRUE(first.ReaderWaits()) << "the song came before the slide ended";
  first.LetGo();
  // The slide's steps asked the deck still loading to play; the load it then took starts it
  // stopped.
  ASSERT_TRUE(kova::test::PumpUntil([] { return decks[0]->IsReady() != 0; }, kPatienceMs));
  EXPECT_TRUE(kova::test::PumpUntil([] { return decks[0]->playing.load() != 0; }, kPatienceMs))
      << "deck A stays silent under the crossfader";
  EXPECT_FALSE(automix_is_mixing) << "deck A plays where the slide left the crossfader";
  ASSERT_TRUE(kova::test::PumpUntil(
      [] { return !SongOn(1).empty() && HistoryList() && HistoryList()->GetCount() >= 2; },
      kPatienceMs))
      << "deck A: " << SongOn(0) << ", deck B: " << SongOn(1);
  EXPECT_EQ(SongOn(0), "Alpha");
  EXPECT_EQ(SongOn(1), "Beta");
  EXPECT_EQ(Songs(AutoMixList()), (std::vector<std::string>{"Gamma", "Epsilon"}));
  EXPECT_EQ(Songs(HistoryList()), (std::vector<std::string>{"Alpha", "Beta"}));
}

}  // namespace
