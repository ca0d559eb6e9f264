#include "StartedProgramSteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DefaultSkinLayout.h"
#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferences.h"
#include "gui/QZStaticText.h"
#include "gui/QZVideoPreviewFrame.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
// clang-format on

namespace kova::test {

wxString Caption(const char* action, int deck) {
  auto* text = Control<CQZStaticText>(action, deck);
  return text ? text->GetCaption() : wxString("<none>");
}

void WriteStoredSettings(const AppTestEnvironment& env,
                         const std::vector<std::pair<std::string, int>>& values) {
  const std::string path = env.dataFile("Settings/preferences.xml");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  QZPreferences writer(path.c_str(), nullptr);
  writer.loadAll(nullptr);  // what an earlier run stored stays; a file not read is never saved
  for (const auto& [key, value] : values) writer.setValue(key.c_str(), value, 0, 0);
  EXPECT_EQ(writer.saveAll(nullptr), 1) << path;
}

int StoredSetting(const AppTestEnvironment& env, const char* key, int fallback) {
  QZPreferences reader(env.dataFile("Settings/preferences.xml").c_str(), nullptr);
  reader.loadAll(nullptr);
  int value = 0;
  return reader.getValue(key, value) ? value : fallback;
}

wxRect ServerPlace(wxWindow* window) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  XSync(display, False);
  // The frame read may be gone by the time its attributes are asked for.
  gdk_x11_display_error_trap_push(gdkDisplay);
  const Window desktop = DesktopWindowOf(display, window);
  XWindowAttributes attributes;
  const bool read = desktop && XGetWindowAttributes(display, desktop, &attributes);
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !read ||
      attributes.map_state != IsViewable) {
    return wxRect();
  }
  return wxRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                attributes.height + 2 * attributes.border_width);
}

wxRect WaitForVideoWindowPlace() {
  if (!MainFrame1) return wxRect();
  PumpUntil([] { return cfg_video_screen_set.load() == -1; }, 30000);
  int x = 0, y = 0, w = 0, h = 0, full = 0;
  GetVideoWindowPos(x, y, w, h, full);
  const wxRect place(x, y, w, h);
  // The toolkit's own account of a top-level window's place can be off by a window manager's
  // frame it met earlier in the process: a shown window is where the display server has it.
  // Without a window manager, a window hidden right after its first show still counts as
  // shown in the toolkit: the video mixing setting says whether it is on the screen.
  if (!MainFrame1->IsShown() || !cfg_enable_video_mixing_window) return place;
  PumpUntil(
      [&] { return MainFrame1 && ServerPlace(MainFrame1).GetTopLeft() == place.GetTopLeft(); },
      30000);
  return MainFrame1 ? wxRect(ServerPlace(MainFrame1).GetTopLeft(), place.GetSize()) : wxRect();
}

// The window the display server shows on the desktop for window: the child of the root window
// that holds it (the window manager's frame, or the window itself without one).
unsigned long DesktopWindowOf(Display* display, wxWindow* window) {
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!own) return 0;
  // A window manager destroys its frame as the window hides, perhaps while it is walked up to.
  GdkDisplay* gdkDisplay = gdk_window_get_display(own);
  gdk_x11_display_error_trap_push(gdkDisplay);
  Window current = GDK_WINDOW_XID(own);
  Window desktop = 0;
  const Window root = DefaultRootWindow(display);
  while (current && !desktop) {
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &rootOut, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root) desktop = current;
    current = parent;
  }
  return gdk_x11_display_error_trap_pop(gdkDisplay) == 0 ? desktop : 0;
}

wxRect ServerPlaceWhenSettled(wxWindow* window) {
  wxRect last;
  int unchanged = 0;
  PumpUntil(
      [&] {
        const wxRect now = ServerPlace(window);
        unchanged = !now.IsEmpty() && now == last ? unchanged + 1 : 0;
        last = now;
        return unchanged >= 40;
      },
      30000);
  return last;
}

void PutClientAreaAtTheScreensCorner() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const wxPoint origin = MainFrame->ClientToScreen(wxPoint(0, 0));
    if (origin.x >= 0 && origin.y >= 0) return;
    MainFrame->Move(MainFrame->GetPosition() - origin);
    PumpUntil([] { return MainFrame->ClientToScreen(wxPoint(0, 0)) == wxPoint(0, 0); }, 30000);
    WaitUntilTheMainWindowStaysPut();
  }
}

std::vector<wxRect> DeckAreasOnScreen() {
  std::vector<wxRect> areas(2);
  for (QZCustomControl* control : QZBaseWindow::Controls) {
    if (!control || !control->placedInCurrentSkin || !control->IsShownOnScreen()) continue;
    const int deck = control->GetDeck();
    const std::string action = GetActionName(control->GetActionId());
    const bool deckControl = action.rfind("deck_", 0) == 0 || action.rfind("sd_deck", 0) == 0;
    if (deck < 0 || deck > 1 || !deckControl) continue;
    areas[deck] = areas[deck].IsEmpty() ? control->GetScreenRect()
                                        : areas[deck].Union(control->GetScreenRect());
  }
  return areas;
}

int ExpectTheDefaultSkinsControlsPlaced(
    const std::function<void(int entry, QZCustomControl* control)>& check) {
  int placed = 0;
  for (int entry = 0; entry < kQZMaxControls; ++entry) {
    QZCustomControl* control = QZBaseWindow::Controls[entry];
    if (!control) continue;
    SCOPED_TRACE(std::string(GetActionName(control->GetActionId())) + " entry " +
                 std::to_string(entry));
    if (kova::defaultskin::IsLeftOut(GetActionName(control->GetActionId()))) {
      EXPECT_EQ(control->placedInCurrentSkin, 0);
      EXPECT_FALSE(control->IsShown());
      continue;
    }
    EXPECT_EQ(control->placedInCurrentSkin, 1);
    check(entry, control);
    ++placed;
  }
  return placed;
}

void WaitForDisplayPasses(int count) {
  int seen = internal_afis_counter, passes = 0;
  PumpUntil(
      [&] {
        if (internal_afis_counter != seen) {
          seen = internal_afis_counter;
          ++passes;
        }
        return passes >= count;
      },
      60000);
}

void StoreKeyKAsDeckAPlay(const AppTestEnvironment& env) {
  std::filesystem::create_directories(env.dataFile("Settings"));
  std::ofstream(env.dataFile("Settings/shortcuts_kb.xml"))
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<settings version=\"101\">\n"
      << "<shortcut_kb action=\"deck_play_pause\" deck=\"0\" keys=\"1\">\n"
      << "\t<key code=\"75\" shift=\"0\" ch=\"107\" />\n</shortcut_kb>\n</settings>\n";
}

bool DeckAPlays() { return decks[0] && decks[0]->playing.load() != 0; }

void DropAToneOnDeckAAndPlay(const std::string& folder, double seconds) {
  const std::string song = folder + "/Deck A tone.wav";
  ASSERT_TRUE(WriteWav(song, MakeSine(440.0, seconds, 0.3)));
  ASSERT_TRUE(DropFilesOnDeck(0, {song}));
  ASSERT_TRUE(WaitForDeckLoadAnswer(0) & kDeckEventLoaded);
  auto* play = Control<QZCustomControl>("deck_play_pause", 0);
  ASSERT_NE(play, nullptr);
  RealClickInTheMiddle(play);
  ASSERT_TRUE(PumpUntil(DeckAPlays, 30000)) << "deck A plays after its play button's click";
}

}  // namespace kova::test
