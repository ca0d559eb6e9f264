// The plug-in editor window and the VST host's editor calls, under the virtual display.
#include "dsp/CEffectEditorDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"

using kova::test::ScopedPluginTable;
using kova::test::TestFxLibrary;

namespace {

// Records the editor operations the window calls.
class EditorProbe : public CEffect {
 public:
  EditorProbe() : CEffect(nullptr, nullptr) {}
  void process(float[][2], int, float) override {}
  // Stands in for an effect's editor toggle: each call is counted and, once a window is attached,
  // flips its visibility. The dialog's close requests end up here, so the count shows whether the
  // window asked the effect or hid by itself.
  void edit() override {
    ++edits;
    if (window) window->Show(!window->IsShown());
  }
  void callEditorSendMouse(int x, int y) override { mouse.push_back({x, y}); }
  void callEditorRefreshRedrawAll() override { ++redraws; }
  // Not owned. While it is null, edit only counts.
  CEffectEditorDialog* window = nullptr;
  int edits = 0;
  int redraws = 0;
  std::vector<std::pair<int, int>> mouse;
};

// Handling one event can queue others, so several rounds are run. Yield(true) returns quietly if a
// yield is already in progress instead of asserting.
void Pump() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

#define NEED_TOOLKIT() KOVA_REQUIRE_DISPLAY()

}  // namespace

TEST(CEffectEditorDialog, SmallSizesGiveTheDefaultContentAndPlace) {
  NEED_TOOLKIT();
  EditorProbe probe;
  // One side that is too small discards both: {9, 300} gives 100 by 100, and the usable 300 is not
  // kept.
  for (auto size : std::vector<std::pair<int, int>>{{-1, -1}, {9, 300}, {300, 9}}) {
    CEffectEditorDialog window(nullptr, &probe, 1, size.first, size.second);
    ASSERT_NE(window.GetHandle(), nullptr);
    int w = 0, h = 0;
    window.GetClientSize(w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(window.IsShown(), 0);
    EXPECT_FALSE(window.GetHandle()->IsShown());
    EXPECT_STREQ(window.GetTitle(), "title");
    int x = 0, y = 0;
    window.GetWindowPosition(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);
    // Showing a window that nobody has placed moves it from (50, 50) to (100, 100). A place set
    // before showing is kept, as the next test finds with (120, 80).
    window.Show(1);
    window.GetWindowPosition(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
  }
  CEffectEditorDialog sized(nullptr, &probe, 1, 320, 240);
  int w = 0, h = 0;
  sized.GetClientSize(w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  // Titles are UTF-8: the bytes C3 A9 must arrive as one accented letter, not two characters.
  sized.SetTitle("Delay \xC3\xA9");
  EXPECT_EQ(sized.GetHandle()->GetTitle(), wxString::FromUTF8("Delay \xC3\xA9"));
}

TEST(CEffectEditorDialog, CloseBoxHidesThroughTheEffectAndKeepsTheWindow) {
  NEED_TOOLKIT();
  EditorProbe probe;
  CEffectEditorDialog window(nullptr, &probe, 1, 200, 150);
  // The window takes the probe in its constructor, so the link back can only be set afterwards.
  probe.window = &window;
  window.SetWindowPosition(120, 80);
  window.Show(1);
  Pump();
  // The toolkit's close request goes to the effect's edit, which hides the window.
  window.GetHandle()->Close(false);
  Pump();
  EXPECT_EQ(probe.edits, 1);
  EXPECT_EQ(window.IsShown(), 0);
  ASSERT_NE(window.GetHandle(), nullptr);
  int x = 0, y = 0;
  window.GetWindowPosition(x, y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 80);
  // Close(0) also asks the effect; Close(1) disposes.
  window.Close(0);
  // Close(0) does no hiding of its own. The window was already hidden, so the probe's toggle shows
  // it again: edits goes from 1 to 2 and IsShown from 0 to 1.
  EXPECT_EQ(probe.edits, 2);
  EXPECT_EQ(window.IsShown(), 1);
  window.Close(1);
  // Disposing destroys the toolkit window but not this object, which must still answer IsShown
  // with 0 when it has no handle.
  EXPECT_EQ(window.GetHandle(), nullptr);
  EXPECT_EQ(window.IsShown(), 0);
}

TEST(CEffectEditorDialog, ClicksReachVstEditorsOnlyAndRedrawsAlways) {
  NEED_TOOLKIT();
  EditorProbe probe;
  CEffectEditorDialog vstWindow(nullptr, &probe, 1, 200, 150);
  vstWindow.OnMouseDown(11, 21);  // hidden: nothing
  vstWindow.Show(1);
  vstWindow.OnMouseDown(11, 21);
  vstWindow.OnMouseDown(500, 10);  // outside the content
  // Of the three clicks only the second counts: the first met a hidden window and the third has x
  // = 500 in a content 200 wide.
  ASSERT_EQ(probe.mouse.size(), 1u);
  EXPECT_EQ(probe.mouse[0], std::make_pair(10, 20));
  // The third constructor argument is 0 here, and the same click leaves the count at 1, while
  // drawing the content still reaches the effect.
  CEffectEditorDialog viewWindow(nullptr, &probe, 0, 200, 150);
  viewWindow.Show(1);
  viewWindow.OnMouseDown(11, 21);
  EXPECT_EQ(probe.mouse.size(), 1u);
  viewWindow.OnDrawContent();
  EXPECT_EQ(probe.redraws, 1);
}

TEST(CVSTEffectEditor, OpensIntoTheWindowAndTogglesWithEdit) {
  NEED_TOOLKIT();
  TestFxLibrary lib("editor");
  ScopedPluginTable table;
  // Held by pointer so that the test can destroy the effect with reset and then read what the
  // library logged. Declared after the library and the table, it also goes before them if an
  // assertion leaves the test early.
  auto e = std::make_unique<CVSTEffect>(nullptr, table.AddVst(lib.path(), "e"), nullptr);
  ASSERT_TRUE(e->IsLoaded());
  EXPECT_EQ(e->haseditor(), 1);
  const std::vector<int> log = lib.Log();
  // The tail of construction: bypass off, mains on, start, mains on, then the editor
  // opens (rectangle, open, rectangle, rectangle and draw, to the top).
  ASSERT_GE(log.size(), 10u);
  // Only the last ten calls are compared, so earlier construction calls may change freely. The
  // size check above keeps end() - 10 inside the vector.
  const std::vector<int> tail(log.end() - 10, log.end());
  EXPECT_EQ(tail, (std::vector<int>{44, 12, 71, 12, 13, 14, 13, 13, 16, 20}));
  CEffectEditorDialog* window = e->GetEditorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(lib.EditorParent(), 0);
  EXPECT_EQ(static_cast<uintptr_t>(lib.EditorParent()), window->GetNativeWindowId());
  int w = 0, h = 0;
  window->GetClientSize(w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(e->geteditorvisible(), 1);
  // The table entry is named "e", so the title is not taken from there.
  EXPECT_STREQ(window->GetTitle(), "TestFx Gain");

  // Emptying the log before each step lets the checks compare the whole log with just that step's
  // calls.
  lib.Reset();
  e->edit();
  EXPECT_EQ(e->geteditorvisible(), 0);
  // Hiding sends 21 alone and showing again sends 20 alone. The editor stays open in between:
  // neither the close (15) nor a second open (14) appears.
  EXPECT_EQ(lib.Log(), std::vector<int>{21});
  e->seteditorposition(140, 90);
  int x = 0, y = 0;
  e->geteditorposition(x, y);
  EXPECT_EQ(x, 140);
  EXPECT_EQ(y, 90);
  lib.Reset();
  e->edit();
  EXPECT_EQ(e->geteditorvisible(), 1);
  EXPECT_EQ(lib.Log(), std::vector<int>{20});

  // Clicks in the content reach the plug-in relative to the content, less one.
  window->OnMouseDown(31, 41);
  int mx = 0, my = 0;
  lib.LastMouse(mx, my);
  EXPECT_EQ(mx, 30);
  EXPECT_EQ(my, 40);
  // Idle while shown: effIdle (asked for at load) then the editor's idle.
  lib.Reset();
  e->callEditorRefreshFromIdle();
  EXPECT_EQ(lib.Log(), (std::vector<int>{53, 19}));

  // The editor closes first: an editor idle call takes the drawing over from any thread
  // of the plug-in's own, then the editor closes, then the plug-in stops and goes.
  lib.Reset();
  e.reset();
  EXPECT_EQ(lib.Log(), (std::vector<int>{19, 15, 72, 12, 1}));
}

TEST(CVSTEffectEditor, AHiddenEditorIsClosedBeforeThePluginGoes) {
  NEED_TOOLKIT();
  TestFxLibrary lib("editor");
  ScopedPluginTable table;
  auto e = std::make_unique<CVSTEffect>(nullptr, table.AddVst(lib.path(), "e"), nullptr);
  ASSERT_TRUE(e->IsLoaded());
  // Construction left the editor visible, so one toggle hides it.
  e->edit();
  ASSERT_EQ(e->geteditorvisible(), 0);
  lib.Reset();
  e.reset();
  // The same five calls as for a visible editor. Hiding did not close it, so destruction still has
  // to send 15 before the plug-in stops and goes.
  EXPECT_EQ(lib.Log(), (std::vector<int>{19, 15, 72, 12, 1}));
}

TEST(CVSTEffectEditor, BrokenEditorRectanglesKeepTheDefaultSize) {
  NEED_TOOLKIT();
  for (const char* variant : {"editor_null_rect", "editor_tiny_rect", "editor_absurd_rect"}) {
    SCOPED_TRACE(variant);
    TestFxLibrary lib(variant);
    ScopedPluginTable table;
    auto e = std::make_unique<CVSTEffect>(nullptr, table.AddVst(lib.path(), "e"), nullptr);
    ASSERT_TRUE(e->IsLoaded());
    EXPECT_EQ(e->geteditorvisible(), 1);
    int w = 0, h = 0;
    e->GetEditorWindow()->GetClientSize(w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    // There is no result to compare: redrawing and hiding just have to work with these rectangles
    // too.
    e->callEditorRefreshRedrawAll();
    e->edit();
    EXPECT_EQ(e->geteditorvisible(), 0);
  }
}

TEST(CVSTEffectEditor, RealPluginEditorsOpenAndClose) {
  NEED_TOOLKIT();
  for (const char* path : {"/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/PingPongPan-vst.so"}) {
    SCOPED_TRACE(path);
    struct stat st;
    // A missing plug-in fails the test rather than skipping it.
    ASSERT_EQ(stat(path, &st), 0) << "scripts/install-deps.sh installs dpf-plugins-vst";
    ScopedPluginTable table;
    auto e = std::make_unique<CVSTEffect>(nullptr, table.AddVst(path, "real"), nullptr);
    ASSERT_TRUE(e->IsLoaded());
    ASSERT_EQ(e->haseditor(), 1);
    EXPECT_EQ(e->geteditorvisible(), 1);
    int w = 0, h = 0;
    e->GetEditorWindow()->GetClientSize(w, h);
    // The exact size is the plug-in's own affair. A width above 100 shows that the default content
    // size was replaced.
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 50);
    for (int i = 0; i < 3; ++i) {
      Pump();
      e->callEditorRefreshFromIdle();
    }
    e->edit();
    EXPECT_EQ(e->geteditorvisible(), 0);
    Pump();
    e->edit();
    EXPECT_EQ(e->geteditorvisible(), 1);
    e->callEditorRefreshFromIdle();
    e.reset();
    // Lets events still queued from the closed editor run before the next plug-in is loaded.
    Pump();
  }
}

TEST(CVSTEffectEditor, ChainFileKeepsAHiddenEditorsPlace) {
  NEED_TOOLKIT();
  TestFxLibrary lib("editor");
  ScopedPluginTable table;
  table.AddVst(lib.path(), "Ed");
  CQZMixerChannel channel(nullptr, nullptr, 1);
  CEffect* e = nullptr;
  // Loaded running at half mix with the editor hidden, moved to (120, 80).
  ASSERT_EQ(channel.AddExternalEffect(kEffectTypeVST, 0, "", "", -1, 1, 0.5f, 0, 120, 80, &e), 1);
  EXPECT_EQ(e->geteditorvisible(), 0);
  kova::test::TempDir tmp;
  const std::string path = tmp.file("fx_master.tfx");
  ASSERT_EQ(channel.SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  // The effect element is the third line of the file, so the first two are read and overwritten.
  std::getline(in, line);
  // The mix is written in thousandths, 0.5 as 500, and the position is kept although the editor is
  // hidden.
  EXPECT_EQ(line, "<effect id=\"0\" enabled=\"yes\" drywetmix=\"500\" editorvisible=\"no\" x=\"120\" "
                  "y=\"80\" type=\"110\" componentid=\"-1\" name=\"Ed\" filename=\"" +
                      lib.path() + "\" >");
  // Shown again, the editor is written visible at the same place.
  e->edit();
  ASSERT_EQ(channel.SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  // A second channel loads the file while the first still holds its own instance of the plug-in.
  CQZMixerChannel again(nullptr, nullptr, 1);
  ASSERT_EQ(again.LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
  void* p;
  int a, b;
  ASSERT_TRUE(again.GetExternalEffects()->GetElement(0, p, a, b));
  CEffect* loaded = static_cast<CEffect*>(p);
  EXPECT_EQ(loaded->geteditorvisible(), 1);
  int x = 0, y = 0;
  loaded->geteditorposition(x, y);
  // (120, 80) rather than the (100, 100) of an unplaced window proves that the position came from
  // the file.
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 80);
}
