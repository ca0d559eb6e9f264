// What a deck says when the file dropped on it is gone (moved or deleted since it was listed
// where it was dragged from): the started program's deck tries it and says it could not be
// loaded, as for a file it cannot read. A folder dragged in from a file manager, through the
// display server's drag and drop, is no file to load: the deck keeps the song it holds, and
// the drop ends at the deck.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/OutsideFileDrag.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZStaticText.h"

namespace {

using kova::test::Caption;

class DeckDropScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override { ASSERT_TRUE(StartTheProgram()); }

  kova::test::TempDir dir_;
};

TEST_F(DeckDropScreen, AFileThatIsGoneDroppedOnADeckIsSaidNotToLoad) {
  const wxString notLoaded = GetTextByName("txt_file_not_loaded");
  for (int deck : {0, 1}) {
    SCOPED_TRACE(deck);
    ASSERT_NE(Caption("deck_songname", deck), notLoaded);
    ASSERT_TRUE(kova::test::DropFilesOnDeck(deck, {dir_.file("gone.mp3")}));
    EXPECT_EQ(kova::test::WaitForDeckLoadAnswer(deck) & kDeckEventLoadFailed, kDeckEventLoadFailed);
    EXPECT_TRUE(kova::test::PumpUntil(
        [&] {
          return Caption("deck_songname", deck) == notLoaded &&
                 Caption("deck_titlename", deck) == notLoaded;
        },
        30000))
        << "deck shows \"" << Caption("deck_songname", deck) << "\"";
  }
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty()) << "the deck says it, no box";
}

// The deck's drop zone's middle on the screen.
wxPoint DropZoneOf(int deck) {
  const int action = GetActionIndex("dz_deck");
  wxWindow* zone =
      action == QZ_ACTION_NONE ? nullptr : QZBaseWindow::Controls[GetActionControlIndex(action, deck)];
  if (!zone) return wxDefaultPosition;
  return zone->ClientToScreen(wxPoint(zone->GetClientSize().x / 2, zone->GetClientSize().y / 2));
}

// The lines of the track list under the browser.
int TrackListLines() {
  auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  CQZAbstractList* list = view ? view->GetCurrentList() : nullptr;
  return list ? list->GetCount() : -1;
}

// What a file manager's drag of paths onto a point came to.
struct OutsideDrop {
  bool answered = false;  // the window under the point answered the drag
  bool accepted = false;  // and would take the drop there
  bool finished = false;  // the window took the drop and said it is done with it
  int asks = 0;           // times the program asked for the files
};

// A file manager's drag of paths carried over point and dropped there, as a hand drags it.
OutsideDrop DragInAndDrop(const std::vector<std::string>& paths, const wxPoint& point) {
  OutsideDrop seen;
  kova::test::OutsideFileDrag drag(paths);
  if (!drag.ok()) return seen;
  drag.MoveTo(point);
  // A hand never holds quite still: now and then the drag stirs by a pixel, in case the
  // program was not ready for the motion that brought it here.
  int waited = 0;
  seen.answered = kova::test::PumpUntil([&] {
    if (drag.Answers() > 0) return true;
    if (++waited % 50 == 0) drag.MoveTo(point + wxPoint((waited / 50) % 2, 0));
    return false;
  });
  seen.accepted = drag.Accepted();
  if (!seen.answered) return seen;
  drag.Drop();
  seen.finished = kova::test::PumpUntil([&] { return drag.Finished(); });
  // Whatever else the program asked of the file manager when the drop came, it has had by now.
  kova::test::TakeServerInput();
  drag.AnswerWhatWasAsked();
  kova::test::TakeServerInput();
  seen.asks = drag.Asks();
  return seen;
}

TEST_F(DeckDropScreen, AFolderDraggedInFromAFileManagerLeavesTheDecksSongAndTheTrackList) {
  const wxString waiting = GetTextByName("txt_drag_file_here_to_load");
  // A folder of songs, as a DJ's crate is: the folder's own name is no song.
  const std::string crate = dir_.file("Crate");
  std::filesystem::create_directories(crate);
  ASSERT_TRUE(kova::test::WriteWav(crate + "/inside.wav", kova::test::MakeSine(550.0, 1.0, 0.3)));
  for (int deck : {0, 1}) {
    SCOPED_TRACE(deck);
    const wxPoint zone = DropZoneOf(deck);
    ASSERT_NE(zone, wxDefaultPosition);
    // The DJ loads a song dragged in from the file manager.
    const std::string song = dir_.file(deck == 0 ? "Song A.wav" : "Song B.wav");
    ASSERT_TRUE(kova::test::WriteWav(song, kova::test::MakeSine(440.0, 2.0, 0.3)));
    const OutsideDrop loaded = DragInAndDrop({song}, zone);
    ASSERT_TRUE(loaded.finished) << "the deck took no song dragged in";
    ASSERT_EQ(kova::test::WaitForDeckLoadAnswer(deck) & kDeckEventLoaded, kDeckEventLoaded);
    ASSERT_TRUE(kova::test::PumpUntil([&] {
      const wxString shown = Caption("deck_songname", deck);
      return !shown.empty() && shown != waiting && shown != GetTextByName("txt_loading1");
    })) << "the deck shows no song";
    const wxString songShown = Caption("deck_songname", deck);
    const wxString titleShown = Caption("deck_titlename", deck);
    const int lines = TrackListLines();

    // The same hand drags the folder onto the deck.
    const OutsideDrop folder = DragInAndDrop({crate}, zone);
    ASSERT_TRUE(folder.answered);
    ASSERT_TRUE(folder.finished) << "the drop was never told to end";
    EXPECT_EQ(folder.asks, 1) << "only the deck asked for the names";
    // The deck's drop runs before the file manager is told it ended: the deck has done all it
    // does with it by now.
    EXPECT_EQ(Caption("deck_songname", deck), songShown) << "the deck keeps its song";
    EXPECT_EQ(Caption("deck_titlename", deck), titleShown);
    EXPECT_EQ(TrackListLines(), lines) << "the folder went on to the track list";
  }
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty()) << "nothing to tell";
}

}  // namespace
