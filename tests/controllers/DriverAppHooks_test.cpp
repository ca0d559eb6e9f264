// What the application gives the built-in drivers: the deck players' jog-bend block, the
// list views' cursors and borders, and the lights at the end of start-up.
#include <gtest/gtest.h>

#include "app/MainFunctions.h"
#include "controllers/ControllerDrivers.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/DriverFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZGuiCore.h"

using kova::test::Bytes;
using kova::test::DriverLog;
using kova::test::DriverFixture;
using kova::test::Lines;

namespace {

// The application's hooks, with a main window assumed and each driver request logged
// after the application has handled it.
struct AppHooksLogged : kova::test::RecordingControllerHooks {
  kova::controllers::ControllerHooks& app = GetAppControllerHooks();
  AppHooksLogged() { window = true; }
  void ClearJogBendBlock(int deck) override {
    app.ClearJogBendBlock(deck);
    CSoundSource* d = decks[deck];
    DriverLog().push_back("jogScratchMode@" + std::to_string(deck) + "=" +
                          std::to_string(d ? d->jogScratchMode.load() : -1));
  }
  void LoadFromCursor(int deck) override { app.LoadFromCursor(deck); }
  void SetPhonesSplitPGMAndPflMixPos(int split, int tag, int position) override {
    app.SetPhonesSplitPGMAndPflMixPos(split, tag, position);
  }
};

class DriverAppHooks : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    if (IsSkipped()) return;
    kova::controllers::SetControllerHooks(&appHooks_);
  }
  void TearDown() override {
    decks[0] = decks[1] = nullptr;
    DriverFixture::TearDown();
  }
  AppHooksLogged appHooks_;
};

}  // namespace

TEST_F(DriverAppHooks, JogsClearTheDecksJogBendBlockBeforeTheDisplayGetsThem) {
  kova::test::TempDir dir;
  CSoundSource deckA(0, wxString::FromUTF8(dir.path().c_str()),
                     CSoundSource::DiskStepping::kOwnerCalls);
  CSoundSource deckB(1, wxString::FromUTF8(dir.path().c_str()),
                     CSoundSource::DiskStepping::kOwnerCalls);
  decks[0] = &deckA;
  decks[1] = &deckB;
  struct Row {
    const char* port;
    Bytes in;
    Lines out;
  };
  const Row rows[] = {
      {"DJ Console Mk2", {0xB0, 55, 2}, {"jogScratchMode@1=0", "sd_deck@1 B0 c0 n0 v2 s128 rel"}},
      {"DJ Console Rmx", {0xB0, 47, 127}, {"jogScratchMode@0=0", "sd_deck@0 B0 c0 n0 v-1 s1024 rel"}},
      {"DJ Control MP3 e2", {0xB0, 49, 3}, {"jogScratchMode@1=0", "sd_deck@1 B0 c0 n0 v3 s4096 rel"}},
      {"Xponent", {0xB0, 22, 66}, {"jogScratchMode@0=0", "sd_deck@0 B0 c0 n0 v2 s32768 rel"}},
      {"Reloop IE2", {0xB0, 71, 1}, {"jogScratchMode@1=0", "sd_deck@1 B0 c0 n0 v1 s65536"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.port);
    Start({r.port});
    deckA.jogScratchMode.store(1);
    deckB.jogScratchMode.store(1);
    Inject(r.in);
    EXPECT_EQ(TakeLog(), r.out);
    // Only the jogged deck's block is cleared.
    EXPECT_EQ((r.out[0].find("@0") != std::string::npos ? deckB : deckA).jogScratchMode.load(), 1);
    Reset();
  }
}

TEST_F(DriverAppHooks, CursorStepsLoadsAndBordersMoveTheRealListViews) {
  Start({"DJ Console Rmx"});
  // A new browser has its cursor on the database, below the root.
  const std::string all = std::to_string(views().Rows());
  ASSERT_EQ(views().State(), "line 2 row 1 rows " + all + " border none");
  Inject({0xB0, 43, 127});
  EXPECT_EQ(views().State(), "line 3 row 1 rows " + all + " border list");
  for (int i = 0; i < 4; ++i) Inject({0xB0, 42, 127});  // not above the first line
  EXPECT_EQ(views().State(), "line 0 row 1 rows " + all + " border list");
  Inject({0xB0, 44, 127});
  Inject({0xB0, 43, 127});  // the lists node
  EXPECT_EQ(views().State(), "line 0 row 2 rows " + all + " border browser");
  // Load in browser mode folds the node and its two lists, then unfolds it.
  Inject({0xB0, 18, 127});
  EXPECT_EQ(views().Rows(), std::stoi(all) - 2);
  Inject({0xB0, 18, 127});
  EXPECT_EQ(views().State(), "line 0 row 2 rows " + all + " border browser");
  Inject({0xB0, 42, 127});
  Inject({0xB0, 42, 127});
  Inject({0xB0, 42, 127});  // not above the root
  EXPECT_EQ(views().State(), "line 0 row 0 rows " + all + " border browser");
}

TEST_F(DriverAppHooks, WithoutTheViewsCursorStepsAndLoadsDoNothing) {
  QZBaseWindow::Controls[kQZControlPlaylist] = nullptr;
  QZBaseWindow::Controls[kQZControlBrowser] = nullptr;
  const std::string before = views().State();
  Start({"DJ Console Mk2"});
  for (uint8_t n : {27, 28, 56, 57}) {
    for (uint8_t v : {0, 1, 2, 126, 127}) Inject({0xB0, n, v});
  }
  Inject({0xB0, 57, 64});  // the stick let go
  Inject({0xB0, 54, 1});   // no deck players either
  EXPECT_EQ(TakeLog(), (Lines{"jogScratchMode@0=-1", "sd_deck@0 B0 c0 n0 v1 s128 rel"}));
  EXPECT_EQ(views().State(), before);
  // Other controls at the views' entries: still nothing.
  AddLoggingControl(kQZControlPlaylist, -1);
  AddLoggingControl(kQZControlBrowser, -1);
  for (uint8_t v : {2, 127, 0, 126}) Inject({0xB0, 57, v});
  Inject({0xB0, 56, 0});
  Inject({0xB0, 27, 127});
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(views().State(), before);
}

TEST_F(DriverAppHooks, StartUpShowsTheControllerLights) {
  InstallControllerServices();
  kova::controllers::SetControllerHooks(&appHooks_);
  Start({"DJ Console Mk2"}, {"DJ Console Mk2"});
  ShowControllerStartLights();
  EXPECT_EQ(TakeSent(), (std::vector<Bytes>{{0xB0, 13, 127}, {0xB1, 13, 127}, {0xB0, 18, 127},
                                            {0xB1, 18, 127}, {0xB0, 21, 127}, {0xB1, 21, 127},
                                            {0xB0, 25, 127}, {0xB1, 25, 127}}));
}
