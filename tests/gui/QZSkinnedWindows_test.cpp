// Skinned windows, pages and page groups: the skin picture, the main window's routing of
// commands, wheel turns, closing and volume events.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGraphicsSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/MountedVolumes.h"
#include "platform/UiHooks.h"
#include "platform/VolumeWatcher.h"

namespace {

using kova::test::CaptureClient;
using kova::test::ImagePixel;
using kova::test::PumpUntil;
using kova::test::RecordingControl;
using kova::test::SameColour;
using kova::test::ShownSkinnedFrame;
using kova::test::ToColour;
using kova::test::ToolkitReady;
namespace skin = kova::testskin;

// One recorded callback call. The value tells what happened, such as 1 for activated and 0 for
// deactivated, and tag and deck arrive as -1 from the main window.
struct Call {
  int value, tag, deck;
};
// The recorders are plain functions without captures, so what they collect has to live at
// namespace scope. SetUp empties both vectors, which lets a test compare sizes from zero.
std::vector<Call> g_closeCalls;
void RecordClose(int value, int tag, int deck) { g_closeCalls.push_back({value, tag, deck}); }
std::vector<Call> g_activateCalls;
void RecordActivate(int value, int tag, int deck) { g_activateCalls.push_back({value, tag, deck}); }

// Fixture that owns one shown frame and, when asked, one page group. Tests build the frame
// themselves through MakeFrame, because several of them must install services or a volume watcher
// before the main window is constructed.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    g_closeCalls.clear();
    g_activateCalls.clear();
  }
  // The group is not owned by the frame, so it is deleted here by hand, and its entry in the
  // static group table is cleared so that the next test does not find a dangling pointer. Fresh
  // recording services then replace the lambdas a test installed, whose captured locals have gone
  // out of scope.
  void TearDown() override {
    frame_.reset();
    delete group_;
    group_ = nullptr;
    QZBaseWindow::Groups[0] = nullptr;
    kova::test::InstallRecordingAppServices();
  }
  // By default the window is as large as the skin picture and starts at its top left corner, so
  // window and picture coordinates are equal. A non-zero ask makes an ordinary close put the exit
  // question first.
  void MakeFrame(int width = skin::kPictureWidth, int height = skin::kPictureHeight, int upX = 0,
                 int upY = 0, int ask = 0) {
    frame_ = std::make_unique<ShownSkinnedFrame>(width, height, upX, upY, ask);
  }
  // The main page group of the test skin on the frame, as entry 0 of the group table.
  QZCustomGroup* MakeMainGroup() {
    // The rectangle given here is provisional: RefreshCoordinates below replaces it with the one
    // from the skin element. The pages are added first and the group is entered in the table
    // before the refresh.
    group_ = new QZCustomGroup(frame_->window(), wxPoint(10, 10), wxSize(800, 200), 0);
    for (int i = 0; i < skin::kPages; ++i) group_->AddPanel();
    QZBaseWindow::Groups[0] = group_;
    CQZParameterList params;
    EXPECT_TRUE(kova::test::TestSkinElement("big_tab", -1, params));
    group_->RefreshCoordinates(&params);
    return group_;
  }

  std::unique_ptr<ShownSkinnedFrame> frame_;
  // Raw pointer owned by the fixture; it stays null in tests that build their groups as locals,
  // and deleting null in TearDown does nothing.
  QZCustomGroup* group_ = nullptr;
};

// ---- Page groups ---------------------------------------------------------------------------

TEST_F(WindowTest, PagesWrapAroundBothEnds) {
  MakeFrame();
  QZCustomGroup group(frame_->window(), wxPoint(0, 0), wxSize(100, 100), 3);
  group.SetNextPanel(1);  // no pages: nothing happens
  EXPECT_EQ(group.currentPage, -1);
  EXPECT_EQ(group.GetPanel(-1), nullptr);
  // AddPanel returns the new page count, so the first page gives 1 although its index is 0. The
  // first page added also becomes the current one.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(group.AddPanel(), i + 1);
  EXPECT_EQ(group.currentPage, 0);
  // The argument is a direction, not an index: 0 steps back and 1 steps forward. With seven pages,
  // stepping back from page 0 lands on page 6, and stepping forward from 6 lands on 0 again.
  group.SetNextPanel(0);
  EXPECT_EQ(group.currentPage, 6);
  EXPECT_TRUE(group.GetPanel(6)->IsShown());
  EXPECT_FALSE(group.GetPanel(0)->IsShown());
  group.SetNextPanel(1);
  EXPECT_EQ(group.currentPage, 0);
  group.SetNextPanel(1);
  EXPECT_EQ(group.currentPage, 1);
  // Index -1 asks GetPanel for the current page, which is page 1 by now. With no pages the same
  // call gave null above.
  EXPECT_EQ(group.GetPanel(-1), group.GetPanel(1));
  EXPECT_EQ(group.changed, 1);
  // Seven pages have the indices 0 to 6, so 7 is the first one past the end. The -1 that GetPanel
  // accepts as the current page has no such meaning here and leaves page 1 current.
  group.SetCurrentPanel(7);  // outside the pages: nothing
  group.SetCurrentPanel(-1);
  EXPECT_EQ(group.currentPage, 1);
}

TEST_F(WindowTest, FirstPageIsCurrentAndShownLaterPagesHidden) {
  MakeFrame();
  QZCustomGroup group(frame_->window(), wxPoint(20, 30), wxSize(200, 100), 1);
  EXPECT_EQ(group.GetPanel(0), nullptr);
  EXPECT_EQ(group.GetPanel(10), nullptr);
  EXPECT_EQ(group.AddPanel(), 1);
  EXPECT_EQ(group.currentPage, 0);
  EXPECT_TRUE(group.GetPanel(0)->IsShown());
  EXPECT_EQ(group.GetPanel(0)->GetPosition(), wxPoint(20, 30));
  EXPECT_EQ(group.GetPanel(0)->GetSize(), wxSize(200, 100));
  EXPECT_EQ(group.AddPanel(), 2);
  EXPECT_EQ(group.currentPage, 0);
  EXPECT_FALSE(group.GetPanel(1)->IsShown());
  // Two pages exist already, so these eight bring the group to its limit of ten. The next AddPanel
  // reports the refusal by returning 0 and leaves the count as it was.
  for (int i = 2; i < 10; ++i) group.AddPanel();
  EXPECT_EQ(group.AddPanel(), 0);  // ten pages at most
  EXPECT_EQ(group.pageCount, 10);
  EXPECT_EQ(group.GetPanel(10), nullptr);
  EXPECT_EQ(group.GetPanel(-2), nullptr);
  EXPECT_TRUE(group.IsKindOf(wxCLASSINFO(QZCustomGroup)));
  EXPECT_TRUE(group.GetPanel(3)->IsKindOf(wxCLASSINFO(QZCustomPanel)));
  // RemoveAll brings the group back to its empty state: the count is 0, currentPage is -1 and
  // index 0 gives null, just as before the first AddPanel.
  group.RemoveAll();
  EXPECT_EQ(group.pageCount, 0);
  EXPECT_EQ(group.currentPage, -1);
  EXPECT_EQ(group.GetPanel(0), nullptr);
}

TEST_F(WindowTest, SkinElementGivesEveryPageTheRectangleAndItsOwnPicture) {
  MakeFrame();
  // The group starts without pages, so the ten found below were made by RefreshCoordinates from
  // the "panels" value alone.
  QZCustomGroup group(frame_->window(), wxPoint(0, 0), wxSize(10, 10), 0);
  CQZParameterList params;
  params.SetInt("posx", 40);
  params.SetInt("posy", 60);
  params.SetInt("width", 300);
  params.SetInt("height", 120);
  params.SetInt("panels", 12);
  params.SetStr("transparent", "yes");
  params.SetStr("childposabsolute", "true");
  // Page 0 gets both picture offsets, page 2 just the x and page 5 none. This shows that x and y
  // fall back separately: page 2 ends at (7, 60), its own x with the group's posy, and page 5
  // takes 40 from posx.
  params.SetInt("up0x", 500);
  params.SetInt("up0y", 20);
  params.SetInt("up2x", 7);
  group.RefreshCoordinates(&params);
  EXPECT_EQ(group.pageCount, 10);  // "panels" above 10 gives 10
  EXPECT_EQ(group.currentPage, 0);
  EXPECT_EQ(group.childPosAbsolute, 1);
  EXPECT_EQ(group.transparent, 1);
  EXPECT_EQ(group.changed, 1);
  for (int i = 0; i < 10; ++i) {
    QZCustomPanel* page = group.GetPanel(i);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetPosition(), wxPoint(40, 60)) << i;
    EXPECT_EQ(page->GetSize(), wxSize(300, 120)) << i;
    EXPECT_EQ(page->transparent, 1);
  }
  EXPECT_EQ(group.GetPanel(0)->upX, 500);
  EXPECT_EQ(group.GetPanel(0)->upY, 20);
  EXPECT_EQ(group.GetPanel(2)->upX, 7);
  EXPECT_EQ(group.GetPanel(2)->upY, 60);  // no offset of its own: the group's position
  EXPECT_EQ(group.GetPanel(5)->upX, 40);
  group.RefreshCoordinates(nullptr);  // no element: nothing
  EXPECT_EQ(group.pageCount, 10);
}

// What lives on the pages (lists, effect panels, sampler strips) outlasts every skin: a new
// page count keeps the pages, and pages beyond it come back with what was on them.
TEST_F(WindowTest, ANewPageCountKeepsThePagesAndWhatIsOnThem) {
  MakeFrame();
  QZCustomGroup group(frame_->window(), wxPoint(0, 0), wxSize(10, 10), 0);
  // This flag selects the keeping behaviour. The second group at the end of the test leaves it
  // unset and loses its pages on a refresh.
  group.keepsPages = 1;
  for (int i = 0; i < 7; ++i) group.AddPanel();
  // The page addresses are noted so that the loop can prove identity: a page rebuilt with the same
  // rectangle would pass the other checks but not this one.
  QZCustomPanel* before[7];
  for (int i = 0; i < 7; ++i) before[i] = group.GetPanel(i);
  // A wxWeakRef turns null when its window is destroyed, so the test can see whether the child
  // windows survived without touching freed memory. One sits on a page that stays in use, the
  // other on page 5, which drops out when the count falls to 3.
  wxWeakRef<wxWindow> onFirst = new wxWindow(before[0], wxID_ANY);
  wxWeakRef<wxWindow> onSixth = new wxWindow(before[5], wxID_ANY);
  // Starting from page 4 makes the return to page 0 visible; without it the currentPage check in
  // the first step would hold even if the refresh left the page alone.
  group.SetCurrentPanel(4);

  struct Step {
    int panels;
    int pages;
  };
  // The steps run in this order on one group: the same count, a cut that puts pages 3 to 6 away, a
  // growth past the limit where 12 becomes 10, and a return to 7. The third step shows that the
  // put-away pages come back, as pages 3 to 6 must equal their noted addresses.
  for (const Step& step : {Step{7, 7}, Step{3, 3}, Step{12, 10}, Step{7, 7}}) {
    SCOPED_TRACE(step.panels);
    CQZParameterList params;
    params.SetInt("posx", 40);
    params.SetInt("posy", 60);
    params.SetInt("width", 300);
    params.SetInt("height", 120);
    params.SetInt("panels", step.panels);
    group.RefreshCoordinates(&params);
    EXPECT_EQ(group.pageCount, step.pages);
    EXPECT_EQ(group.currentPage, 0);
    for (int i = 0; i < 10; ++i) {
      QZCustomPanel* page = group.GetPanel(i);
      ASSERT_EQ(page != nullptr, i < step.pages) << i;
      if (!page) continue;
      // Pages 7 to 9 are first made in the step that asks for 12, so there is no earlier address
      // to compare them with.
      if (i < 7) {
        EXPECT_EQ(page, before[i]) << i;
      }
      EXPECT_EQ(page->IsShown(), i == 0) << i;
      EXPECT_EQ(page->GetPosition(), wxPoint(40, 60)) << i;
      EXPECT_EQ(page->GetSize(), wxSize(300, 120)) << i;
    }
    // A page beyond the count is kept hidden with what is on it.
    ASSERT_TRUE(onFirst);
    // At a count of 3, GetPanel(5) gives null, yet before[5] still points to a living window with
    // its child on it. It is hidden in the other steps too, because the refresh makes page 0
    // current.
    ASSERT_TRUE(onSixth);
    EXPECT_EQ(onSixth->GetParent(), before[5]);
    EXPECT_EQ(before[5]->IsShown(), false);
  }
  // RemoveAll does destroy the kept pages, and wxWidgets destroys child windows with their parent,
  // so both references turn null.
  group.RemoveAll();
  EXPECT_FALSE(onFirst);
  EXPECT_FALSE(onSixth);

  // Any other group makes its pages anew, and what was on them goes down with them.
  QZCustomGroup other(frame_->window(), wxPoint(0, 0), wxSize(10, 10), 1);
  other.AddPanel();
  wxWeakRef<wxWindow> onOther = new wxWindow(other.GetPanel(0), wxID_ANY);
  CQZParameterList params;
  // The count rises from 1 to 2, so page 0 would still have a place, but without keepsPages it is
  // replaced and its child window is destroyed.
  params.SetInt("panels", 2);
  other.RefreshCoordinates(&params);
  EXPECT_EQ(other.pageCount, 2);
  EXPECT_FALSE(onOther);
}

TEST_F(WindowTest, PageColoursAndBoundedColourTexts) {
  MakeFrame();
  // The page is made directly, without a group, and starts hidden. As a child window it belongs to
  // the main window, which deletes it, so there is no delete here.
  QZCustomPanel* page = new QZCustomPanel(frame_->window(), wxPoint(0, 0), wxSize(5, 5), 0, 0);
  EXPECT_FALSE(page->IsShown());
  CQZParameterList params;
  params.SetInt("posx", 5);
  params.SetInt("posy", 6);
  params.SetInt("width", 70);
  params.SetInt("height", 40);
  params.SetStr("backcolor", "#102030");
  // The text begins with a valid colour but is too long as a whole. The result is an invalid
  // colour, not white read from the first seven characters.
  params.SetStr("bordercolor", "#ffffff and a very long tail that does not fit anywhere");
  page->RefreshCoordinates(&params);
  EXPECT_EQ(page->upX, 5);
  EXPECT_EQ(page->upY, 6);
  EXPECT_EQ(page->transparent, 0);
  EXPECT_EQ(page->backColour, wxColour(0x10, 0x20, 0x30));
  EXPECT_FALSE(page->borderColour.IsOk());
  EXPECT_EQ(page->GetSize(), wxSize(70, 40));
}

// ---- Picture and skinChanged ---------------------------------------------------------------

TEST_F(WindowTest, SkinPictureLoadsFromPngOrBmpAndAFailureLeavesNoPicture) {
  MakeFrame();
  EXPECT_EQ(QZBaseWindow::loadSkinImage(kova::test::TestSkinFile("bmp")), 1);
  EXPECT_EQ(QZBaseWindow::skinImage.GetSize(), wxSize(skin::kPictureWidth, skin::kPictureHeight));
  EXPECT_FALSE(QZBaseWindow::skinImage.HasAlpha());
  EXPECT_TRUE(QZBaseWindow::skinDC->GetSelectedBitmap().IsOk());

  // A failed load does not keep the previous picture: the BMP loaded just above is dropped, the
  // bitmap pointer is null and the DC has nothing selected. The frozen check matters because a
  // window left frozen after a failure would stop repainting.
  EXPECT_EQ(QZBaseWindow::loadSkinImage("/nonexistent/skin.png"), 0);
  EXPECT_FALSE(QZBaseWindow::skinImage.IsOk());
  EXPECT_EQ(QZBaseWindow::skinBitmapForSkinDC, nullptr);
  EXPECT_FALSE(QZBaseWindow::skinDC->GetSelectedBitmap().IsOk());
  EXPECT_FALSE(frame_->window()->IsFrozen());

  // Loading works again after a failure. The PNG brings alpha, which the BMP did not: the sampled
  // wheel pixel is fully transparent and the sampled button pixel fully opaque.
  EXPECT_EQ(QZBaseWindow::loadSkinImage(kova::test::TestSkinFile("png")), 1);
  ASSERT_TRUE(QZBaseWindow::skinImage.HasAlpha());
  EXPECT_EQ(QZBaseWindow::skinImage.GetAlpha(skin::kWheel.x, skin::kWheel.y), 0);
  EXPECT_EQ(QZBaseWindow::skinImage.GetAlpha(skin::kButtonUp.x, skin::kButtonUp.y), 255);
  const wxColour grid = ToColour(skin::GridColour(123, 77));
  EXPECT_EQ(QZBaseWindow::skinImage.GetRed(123, 77), grid.Red());
  EXPECT_EQ(QZBaseWindow::skinImage.GetGreen(123, 77), grid.Green());
}

// The windows and canvases copy from the skin DC: it holds every pixel's colour as the
// picture has it, whatever the pixel's alpha (a fully transparent pixel keeps its colour too).
TEST_F(WindowTest, TheSkinDCHoldsThePictureColoursWithoutTheirAlpha) {
  MakeFrame();
  // The width is odd on purpose for the check: a row takes 37 * 3 = 111 bytes, which is not a
  // multiple of four, so row padding copied along with the pixels would shift the colours and fail
  // the comparison.
  const int width = 37, height = 23;
  wxImage picture(width, height);
  picture.InitAlpha();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The red and green values stay within a byte, at most 36 * 7 = 252 and 22 * 11 = 242. The
      // product for blue reaches 36 * 22 = 792 and is cut to its low eight bits.
      picture.SetRGB(x, y, static_cast<unsigned char>(x * 7), static_cast<unsigned char>(y * 11),
                     static_cast<unsigned char>((x * y) & 0xFF));
      // Each pixel whose x + y is divisible by three is fully transparent, and the others run from
      // 255 down towards 219. A DC that multiplied colours by alpha, or blended them, would
      // therefore differ from the picture.
      picture.SetAlpha(x, y, static_cast<unsigned char>((x + y) % 3 == 0 ? 0 : 255 - x));
    }
  }
  ASSERT_EQ(QZBaseWindow::setSkinImage(picture), 1);
  ASSERT_TRUE(QZBaseWindow::skinImage.HasAlpha()) << "the alpha stays in the picture";
  const std::vector<uint8_t> held = ReadDCPixels(QZBaseWindow::skinDC, 0, 0, width, height);
  // Three bytes per pixel and no alpha gives 37 * 23 * 3 = 2553 bytes. The size must be settled
  // before the next line, which uses it as the length to copy out of the picture data.
  ASSERT_EQ(held.size(), static_cast<size_t>(width * height * 3));
  const std::vector<uint8_t> colours(picture.GetData(), picture.GetData() + held.size());
  EXPECT_EQ(held, colours);
  EXPECT_FALSE(QZBaseWindow::skinBitmapForSkinDC->HasAlpha());
}

TEST_F(WindowTest, SkinChangedStoresTheRectangleAndSizesTheWindow) {
  MakeFrame();
  QZMainWindow* window = frame_->window();
  const wxPoint before = window->GetPosition();
  // The arguments are width, height, picture offset, position, the colour switch and the two
  // colours. A position x of -1 means no move, so the y of 7 that follows it is ignored as well.
  window->skinChanged(640, 480, -20, 35, -1, 7, 1, wxColour(1, 2, 3), wxColour(4, 5, 6));
  EXPECT_EQ(window->skinWidth, 640);
  EXPECT_EQ(window->skinHeight, 480);
  EXPECT_EQ(window->upX, 0);  // never negative
  EXPECT_EQ(window->upY, 35);
  EXPECT_EQ(window->useColours, 1);
  EXPECT_EQ(window->backColour, wxColour(1, 2, 3));
  EXPECT_EQ(window->GetClientSize(), wxSize(640, 480));
  EXPECT_EQ(window->GetPosition(), before);  // pos x -1: left where it is
  // The size is disturbed first, so that SetWindowSizeToFitSkin has to bring it back from the
  // stored skinWidth and skinHeight.
  window->SetClientSize(300, 200);
  window->SetWindowSizeToFitSkin();
  EXPECT_EQ(window->GetClientSize(), wxSize(640, 480));
}

TEST_F(WindowTest, ConfirmationDialogIsPlacedRelativeToTheMainWindow) {
  MakeFrame();
  auto* dialog = new QZDialogWindow(frame_->window(), "Confirm", 10, 10, 400, 300);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_TRUE(dialog->IsKindOf(wxCLASSINFO(QZDialogWindow)));
  EXPECT_EQ(dialog->backColour, wxColour(255, 255, 255));
  EXPECT_EQ(dialog->borderColour, wxColour(0, 0, 0));
  // The position (30, 40) counts from the corner of the main window's client area, not from its
  // outer frame or the screen, hence the ClientToScreen conversion in the expected value.
  dialog->skinChanged(200, 100, 0, 0, 30, 40, 0, wxNullColour, wxNullColour);
  const wxPoint origin = frame_->window()->ClientToScreen(wxPoint(0, 0));
  EXPECT_EQ(dialog->GetPosition(), origin + wxPoint(30, 40));
  EXPECT_EQ(dialog->GetClientSize(), wxSize(200, 100));
  dialog->Destroy();
}

TEST_F(WindowTest, DialogConsumesItsStandardButtonsAndReportsCloseAndFocus) {
  MakeFrame();
  auto* dialog = new QZDialogWindow(frame_->window(), "Confirm", 10, 10, 400, 300);
  // Static locals can be changed by lambdas without a capture. They keep their values between runs
  // in the same process, so they are set to zero by hand.
  static int closes, gains, losses;
  closes = gains = losses = 0;
  // A call is counted just when its first argument is -1, so the final count of 1 checks the value
  // along with the number of calls.
  dialog->closeCallback = [](int v, int, int) { closes += v == -1; };
  dialog->focusGainedCallback = [](int, int, int) { ++gains; };
  dialog->focusLostCallback = [](int, int, int) { ++losses; };
  // The handlers print their names, and for OK and Cancel that output is the evidence that the
  // dialog handled them, as no callback is set for those two. Events are sent straight to the
  // dialog, so everything is printed before the capture ends.
  const std::string out = kova::test::StdoutOf([&] {
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dialog->ProcessWindowEvent(ok);
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    dialog->ProcessWindowEvent(cancel);
    wxFocusEvent gain(wxEVT_SET_FOCUS);
    dialog->ProcessWindowEvent(gain);
    wxFocusEvent lose(wxEVT_KILL_FOCUS);
    dialog->ProcessWindowEvent(lose);
    wxCloseEvent close(wxEVT_CLOSE_WINDOW);
    close.SetEventObject(dialog);
    dialog->ProcessWindowEvent(close);
  });
  EXPECT_NE(out.find("QZDialogWindow::OnOK"), std::string::npos);
  EXPECT_NE(out.find("QZDialogWindow::OnCancel"), std::string::npos);
  EXPECT_NE(out.find("QZDialogWindow::OnSetFocus"), std::string::npos);
  EXPECT_NE(out.find("QZDialogWindow::OnKillFocus"), std::string::npos);
  EXPECT_NE(out.find("QZDialogWindow::OnClose"), std::string::npos);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(gains, 1);
  EXPECT_EQ(losses, 1);
  EXPECT_FALSE(dialog->IsShown());  // OK and Cancel ended nothing
  dialog->Destroy();
}

// ---- Main window routing -------------------------------------------------------------------

TEST_F(WindowTest, CommandsReachTheirServices) {
  std::vector<std::pair<std::string, int>> calls;
  QZAppServices& s = GetAppServices();
  MakeFrame();
  QZMainWindow* window = frame_->window();
  // The three arguments are added up to fit the one recorded number. The expected -3 stands for
  // three times -1.
  s.about = [&](int a, int b, int c) { calls.push_back({"about", a + b + c}); };
  s.preferences = [&](int a, int b, int c) { calls.push_back({"preferences", a + b + c}); };
  s.help = [&](int a, int b, int c) { calls.push_back({"help", a + b + c}); };
  s.displayTick = [&](QZMainWindow* w) { calls.push_back({"tick", w == window}); };
  s.midiProcessRequest = [&](QZMainWindow* w, int v) { calls.push_back({"midi", v}); };
  s.menuSelected = [&](int id) { calls.push_back({"menu", id}); };
  struct Case {
    int id;
    std::vector<std::pair<std::string, int>> expected;
  } cases[] = {
      {5014, {{"about", -3}}},   {5022, {{"preferences", -3}}}, {5025, {{"help", -3}}},
      {32, {{"tick", 1}}},       {64, {{"midi", 9}}},           {128, {}},
      {1500, {{"menu", 1500}}},  {2500, {{"menu", 2500}}},      {1499, {}},
      {2501, {}},
  };
  for (const Case& c : cases) {
    calls.clear();
    wxCommandEvent event(wxEVT_MENU, c.id);
    event.SetInt(9);
    window->ProcessWindowEvent(event);
    EXPECT_EQ(calls, c.expected) << c.id;
  }
  calls.clear();
  // A timer event ends in the same displayTick service as command 32, with the window as its
  // argument.
  wxTimerEvent timer;
  window->ProcessWindowEvent(timer);
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, int>>{{"tick", 1}}));

  // Worker threads post the tick; it runs on the main thread.
  calls.clear();
  // wxQueueEvent may be called from other threads and takes ownership of the event, so it is not
  // deleted here. Delivery waits for the event loop, which is why the next line pumps and does not
  // look at once.
  wxQueueEvent(window, new wxCommandEvent(wxEVT_MENU, kQZCommandDisplayTick));
  ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls[0].first, "tick");

  wxMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetMenuLabel(0), "&Help");
  for (int id : {5014, 5022}) EXPECT_NE(bar->FindItem(id), nullptr) << id;
  // The help command still reaches its service, but the menu offers no entry for it.
  EXPECT_EQ(bar->FindItem(5025), nullptr);
}

TEST_F(WindowTest, IdleAndActivationRunTheirCallbacks) {
  MakeFrame();
  QZMainWindow* window = frame_->window();
  int idles = 0;
  // The counter goes up when all three arguments are -1, so one check covers both the call and
  // what it was given.
  GetAppServices().guiIdle = [&](int a, int b, int c) { idles += a == -1 && b == -1 && c == -1; };
  wxIdleEvent idle;
  window->ProcessWindowEvent(idle);
  EXPECT_EQ(idles, 1);

  // Sent before a callback is registered, this event must leave no record. The later count of
  // exactly two calls would show it if it did.
  wxActivateEvent quiet(wxEVT_ACTIVATE, true);
  window->ProcessWindowEvent(quiet);  // no callback set: nothing
  window->SetOnActivate(RecordActivate);
  wxActivateEvent on(wxEVT_ACTIVATE, true);
  window->ProcessWindowEvent(on);
  wxActivateEvent off(wxEVT_ACTIVATE, false);
  window->ProcessWindowEvent(off);
  ASSERT_EQ(g_activateCalls.size(), 2u);
  EXPECT_EQ(g_activateCalls[0].value, 1);
  EXPECT_EQ(g_activateCalls[1].value, 0);
  EXPECT_EQ(g_activateCalls[1].tag, -1);
  EXPECT_EQ(g_activateCalls[1].deck, -1);
}

TEST_F(WindowTest, ConstructionAsksTheCoreForItsControlsAndClearsTheTables) {
  // The planted addresses are markers that are not dereferenced; they stand for entries left
  // behind by an earlier window.
  QZBaseWindow::Controls[5] = reinterpret_cast<QZCustomControl*>(0x10);
  QZBaseWindow::extraGroups[2] = reinterpret_cast<QZCustomGroup*>(0x10);
  QZMainWindow* seen = nullptr;
  bool tablesEmpty = false;
  // The service is called during construction, so it has to be set before MakeFrame. The tables
  // are read inside the call because the order matters: clearing them afterwards would wipe out
  // the controls this very service registers.
  GetAppServices().initializeAppControls = [&](QZMainWindow* w) {
    seen = w;
    tablesEmpty = QZBaseWindow::Controls[5] == nullptr && QZBaseWindow::extraGroups[2] == nullptr;
  };
  MakeFrame();
  EXPECT_EQ(seen, frame_->window());
  EXPECT_TRUE(tablesEmpty);
  EXPECT_EQ(frame_->window()->GetTitle(), "KOVA Sornet 2");
  EXPECT_TRUE(frame_->window()->IsKindOf(wxCLASSINFO(QZMainWindow)));
  EXPECT_NE(frame_->window()->GetDropTarget(), nullptr);
}

TEST_F(WindowTest, AScriptedNoKeepsTheWindowOpen) {
  // The text table is global, so the old text is kept and put back on the last line. A distinct
  // text proves that the question comes from this entry.
  const wxString saved = CSTRING_TEXTS[kQZTextConfirmExit];
  CSTRING_TEXTS[kQZTextConfirmExit] = "Really quit?";
  kova::test::ScriptedUiHooks hooks;
  // The last argument switches the exit question on.
  frame_ = std::make_unique<ShownSkinnedFrame>(skin::kPictureWidth, skin::kPictureHeight, 0, 0, 1);
  QZMainWindow* window = frame_->window();
  window->closeAction = RecordClose;
  hooks.QueueAnswer(wxNO);
  // A vetoed close returns false. Neither the window nor closeAction may be affected, so the
  // single call recorded after the second attempt belongs to the accepted close.
  EXPECT_FALSE(window->Close());
  wxTheApp->ProcessIdle();  // where a closed window would be deleted
  EXPECT_TRUE(frame_->alive());
  EXPECT_TRUE(g_closeCalls.empty());
  ASSERT_EQ(hooks.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(hooks.MessageBoxCalls()[0].message, "Really quit?");
  EXPECT_EQ(hooks.MessageBoxCalls()[0].caption, "KOVA Sornet 2");
  EXPECT_EQ(hooks.MessageBoxCalls()[0].parent, window);

  hooks.QueueAnswer(wxYES);
  window->Close();
  // A top-level window is destroyed later from the event loop, not inside Close, so the test pumps
  // until it is gone.
  ASSERT_TRUE(PumpUntil([&] { return !frame_->alive(); }));
  ASSERT_EQ(g_closeCalls.size(), 1u);
  EXPECT_EQ(g_closeCalls[0].value, -1);
  EXPECT_EQ(g_closeCalls[0].tag, -1);
  EXPECT_EQ(g_closeCalls[0].deck, -1);
  CSTRING_TEXTS[kQZTextConfirmExit] = saved;
}

TEST_F(WindowTest, AForcedCloseAsksNothing) {
  kova::test::ScriptedUiHooks hooks;
  MakeFrame(skin::kPictureWidth, skin::kPictureHeight, 0, 0, 1);
  frame_->window()->closeAction = RecordClose;
  // Close(true) tells wxWidgets that the close cannot be vetoed. The question is switched on for
  // this frame, yet it is skipped, while closeAction still runs once.
  frame_->window()->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return !frame_->alive(); }));
  EXPECT_TRUE(hooks.MessageBoxCalls().empty());
  EXPECT_EQ(g_closeCalls.size(), 1u);
}

// Three redirect controls on page 0 of the main group: the playlist (370) on the left, the
// browser (372) to its right, the second list (371) below.
struct WheelRig {
  // Page 0 must exist before the rig is built, because the controls become its children and are
  // placed in its coordinates. The table index of a control matches the number given to
  // SetWheelEventRedirectToControls, and that is how the window finds it.
  explicit WheelRig(QZCustomGroup* group) {
    wxWindow* page = group->GetPanel(0);
    playlist = new RecordingControl(page, 370, -1);
    browser = new RecordingControl(page, 372, -1);
    second = new RecordingControl(page, 371, -1);
    playlist->Place(0, 0, 100, 80, 0, 0);
    browser->Place(120, 0, 100, 80, 100, 0);
    second->Place(0, 100, 100, 80, 0, 100);
    QZBaseWindow::Controls[370] = playlist;
    QZBaseWindow::Controls[372] = browser;
    QZBaseWindow::Controls[371] = second;
  }
  // Returns the control that got the turn if there was exactly one wheel input among the three. A
  // turn that was lost and a turn delivered twice both give null, so neither passes for a correct
  // delivery.
  RecordingControl* Receiver() {
    RecordingControl* got = nullptr;
    int count = 0;
    for (RecordingControl* c : {playlist, browser, second}) {
      for (const auto& in : c->inputs) {
        if (in.kind == kQZInputWheel) {
          got = c;
          ++count;
        }
      }
    }
    return count == 1 ? got : nullptr;
  }
  // The rotation of the one wheel turn received.
  int Rotation() {
    // Without a single receiver the result is 0, which fails a check for either direction. A turn
    // up is positive and a turn down negative.
    RecordingControl* got = Receiver();
    if (!got) return 0;
    for (const auto& in : got->inputs) {
      if (in.kind == kQZInputWheel) return in.a2;
    }
    return 0;
  }
  void Clear() {
    for (RecordingControl* c : {playlist, browser, second}) c->inputs.clear();
  }
  // The rig does not own the controls: the page is their parent window and deletes them with
  // itself.
  RecordingControl* playlist;
  RecordingControl* browser;
  RecordingControl* second;
};

TEST_F(WindowTest, WheelDispatcherPicksTheRedirectControlUnderThePoint) {
  MakeFrame();
  QZMainWindow* window = frame_->window();
  WheelRig rig(MakeMainGroup());
  // The order of the numbers counts: the first, 370, is the playlist and takes turns that hit
  // neither of the other two.
  window->SetWheelEventRedirectToControls(370, 372, 371);
  const wxPoint page = group_->GetPanel(0)->GetPosition();
  struct Case {
    int x, y;  // in page coordinates
    // A pointer to member lets the table name the expected control; rig.*c.target below turns it
    // into the control itself.
    RecordingControl* WheelRig::*target;
  } cases[] = {
      {150, 40, &WheelRig::browser}, {120, 0, &WheelRig::browser},   // edges are inside
      {220, 80, &WheelRig::browser}, {221, 40, &WheelRig::playlist},  // one past: the first
      {50, 140, &WheelRig::second},  {100, 180, &WheelRig::second},
      {50, 40, &WheelRig::playlist}, {600, 150, &WheelRig::playlist},  // anywhere else
  };
  for (const Case& c : cases) {
    rig.Clear();
    // The dispatcher takes screen coordinates, so the page point is first shifted by the page's
    // position and then converted from the window's client area.
    const wxPoint screen = window->ClientToScreen(page + wxPoint(c.x, c.y));
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = -120;
    window->OnMouseWheelGeneralCallback(event, screen.x, screen.y);
    EXPECT_EQ(rig.Receiver(), rig.*c.target) << c.x << "," << c.y;
  }
  // Without a first redirect control a turn elsewhere goes nowhere.
  window->SetWheelEventRedirectToControls(0, 372, 371);
  rig.Clear();
  wxMouseEvent event(wxEVT_MOUSEWHEEL);
  const wxPoint far = window->ClientToScreen(wxPoint(900, 600));
  window->OnMouseWheelGeneralCallback(event, far.x, far.y);
  EXPECT_EQ(rig.Receiver(), nullptr);
}

// ---- Volume events -------------------------------------------------------------------------

// The library browser, counting the rescans a volume event asks of it.
class RescanCountingBrowser : public CQZBrowser {
 public:
  using CQZBrowser::CQZBrowser;
  // The base version is not called, so the test counts requests without a real scan of the disks.
  void RescanDisks() override { ++rescans; }
  int rescans = 0;
};

TEST_F(WindowTest, AMountOrUnmountRescansTheBrowser) {
  kova::platform::FakeVolumeWatcher* fake = nullptr;
  // The maker is asked for a watcher while the main window is constructed, so it must be installed
  // before MakeFrame. The window side takes ownership of the fake, and the test keeps a plain
  // pointer to trigger events through it. The maker is removed right afterwards because it refers
  // to a local variable.
  kova::platform::SetVolumeWatcherMaker([&fake] {
    auto watcher = std::make_unique<kova::platform::FakeVolumeWatcher>();
    fake = watcher.get();
    return std::unique_ptr<kova::platform::VolumeWatcher>(std::move(watcher));
  });
  MakeFrame();
  kova::platform::SetVolumeWatcherMaker(nullptr);
  ASSERT_NE(fake, nullptr);
  // The machine's own mounts never reach the browser.
  kova::platform::FakeVolumeSource volumes;
  // The fake source goes in before the browser is built, and the previous one is kept so that the
  // end of the test can restore it.
  kova::platform::VolumeSource* previousVolumes = kova::platform::SetVolumeSource(&volumes);
  auto browser = std::make_unique<RescanCountingBrowser>(frame_->window(), kQZControlBrowser, -1,
                                                         nullptr, nullptr);
  // Volume events find the browser through this table entry, so it has to be filled before the
  // first mount.
  QZBaseWindow::Controls[kQZControlBrowser] = browser.get();

  fake->Mount("/media/usb stick");
  ASSERT_TRUE(PumpUntil([&] { return browser->rescans == 1; }));
  fake->Unmount("/media/usb stick");
  ASSERT_TRUE(PumpUntil([&] { return browser->rescans == 2; }));

  // An event kind other than mounted and unmounted is reported as not handled. The two known kinds
  // return 0 even when there is nothing to rescan, as the next calls show.
  EXPECT_EQ(MediaHandler_Do(3, "", frame_->window()), kQZEventNotHandled);
  EXPECT_EQ(MediaHandler_Do(kQZVolumeMounted, "", nullptr), 0);  // no context: no rescan
  // A control that is no library browser in the browser's place is not rescanned.
  auto* other = new RecordingControl(frame_->window(), kQZControlBrowser, -1);
  // The entry is not null and carries the browser's number, so the number alone does not decide:
  // the control must really be a library browser. The count of 2 at the end covers these last
  // calls together.
  QZBaseWindow::Controls[kQZControlBrowser] = other;
  EXPECT_EQ(MediaHandler_Do(kQZVolumeMounted, "", frame_->window()), 0);
  QZBaseWindow::Controls[kQZControlBrowser] = nullptr;
  EXPECT_EQ(MediaHandler_Do(kQZVolumeUnmounted, "", frame_->window()), 0);  // no browser
  EXPECT_EQ(browser->rescans, 2);
  // The browser is destroyed while the window and the fake volume source it was built with still
  // exist; the source is swapped back after that.
  browser.reset();
  kova::platform::SetVolumeSource(previousVolumes);
}

// ---- On the screen -------------------------------------------------------------------------

class WindowScreen : public WindowTest {};

TEST_F(WindowScreen, PaintShowsThePictureFromTheUpOffset) {
  // With the offset (100, 50), the window pixel (123, 77) has to show the picture pixel (223,
  // 127). The sampled points include the first and the last pixel of the 400 by 300 client area.
  MakeFrame(400, 300, 100, 50);
  kova::test::RealMove(frame_->window(), 390, 290);
  for (wxPoint p : {wxPoint(0, 0), wxPoint(399, 299), wxPoint(123, 77), wxPoint(250, 200)}) {
    wxColour seen;
    const wxColour expected = ToColour(skin::GridColour(p.x + 100, p.y + 50));
    // Painting happens some time after the window is shown, so the capture is repeated until the
    // colour fits. The last colour seen is kept outside the lambda for the failure message.
    EXPECT_TRUE(PumpUntil([&] {
      seen = ImagePixel(CaptureClient(frame_->window()), p.x, p.y);
      return SameColour(seen, expected);
    })) << p.x << "," << p.y << " shows " << seen.GetAsString(wxC2S_HTML_SYNTAX);
  }
}

TEST_F(WindowScreen, PagesShowTheirOwnPictureOffsets) {
  MakeFrame();
  MakeMainGroup();
  kova::test::RealMove(frame_->window(), 990, 690);
  // Neighbouring pages take their picture one grid cell further right, so the colour at one fixed
  // point tells which page is on the screen.
  auto pageShows = [&](int page) {
    const wxPoint at = wxPoint(skin::kPageRect.x + 10, skin::kPageRect.y + 20);
    const wxColour expected =
        ToColour(skin::GridColour(skin::kPageUpX + page * skin::kGridCell + 10, skin::kPageUpY + 20));
    return PumpUntil([&] {
      return SameColour(ImagePixel(CaptureClient(frame_->window()), at.x, at.y), expected);
    });
  };
  EXPECT_TRUE(pageShows(0));
  group_->SetCurrentPanel(3);
  EXPECT_TRUE(pageShows(3));
  // Direction 0 steps back, here from page 3 to page 2.
  group_->SetNextPanel(0);
  EXPECT_TRUE(pageShows(2));
}

TEST_F(WindowScreen, DialogShowsItsPictureOrItsColours) {
  MakeFrame();
  auto* dialog = new QZDialogWindow(frame_->window(), "Confirm", 10, 10, 400, 300);
  // The dialog's picture offset is (300, 100), so its pixel (5, 5) shows the picture at (305, 105)
  // and (150, 100) shows (450, 200).
  dialog->skinChanged(200, 120, 300, 100, 40, 40, 0, wxNullColour, wxNullColour);
  dialog->Show();
  kova::test::RealMove(frame_->window(), 990, 690);
  auto shows = [&](wxPoint p, const wxColour& expected) {
    wxColour seen;
    const bool ok = PumpUntil([&] {
      // A repaint is requested in each round, so the check does not depend on one early paint
      // having reached the screen.
      dialog->Refresh();
      seen = ImagePixel(CaptureClient(dialog), p.x, p.y);
      return SameColour(seen, expected);
    });
    return ok ? ::testing::AssertionSuccess()
              : ::testing::AssertionFailure() << p.x << "," << p.y << " shows "
                                              << seen.GetAsString(wxC2S_HTML_SYNTAX);
  };
  EXPECT_TRUE(shows(wxPoint(5, 5), ToColour(skin::GridColour(305, 105))));
  EXPECT_TRUE(shows(wxPoint(150, 100), ToColour(skin::GridColour(450, 200))));
  const wxColour back(0x22, 0x44, 0x66);
  const wxColour border(0xEE, 0xDD, 0x00);
  // The rectangle and picture offset stay the same and just the colour switch goes to 1: the two
  // colours now replace the picture.
  dialog->skinChanged(200, 120, 300, 100, 40, 40, 1, back, border);
  EXPECT_TRUE(shows(wxPoint(50, 50), back));
  // Columns 0 and 199 are the outermost ones of a dialog 200 pixels wide, so they belong to the
  // border.
  EXPECT_TRUE(shows(wxPoint(0, 60), border));
  EXPECT_TRUE(shows(wxPoint(199, 60), border));
  dialog->Destroy();
}

TEST_F(WindowScreen, TheSkinShowsAroundARepaintingControlAndWhereAControlWent) {
  MakeFrame();
  QZMainWindow* window = frame_->window();
  auto* control = new RecordingControl(window, 81, 0);
  control->Place(100, 100, skin::kButtonUp.w, skin::kButtonUp.h, skin::kButtonUp.x,
                 skin::kButtonUp.y);
  kova::test::RealMove(window, 990, 690);
  const wxColour button = ToColour(skin::kButtonUpColour);
  auto grid = [](wxPoint p) { return ToColour(skin::GridColour(p.x, p.y)); };
  // Each check repaints the control first, as the display passes do.
  auto shows = [&](wxPoint p, const wxColour& expected) {
    wxColour seen;
    const bool ok = PumpUntil([&] {
      // The argument false asks for a repaint without erasing the background, and the short pump
      // lets it reach the screen before the capture.
      control->Refresh(false);
      kova::test::Pump(10);
      seen = ImagePixel(CaptureClient(window), p.x, p.y);
      return SameColour(seen, expected, 2);
    });
    return ok ? ::testing::AssertionSuccess()
              : ::testing::AssertionFailure() << p.x << "," << p.y << " shows "
                                              << seen.GetAsString(wxC2S_HTML_SYNTAX);
  };
  const wxPoint inside(110, 110);
  // The three outside points lie five pixels beyond the control's edges, close enough to catch a
  // control that paints over its surroundings. The window has no picture offset, so the expected
  // colour is the grid at the same coordinates.
  const wxPoint left(95, 110);
  const wxPoint right(100 + skin::kButtonUp.w + 5, 110);
  const wxPoint below(110, 100 + skin::kButtonUp.h + 5);
  EXPECT_TRUE(shows(inside, button));
  for (wxPoint p : {left, right, below}) EXPECT_TRUE(shows(p, grid(p)));
  control->Hide();
  EXPECT_TRUE(shows(inside, grid(inside)));
  control->Show();
  EXPECT_TRUE(shows(inside, button));
  // After the move, the old spot must show the picture again. The point (210, 210) is ten pixels
  // inside the control's new place, just as (110, 110) was in the old one.
  control->Move(200, 200);
  EXPECT_TRUE(shows(inside, grid(inside)));
  EXPECT_TRUE(shows(wxPoint(210, 210), button));
}

TEST_F(WindowScreen, WheelTargetsByRealWheelTurns) {
  MakeFrame();
  QZMainWindow* window = frame_->window();
  WheelRig rig(MakeMainGroup());
  window->SetWheelEventRedirectToControls(370, 372, 371);
  // Coordinates here are relative to the control under the pointer. The controls are 100 by 80, so
  // (99, 79) is the browser's last pixel.
  struct Case {
    RecordingControl* over;
    int x, y;
    RecordingControl* target;
  } cases[] = {
      {rig.browser, 50, 40, rig.browser}, {rig.browser, 0, 0, rig.browser},
      {rig.browser, 99, 79, rig.browser}, {rig.second, 10, 70, rig.second},
      {rig.playlist, 30, 30, rig.playlist},
  };
  for (const Case& c : cases) {
    rig.Clear();
    kova::test::RealWheel(c.over, c.x, c.y, 1);
    // A real turn travels through the system's event queue, so the test waits for it to arrive
    // before it compares the receiver.
    EXPECT_TRUE(PumpUntil([&] { return rig.Receiver() != nullptr; })) << c.x << "," << c.y;
    EXPECT_EQ(rig.Receiver(), c.target) << c.x << "," << c.y;
    EXPECT_GT(rig.Rotation(), 0);  // turned up
  }
  // Over the bare main window: the first redirect control.
  rig.Clear();
  kova::test::RealWheel(window, 900, 650, -1);
  EXPECT_TRUE(PumpUntil([&] { return rig.Receiver() != nullptr; }));
  EXPECT_EQ(rig.Receiver(), rig.playlist);
  EXPECT_LT(rig.Rotation(), 0);
}

}  // namespace
