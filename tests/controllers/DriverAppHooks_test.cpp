// What the application gives the built-in drivers: the deck players' jog-bend block, the
// list views' cursors and borders, and the lights at the end of start-up.
#include <gtest/gtest.h>

#include "DriverTestRig.h"
#include "app/MainFunctions.h"
#include "controllers/ControllerDrivers.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/TempDir.h"
#include "gui/QZGuiCore.h"

using kova::test::Bytes;
using kova::test::DriverLog;
using kova::test::DriverRig;
using kova::test::Lines;

namespace {

// The application's hooks, with a main window assumed and each driver request logged
// after the application has handled it.
struct AppHooksLogged : kova::controllers::ControllerHooks {
  kova::controllers::ControllerHooks& app = GetAppControllerHooks();
  bool MainWindowExists() override { return true; }
  void ClearJogBendBlock(int deck) override {
    app.ClearJogBendBlock(deck);
    CSoundSource* d = decks[deck];
    DriverLog().push_back("jogScratchMode@" + std::to_string(deck) + "=" +
                          std::to_string(d ? d->jogScratchMode.load() : -1));
  }
  void ExpandBrowserNodeAtCursor() override { app.ExpandBrowserNodeAtCursor(); }
  void MoveBrowserCursor(int down) override { app.MoveBrowserCursor(down); }
  void MovePlaylistCursor(int step) override { app.MovePlaylistCursor(step); }
  void SetListBrowserBorders(int mode) override { app.SetListBrowserBorders(mode); }
  void LoadFromCursor(int deck) override { app.LoadFromCursor(deck); }
  void SetPhonesSplitPGMAndPflMixPos(int split, int tag, int position) override {
    app.SetPhonesSplitPGMAndPflMixPos(split, tag, position);
  }
};

// The list views as the library will give them, logging what they are asked.
int playlistLine = 0;
void SetBrowserBorder(QZCustomControl*, int on) { DriverLog().push_back("browser border " + std::to_string(on)); }
void SetPlaylistBorder(QZCustomControl*, int on) { DriverLog().push_back("playlist border " + std::to_string(on)); }
void MoveBrowser(QZCustomControl*, int down) { DriverLog().push_back("browser move " + std::to_string(down)); }
int PlaylistLine(QZCustomControl*) { return playlistLine; }
void SetPlaylistLine(QZCustomControl*, int line) {
  playlistLine = line;
  DriverLog().push_back("playlist line " + std::to_string(line));
}
void Expand(QZCustomControl*) { DriverLog().push_back("browser expand"); }

class DriverAppHooks : public DriverRig {
 protected:
  void SetUp() override {
    DriverRig::SetUp();
    if (IsSkipped()) return;
    kova::controllers::SetControllerHooks(&appHooks_);
  }
  void TearDown() override {
    decks[0] = decks[1] = nullptr;
    GetListBrowserCommands() = QZListBrowserCommands();
    DriverRig::TearDown();
  }
  void Views() {
    AddLoggingControl(kQZControlPlaylist, -1);
    AddLoggingControl(kQZControlBrowser, -1);
    QZListBrowserCommands& views = GetListBrowserCommands();
    views.setBrowserBorder = SetBrowserBorder;
    views.setPlaylistBorder = SetPlaylistBorder;
    views.moveBrowserCursor = MoveBrowser;
    views.playlistCursorLine = PlaylistLine;
    views.setPlaylistCursorLine = SetPlaylistLine;
    views.expandBrowserNodeAtCursor = Expand;
    playlistLine = 0;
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

TEST_F(DriverAppHooks, CursorStepsLoadsAndBordersReachTheListViews) {
  Views();
  Start({"DJ Console Rmx"});
  Inject({0xB0, 43, 127});
  EXPECT_EQ(TakeLog(), (Lines{"playlist line 1", "browser border 0", "playlist border 1"}));
  Inject({0xB0, 42, 127});
  Inject({0xB0, 42, 127});  // not above the first line
  EXPECT_EQ(TakeLog(), (Lines{"playlist line 0", "browser border 0", "playlist border 1",
                              "playlist line 0", "browser border 0", "playlist border 1"}));
  Inject({0xB0, 44, 127});
  Inject({0xB0, 42, 127});
  Inject({0xB0, 43, 127});
  Inject({0xB0, 18, 127});
  EXPECT_EQ(TakeLog(), (Lines{"browser border 1", "playlist border 0", "browser move 0",
                              "browser border 1", "playlist border 0", "browser move 1",
                              "browser border 1", "playlist border 0", "browser expand"}));
}

TEST_F(DriverAppHooks, WithoutTheViewsCursorStepsAndLoadsDoNothing) {
  Start({"DJ Console Mk2"});
  for (uint8_t n : {27, 28, 56, 57}) {
    for (uint8_t v : {0, 1, 2, 126, 127}) Inject({0xB0, n, v});
  }
  Inject({0xB0, 57, 64});  // the stick let go
  Inject({0xB0, 54, 1});   // no deck players either
  EXPECT_EQ(TakeLog(), (Lines{"jogScratchMode@0=-1", "sd_deck@0 B0 c0 n0 v1 s128 rel"}));
  // Controls without the library's functions: still nothing.
  AddLoggingControl(kQZControlPlaylist, -1);
  AddLoggingControl(kQZControlBrowser, -1);
  for (uint8_t v : {2, 127, 0, 126}) Inject({0xB0, 57, v});
  Inject({0xB0, 56, 0});
  Inject({0xB0, 27, 127});
  EXPECT_TRUE(TakeLog().empty());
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
