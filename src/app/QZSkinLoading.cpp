// Loading a skin: the skin file re-lays the control set, makes the skin's own controls and page
// groups, and its script handlers become the skin script.

#include <libxml/tree.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <iterator>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZSkinRefusals.h"
#include "app/QZSkins.h"
#include "app/StartupParts.h"
#include "common/QZActions.h"
#include "common/QZCommonUtils.h"
#include "common/QZXmlUtils.h"
#include "controllers/Controllers.h"
#include "gui/QZAppServices.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZDesktopWindow.h"
#include "gui/QZFloatingWindows.h"
#include "gui/QZGuiCore.h"
#include "gui/QZMenuBarColours.h"
#include "gui/QZMenuBarHeight.h"
#include "gui/QZVideoPreviewFrame.h"
#include "gui/QZWindowsOnTheScreen.h"
#include "platform/DialogPlace.h"
#include "platform/DisplayModes.h"

int currentSkinWidth = 0;
int currentSkinHeight = 0;
int dontUseLabelsOnTimePitch = 0;
CQZParameterList buttonTemplateParamList;
CQZParameterList sliderTemplateParamList;
CQZParameterList textareaTemplateParamList;
int button_template_ok = 0;
int slider_template_ok = 0;
int textarea_template_ok = 0;
int videoPreviewScreenShow = 0;
int videoPreviewScreenX = -1;
int videoPreviewScreenY = -1;
int videoPreviewScreenW = -1;
int videoPreviewScreenH = -1;
wxWindow* previewVideoParentWindow = nullptr;
int FStartMainFrameFullScreen = 0;
int FRefitMainFrameToSkinPasses = 0;
int currentSkinIndex = -1;

const char* const kQZNoSkinLoadedMessage = "error - NO SKIN WAS LOADED";
const char* const kQZSkinTooBigMessage =
    "The skin is bigger than your current screen resolution and it was not loaded!";
const char* const kQZSkinBesidePanelsMessage =
    "The skin does not fit beside the desktop's panels and it was not loaded!";
const char* const kQZSkinUnderTitleBarMessage =
    "The skin does not fit on the screen under the window's title bar and it was not loaded!";

// ---- Reading helpers ----------------------------------------------------------------------------

namespace {

constexpr int kTemplateButton = 0;
constexpr int kTemplateSlider = 1;
constexpr int kTemplateTextarea = 2;
// Action rows the reader knows by number.
constexpr int kReservedCaptionRow = 311;
// Entries of the script-event mask.
constexpr int kScriptMouseDown = 1;
constexpr int kScriptMouseUp = 2;

// The toolkit's menu bar sits above the skin while the window is not full screen: it takes the
// colour of the skin picture's top-left corner, with light or dark text as that colour needs.
void DressMenuBarInSkinColours(QZMainWindow* window, const wxImage& picture) {
  if (!window->menuBar || !picture.IsOk()) return;
  const wxColour back(picture.GetRed(0, 0), picture.GetGreen(0, 0), picture.GetBlue(0, 0));
  const int luminance = (299 * back.Red() + 587 * back.Green() + 114 * back.Blue()) / 1000;
  ColourMenuBar(window->menuBar, back,
                luminance < 128 ? wxColour(0xDF, 0xE3, 0xEA) : wxColour(0x10, 0x10, 0x10));
  window->menuBar->Refresh();
}

QZMainWindow* ApplicationMainWindow() {
  return GetAppServices().getApplicationMainWindow();
}

QZCustomControl* ActionControl(int action, int deck) {
  const int entry = GetActionControlIndex(action, deck);
  return entry >= 0 && entry < kQZMaxControls ? QZBaseWindow::Controls[entry] : nullptr;
}

// An attribute's value; empty when absent. present tells which.
std::string Attribute(xmlNode* node, const char* name, bool* present = nullptr) {
  xmlChar* value = decodeStrNode1(node, name);
  if (present) *present = value != nullptr;
  if (!value) return std::string();
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// An integer attribute of a window element, within the range of every skin number.
int SkinNumber(xmlNode* node, const char* name) {
  return CQZParameterList::ClampNumber(decodeIntNode(node, name, nullptr));
}

// The first 100 attributes of the element, in document order.
void CollectAttributes(xmlNode* node, CQZParameterList& params) {
  params.Clear();
  int count = 0;
  for (xmlAttr* attr = node->properties; attr && count < CQZParameterList::kMaxPairs;
       attr = attr->next, ++count) {
    xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
    params.Add(reinterpret_cast<const char*>(attr->name),
               value ? reinterpret_cast<const char*>(value) : "");
    if (value) xmlFree(value);
  }
}

// Whether deck is one the action has a control for: 0 or 1 per deck, -1 for a global action.
bool DeckFitsAction(int action, int deck) {
  return GetActionGlobal(action) ? deck == -1 : deck == 0 || deck == 1;
}

// Whether a skin-defined name can name a script function.
bool IsScriptName(const char* name) {
  if (!name || !*name) return false;
  for (const char* c = name; *c; ++c) {
    const bool ok = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                    (*c >= '0' && *c <= '9') || *c == '_';
    if (!ok) return false;
  }
  return true;
}

void HandTemplate(int kind, CQZParameterList& list) { ApplySkinTemplate(kind, &list); }

void ApplyVideoPreview() {
  const int show = videoPreviewScreenShow && cfg_enable_video_mixing_window ? 1 : 0;
  SetVideoPreviewControl(show, videoPreviewScreenX, videoPreviewScreenY, videoPreviewScreenW,
                         videoPreviewScreenH, previewVideoParentWindow);
}

// The current display mode of the display that shows window (null: the main display).
kova::platform::DisplayMode DisplayModeOf(wxWindow* window) {
  return kova::platform::GetDisplays().CurrentMode(window);
}

// The loader's picture: the path with its last three characters replaced by "bmp", else by
// "png"; empty when neither exists.
wxString LoadedPicturePath(const wxString& skinPath) {
  if (skinPath.length() < 3) return wxString();
  const wxString stem = skinPath.Left(skinPath.length() - 3);
  if (wxFileName::FileExists(stem + "bmp")) return stem + "bmp";
  if (wxFileName::FileExists(stem + "png")) return stem + "png";
  return wxString();
}

void EnsurePictureHandlers() {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
}

// Any thread, once the handlers are in place.
wxImage DecodePicture(const wxString& path) {
  wxLogNull quiet;
  wxImage picture;
  if (!picture.LoadFile(path, wxBITMAP_TYPE_ANY)) return wxImage();
  return picture;
}

// ---- The start skin's picture, decoded ahead --------------------------------------------------
//
// Decoding a full-screen skin picture is one of the longest steps before the first paint, and
// nothing it needs depends on what start-up does before the skin loads. So while the main
// thread builds the window and the engine, a worker decodes the picture of the skin that a
// start with the default skin loads; parseXML takes it when it loads that same picture and
// decodes anew otherwise. The future is made and taken on the main thread.

struct DecodedPicture {
  wxString path;
  wxImage picture;
};

std::future<DecodedPicture>& PictureAhead() {
  static std::future<DecodedPicture> ahead;
  return ahead;
}

wxImage TakePictureAheadOrDecode(const wxString& path) {
  std::future<DecodedPicture>& ahead = PictureAhead();
  if (ahead.valid()) {
    DecodedPicture done = ahead.get();
    if (done.path == path && done.picture.IsOk()) return done.picture;
  }
  return DecodePicture(path);
}

// The skin the screen took away (the DJ's, which the stored setting keeps: one a start could not
// show whole, or one a change of the screen took off), and the one shown in its place; -1 while
// none was. Main thread.
int skinTheScreenTookAway = -1;
int skinInItsPlace = -1;

// The title bar the size rule counted last, and the work area it counted beside; -1 and empty
// before it ran. The watch on the desktop compares them with the frame and the area as they are.
int titleBarCounted = -1;
wxRect workAreaCounted;
int TitleBarOf(const QZMainWindow* window);

// A skin without a recorded size passes, as its -1 is below any display's size.
bool FitsDisplay(const TQZFoundSkin& skin, const kova::platform::DisplayMode& mode) {
  return skin.width <= mode.width && skin.height <= mode.height;
}

// The screen a skin takes; one without a recorded size takes none.
long SkinArea(const TQZFoundSkin& skin) {
  return static_cast<long>(std::max(skin.width, 0)) * std::max(skin.height, 0);
}

// The size the reader gives a skin of that recorded size (a size below 10 counts as 800 x 600).
wxSize LoadedSkinSize(int width, int height) {
  return wxSize(width < 10 ? 800 : width, height < 10 ? 600 : height);
}

// The room for a window on the display in its mode as the displays tell it: its size less what
// the desktop's panels take of the screen (the screen is the display in that mode; test
// displays tell of another size than the screen's).
wxSize RoomBesideThePanels(const QZMainWindow* mainWindow,
                           const kova::platform::DisplayMode& mode) {
  const wxRect area = kova::platform::WorkAreaOf(mainWindow);
  const int shown = mainWindow ? wxDisplay::GetFromWindow(mainWindow) : wxNOT_FOUND;
  const wxSize screen = wxDisplay(shown == wxNOT_FOUND ? 0u : static_cast<unsigned>(shown))
                            .GetGeometry()
                            .GetSize();
  return wxSize(area.width + mode.width - screen.x, area.height + mode.height - screen.y);
}

// A skin of the display's size fills it. So does one that fits the display while no window on
// the work area shows it whole, with the title bar the size rule counted: the window's bottom
// rows, the controls there with them, would lie off the screen or under a panel. A frame that
// shows only now (a window manager that tells none) is the desktop watch's to answer: the rule
// runs again, counting it.
bool FillsTheDisplay(const QZMainWindow* mainWindow, int width, int height,
                     const kova::platform::DisplayMode& mode) {
  const bool fitsTheDisplay = width <= mode.width && height <= mode.height;
  if (mode.width == width && mode.height == height) return true;
  if (!fitsTheDisplay || !mainWindow) return false;
  const int titleBar = titleBarCounted >= 0 ? titleBarCounted : TitleBarOf(mainWindow);
  const wxSize area = RoomBesideThePanels(mainWindow, mode);
  const int menuBar = MenuBarHeightInItsWindow(mainWindow->menuBar);
  return !(width <= area.x && height + menuBar + titleBar <= area.y);
}

bool ShowsWholeInAWindowOn(const QZMainWindow* mainWindow, const TQZFoundSkin& skin,
                           const wxSize& workArea) {
  const wxSize size = LoadedSkinSize(skin.width, skin.height);
  return ShowsWholeInAWindow(mainWindow, size.x, size.y, workArea);
}

// A skin that fits the display but as high as the screen leaves no room for a window's menu bar
// above it: the screen itself, not a panel or a title bar, keeps it from a window, and full screen
// shows it whole (1440 x 900 on a 1600 x 900 screen).
bool NoWindowOnTheScreenHolds(const QZMainWindow* mainWindow, const TQZFoundSkin& skin,
                              const kova::platform::DisplayMode& mode) {
  const wxSize size = LoadedSkinSize(skin.width, skin.height);
  const int menuBar = mainWindow ? MenuBarHeightInItsWindow(mainWindow->menuBar) : 0;
  return FitsDisplay(skin, mode) && size.y + menuBar > mode.height;
}

// Why a found skin that does not show whole is refused: larger than the screen, or the desktop's
// panels leave no room for its window, or on the whole screen its window's title bar does not.
wxString RefusalOf(const QZMainWindow* mainWindow, const TQZFoundSkin& skin,
                   const kova::platform::DisplayMode& mode) {
  if (!FitsDisplay(skin, mode)) return kQZSkinTooBigMessage;
  if (ShowsWholeInAWindowOn(mainWindow, skin, wxSize(mode.width, mode.height)))
    return kQZSkinBesidePanelsMessage;
  return kQZSkinUnderTitleBarMessage;
}

// Which found skins show whole on the screen of the main window, as the display and the work
// area are now. One rule for the start, Setup and the reload: a skin fits the display's mode,
// and it fills the display (its own size goes full screen), or it shows whole in a window on the
// work area (title bar, menu bar and picture), or no found skin shows whole in a window (the
// smallest screens, where it shows full screen and so keeps every control on the screen).
std::vector<bool> SkinsThatShowWhole(const QZMainWindow* mainWindow,
                                     const kova::platform::DisplayMode& mode) {
  workAreaCounted = kova::platform::WorkAreaOf(mainWindow);
  if (mainWindow) titleBarCounted = TitleBarOf(mainWindow);
  const wxSize area = RoomBesideThePanels(mainWindow, mode);
  std::vector<bool> whole(cfg_total_skins, false);
  bool someInAWindow = false;
  for (int i = 0; i < cfg_total_skins; ++i) {
    const TQZFoundSkin& skin = cfg_found_skins[i];
    if (!FitsDisplay(skin, mode)) continue;
    const bool inAWindow = ShowsWholeInAWindowOn(mainWindow, skin, area);
    someInAWindow = someInAWindow || inAWindow;
    whole[i] = inAWindow || (skin.width == mode.width && skin.height == mode.height) ||
               NoWindowOnTheScreenHolds(mainWindow, skin, mode);
  }
  if (!someInAWindow) {
    for (int i = 0; i < cfg_total_skins; ++i) whole[i] = FitsDisplay(cfg_found_skins[i], mode);
  }
  return whole;
}

// Loads, in place of a stored skin that does not show whole on the screen, the largest found
// skin that does and reads (the first in the table among equals), and tells the user which.
// false when none does.
bool LoadLargestSkinThatShowsWhole(const std::vector<bool>& whole, QZMainWindow* mainWindow,
                                   const wxString& refusal) {
  std::vector<int> fitting;
  for (int i = 0; i < cfg_total_skins; ++i) {
    if (whole[i]) fitting.push_back(i);
  }
  std::stable_sort(fitting.begin(), fitting.end(), [](int a, int b) {
    return SkinArea(cfg_found_skins[a]) > SkinArea(cfg_found_skins[b]);
  });
  for (int index : fitting) {
    const TQZFoundSkin& skin = cfg_found_skins[index];
    if (!parseXML(skin.path.utf8_str(), mainWindow)) continue;
    currentSkinIndex = index;
    showMessageDialog(refusal + "\n\n" +
                          wxString::Format("\"%s (%dx%d)\" is shown instead.", skin.name,
                                           skin.width, skin.height),
                      "");
    return true;
  }
  return false;
}

// Hides every control of the table and takes it back to the main window; the previous skin's
// own controls and groups go away.
void DetachPreviousSkin(QZMainWindow* mainWindow) {
  for (QZCustomControl* control : QZBaseWindow::Controls) {
    if (!control) continue;
    control->Hide();
    if (control->GetParent() != mainWindow && control->mayBeReparented) {
      control->Reparent(mainWindow);
    }
    control->skinScriptHandlerBits = 0;
    control->placedInCurrentSkin = 0;
  }
  for (QZCustomControl*& control : QZBaseWindow::extraControls) {
    QZCustomControl* gone = control;
    control = nullptr;
    if (gone) gone->Destroy();
  }
  for (int entry = kQZMaxGroups - 1; entry >= 0; --entry) {
    QZCustomGroup* gone = QZBaseWindow::extraGroups[entry];
    QZBaseWindow::extraGroups[entry] = nullptr;
    delete gone;
  }
}

// Takes the action controls on the group's pages back to the main window, hidden.
void RescueActionControls(QZCustomGroup* group, QZMainWindow* mainWindow) {
  for (QZCustomControl* control : QZBaseWindow::Controls) {
    if (!control || !mainWindow) continue;
    for (int page = 0; page < kQZMaxPages; ++page) {
      QZCustomPanel* panel = group->GetPanel(page);
      if (!panel || control->GetParent() != panel) continue;
      control->Hide();
      control->Reparent(mainWindow);
      control->placedInCurrentSkin = 0;
      break;
    }
  }
}

// The controls this skin leaves out go where the toolkit passes over them until a skin
// places them.
void RestUnplacedControls(QZMainWindow* mainWindow) {
  wxWindow* resting = mainWindow->RestingControls();
  for (QZCustomControl* control : QZBaseWindow::Controls) {
    if (!control || control->placedInCurrentSkin || !control->mayBeReparented) continue;
    if (control->GetParent() == mainWindow) control->Reparent(resting);
  }
}

void ApplyWindowElement(xmlNode* node) {
  bool named = false;
  const std::string name = Attribute(node, "action", &named);
  if (!named) return;
  const int index = GetWindowIndex(name.c_str());
  if (index < 0 || index >= kQZMaxWindows || !QZBaseWindow::windows[index]) return;
  QZBaseWindow::windows[index]->skinChanged(
      SkinNumber(node, "width"), SkinNumber(node, "height"), SkinNumber(node, "upx"),
      SkinNumber(node, "upy"), SkinNumber(node, "posx"), SkinNumber(node, "posy"),
      decodeBooleanNode(node, "usecolors", nullptr), decodeColorNode(node, "backcolor", nullptr),
      decodeColorNode(node, "bordercolor", nullptr));
}

void PlaceActionControl(int action, int deck, const std::string& name, CQZParameterList& params,
                        QZCustomGroup* group, wxWindow* parentWindow) {
  if (group && group->childPosAbsolute) {
    const int posX = params.GetInt("posx");
    const int posY = params.GetInt("posy");
    params.SetInt("posx", posX - group->skinX);
    params.SetInt("posy", posY - group->skinY);
    if (params.GetInt("upx") == -1) params.SetInt("upx", posX);
    if (params.GetInt("upy") == -1) params.SetInt("upy", posY);
  }
  if (QZCustomControl* control = ActionControl(action, deck)) {
    if (control->GetParent() != parentWindow && control->mayBeReparented) {
      control->Reparent(parentWindow);
    }
    control->RefreshCoordinates(&params);
  }
  if (name == "button_template") {
    buttonTemplateParamList = params;
    HandTemplate(kTemplateButton, buttonTemplateParamList);
    button_template_ok = 1;
  } else if (name == "slider_template") {
    sliderTemplateParamList = params;
    HandTemplate(kTemplateSlider, sliderTemplateParamList);
    slider_template_ok = 1;
  } else if (name == "textarea_template") {
    textareaTemplateParamList = params;
    HandTemplate(kTemplateTextarea, textareaTemplateParamList);
    textarea_template_ok = 1;
  } else if (name == "video_preview") {
    videoPreviewScreenShow = 1;
    videoPreviewScreenX = params.GetInt("posx");
    videoPreviewScreenY = params.GetInt("posy");
    videoPreviewScreenW = params.GetInt("width");
    videoPreviewScreenH = params.GetInt("height");
    previewVideoParentWindow = parentWindow;
    ApplyVideoPreview();
  }
}

}  // namespace

// ---- The skin in a window -----------------------------------------------------------------------

namespace {

// The menu bar's height above the skin (QZMenuBarHeight.h).
int MenuBarHeight(const QZMainWindow* window) {
  return window ? MenuBarHeightInItsWindow(window->menuBar) : 0;
}

// The title bar above the menu bar as the frame around the shown window has it now: as the window
// manager told it on the window, else (a window manager that tells nothing, twm) as the display
// server shows the frame. False while the window is hidden or full screen.
bool TitleBarAsShown(const QZMainWindow* window, int& height) {
  if (window->IsFullScreen() || window->IsIconized() || !window->IsShownOnScreen()) return false;
  QZFrameExtents frame;
  if (ReadFrameExtents(window, frame) && frame.top > 0) {
    height = frame.top;
    return true;
  }
  // A window the window manager has not framed yet shows no frame of its own.
  if (!ReadFrameAsShown(window, frame) || frame == QZFrameExtents()) return false;
  height = frame.top;
  return true;
}

// The title bar the window manager's frame adds above the menu bar while the window is not full
// screen: as the window manager told it on the window or as its frame shows; while it does not
// show (the window hidden or full screen), as the window manager tells it for a window with a
// title bar; without a window manager that tells it, as the toolkit guesses it from the window's
// outer size. Window managers draw one border on the left, the right and the bottom alike, and
// the title above.
int TitleBarHeight(const QZMainWindow* window, int menuBar) {
  int shown = 0;
  if (TitleBarAsShown(window, shown)) return shown;
  QZFrameExtents told;
  if (!window->IsFullScreen() && ReadFrameExtents(window, told) && told.top > 0) return told.top;
  if (FrameExtentsOfATitledWindow(told)) return told.top;
  const wxSize outer = window->GetSize();
  const wxSize client = window->GetClientSize();
  const int side = std::max(0, (outer.x - client.x) / 2);
  return std::max(0, outer.y - client.y - menuBar - side);
}

int TitleBarOf(const QZMainWindow* window) { return TitleBarHeight(window, MenuBarHeight(window)); }

// How far the window must move for its own area (the menu bar and the skin, with the title bar
// above them) to lie inside the work area, as far as it fits: the least move, its top-left
// corner first, so that a window higher than the work area keeps its title and menu bar there.
wxPoint MoveIntoTheWorkArea(const wxRect& own, const wxRect& area) {
  wxPoint move;
  if (own.GetRight() > area.GetRight()) move.x = area.GetRight() - own.GetRight();
  if (own.x + move.x < area.x) move.x = area.x - own.x;
  if (own.GetBottom() > area.GetBottom()) move.y = area.GetBottom() - own.GetBottom();
  if (own.y + move.y < area.y) move.y = area.y - own.y;
  return move;
}

// What of the window must lie inside the work area: its own area with the title bar above it,
// and the frame's borders beside and below it where the whole frame fits there (a skin as wide
// as the area leaves the frame's side borders past it, its own area on the screen).
wxRect KeptInside(const wxRect& own, int border, const wxRect& area) {
  wxRect kept = own;
  if (own.width + 2 * border <= area.width) {
    kept.x -= border;
    kept.width += 2 * border;
  }
  if (own.height + border <= area.height) kept.height += border;
  return kept;
}

// The window's frame may lie past the screen's edges (the toolkit's own centring and moves keep
// its corner on the screen).
void MoveFrameTo(QZMainWindow* window, const wxPoint& place) {
  window->Move(place, wxSIZE_USE_EXISTING | wxSIZE_ALLOW_MINUS_ONE);
}

}  // namespace

bool ShowsWholeInAWindow(const QZMainWindow* mainWindow, int width, int height,
                         const wxSize& workArea) {
  if (!mainWindow) return width <= workArea.x && height <= workArea.y;
  const int menuBar = MenuBarHeight(mainWindow);
  return width <= workArea.x &&
         height + menuBar + TitleBarHeight(mainWindow, menuBar) <= workArea.y;
}

void CentreTheSkinWindowOnTheWorkArea(QZMainWindow* mainWindow) {
  if (!mainWindow) return;
  const wxRect area = kova::platform::WorkAreaOf(mainWindow);
  const wxSize outer = mainWindow->GetSize();
  const wxSize client = mainWindow->GetClientSize();
  const int menuBar = MenuBarHeight(mainWindow);
  const int side = std::max(0, (outer.x - client.x) / 2);
  const int title = TitleBarHeight(mainWindow, menuBar);
  const wxPoint frame(area.x + (area.width - outer.x) / 2, area.y + (area.height - outer.y) / 2);
  const wxRect own(frame.x + side, frame.y, client.x, title + menuBar + client.y);
  MoveFrameTo(mainWindow, frame + MoveIntoTheWorkArea(KeptInside(own, side, area), area));
}

void KeepTheSkinWindowInsideTheWorkArea(QZMainWindow* mainWindow) {
  // Where the window's own area was when a move was last asked for, and how many calls have
  // found it there since: the display server shows a move once the window manager has answered,
  // and until then the move is not asked for again. A window manager that answered with a place
  // of its own (the one it restores after full screen, given after the move) leaves the window
  // there: the move is asked again after a while.
  static wxRect ownWhenAsked;
  static bool asked = false;
  static int callsSinceAsked = 0;
  constexpr int kCallsForAnAnswer = 8;
  if (!mainWindow || mainWindow->IsFullScreen() || mainWindow->IsIconized() ||
      !mainWindow->IsShownOnScreen()) {
    asked = false;
    return;
  }
  const int menuBar = MenuBarHeight(mainWindow);
  const int above = menuBar + TitleBarHeight(mainWindow, menuBar);
  const int border = std::max(0, (mainWindow->GetSize().x - mainWindow->GetClientSize().x) / 2);
  const wxRect own(mainWindow->ClientToScreen(wxPoint(0, -above)),
                   mainWindow->GetClientSize() + wxSize(0, above));
  if (asked && own == ownWhenAsked && ++callsSinceAsked < kCallsForAnAnswer) return;
  const wxRect area = kova::platform::WorkAreaOf(mainWindow);
  const wxPoint move = MoveIntoTheWorkArea(KeptInside(own, border, area), area);
  asked = move != wxPoint();
  callsSinceAsked = 0;
  if (!asked) return;
  ownWhenAsked = own;
  // The move is taken from where the display server shows the frame: the toolkit's own account
  // of the window's corner is the window's own area less the frame it guesses, which before the
  // window manager has told the frame (a window shown again after full screen) is none, one
  // border off; and it would skip a move to where it believes the window is.
  wxPoint frame;
  if (ReadDesktopPlace(mainWindow, frame)) {
    AskForDesktopPlace(mainWindow, frame + move);
  } else {
    MoveFrameTo(mainWindow, mainWindow->GetPosition() + move);
  }
}

// ---- Loading ------------------------------------------------------------------------------------

int SkinThatShowsWholeInPlaceOf(int index) {
  if (index < 0 || index >= cfg_total_skins) return index;
  QZMainWindow* mainWindow = ApplicationMainWindow();
  const std::vector<bool> whole = SkinsThatShowWhole(mainWindow, DisplayModeOf(mainWindow));
  if (whole[index]) return index;
  int largest = index;
  for (int i = 0; i < cfg_total_skins; ++i) {
    if (!whole[i] || cfg_found_skins[i].name != cfg_found_skins[index].name) continue;
    if (largest == index || SkinArea(cfg_found_skins[i]) > SkinArea(cfg_found_skins[largest]))
      largest = i;
  }
  return largest;
}

int loadSkin(int index) {
  QZMainWindow* mainWindow = ApplicationMainWindow();
  index = std::min(index, cfg_total_skins - 1);
  index = std::max(index, 0);
  const bool skinOnScreen = mainWindow && mainWindow->IsShown() && currentSkinIndex >= 0;
  if (cfg_total_skins > 0) {
    const kova::platform::DisplayMode mode = DisplayModeOf(mainWindow);
    const std::vector<bool> whole = SkinsThatShowWhole(mainWindow, mode);
    if (!whole[index]) {
      // The skin on screen stays. A start has none yet: rather than end without a window, it
      // shows the largest skin that shows whole.
      const wxString refusal = RefusalOf(mainWindow, cfg_found_skins[index], mode);
      if (skinOnScreen || !LoadLargestSkinThatShowsWhole(whole, mainWindow, refusal)) {
        showMessageDialog(refusal, "");
      } else {
        // A start on a screen smaller for this run only (a laptop without its monitor): the
        // DJ's skin comes back once a larger screen holds it.
        skinTheScreenTookAway = index;
        skinInItsPlace = currentSkinIndex;
      }
      if (skinOnScreen) return currentSkinIndex;
    } else if (parseXML(cfg_found_skins[index].path.utf8_str(), mainWindow)) {
      currentSkinIndex = index;
    }
  } else {
    printdebugstring("loadSkin: the skin list is empty");
  }
  if (!mainWindow) {
    if (cfg_total_skins == 0) showMessageDialog(kQZNoSkinLoadedMessage, "");
    return -1;
  }
  if (mainWindow->IsShown()) {
    mainWindow->Refresh();
    return currentSkinIndex;
  }
  mainWindow->Centre(wxBOTH);
  mainWindow->Show();
  showMessageDialog(kQZNoSkinLoadedMessage, "");
  return -1;
}

// ---- The screen changes under the skin ---------------------------------------------------------

namespace {

// A found skin on screen: the start's rule runs again for it, its size of the DJ's skin coming
// back once it shows whole.
void GiveTheScreenTheSkinThatShowsWhole(QZMainWindow* mainWindow);

}  // namespace

void FitTheSkinToTheScreenAgain(QZMainWindow* mainWindow) {
  if (!mainWindow) return;
  if (currentSkinIndex >= 0 && currentSkinIndex < cfg_total_skins)
    GiveTheScreenTheSkinThatShowsWhole(mainWindow);
  mainWindow->SetWindowSizeToFitSkin();
  // The window manager settles the window's size and place a little later, in full screen too.
  FRefitMainFrameToSkinPasses = kQZRefitPassesAfterFullScreen;
  KeepTheSkinWindowInsideTheWorkArea(mainWindow);
  KeepTheProgramsWindowsInsideTheWorkArea(mainWindow, videoGLFrame);
}

namespace {

void GiveTheScreenTheSkinThatShowsWhole(QZMainWindow* mainWindow) {
  const kova::platform::DisplayMode mode = DisplayModeOf(mainWindow);
  // A mode neither the one full screen saved nor the one it set for the skin came from outside:
  // leaving full screen must not bring back a mode of a screen that may be gone.
  if (!(mode == initialDisplayMode) &&
      !(mode.width == currentSkinWidth && mode.height == currentSkinHeight)) {
    initialDisplayMode = kova::platform::DisplayMode();
  }
  // The DJ's skin comes back once it shows whole again; one the DJ chose since stays.
  int wanted = currentSkinIndex;
  if (skinTheScreenTookAway >= 0 && currentSkinIndex == skinInItsPlace)
    wanted = skinTheScreenTookAway;
  int shown = SkinThatShowsWholeInPlaceOf(wanted);
  if (!SkinsThatShowWhole(mainWindow, mode)[shown]) shown = currentSkinIndex;
  if (shown != currentSkinIndex) {
    ForgetWindowsBeforeFullScreen();
    // The load shows it in full screen or in a window, as the start does.
    loadSkin(shown);
  } else if (!mainWindow->IsFullScreen() &&
             FillsTheDisplay(mainWindow, currentSkinWidth, currentSkinHeight, mode)) {
    EnterFullScreenInTheDisplaysMode();
  }
  skinTheScreenTookAway = currentSkinIndex != wanted ? wanted : -1;
  skinInItsPlace = currentSkinIndex;
}

}  // namespace

bool TheDesktopAroundTheSkinChanged(QZMainWindow* mainWindow) {
  if (!mainWindow || currentSkinIndex < 0 || !mainWindow->IsShown()) return false;
  bool changed = !workAreaCounted.IsEmpty() &&
                 kova::platform::WorkAreaOf(mainWindow) != workAreaCounted;
  int titleBar = 0;
  if (titleBarCounted >= 0 && TitleBarAsShown(mainWindow, titleBar) &&
      titleBar != titleBarCounted) {
    // A frame told before may be of the theme before.
    ForgetFrameOfATitledWindow();
    changed = true;
  }
  if (changed) {
    // Noticed once: the rule counts them anew as it runs.
    workAreaCounted = kova::platform::WorkAreaOf(mainWindow);
    titleBarCounted = titleBar;
  }
  return changed;
}

void TakeTheSkinOnScreenAsTheDjs() { skinTheScreenTookAway = skinInItsPlace = -1; }

void ForgetTheScreensSkinChanges() {
  skinTheScreenTookAway = skinInItsPlace = -1;
  titleBarCounted = -1;
  workAreaCounted = wxRect();
}

void StartSkinPictureDecodeAhead() {
  EndSkinPictureDecodeAhead();
  EnsurePictureHandlers();
  const kova::platform::DisplayMode mode = DisplayModeOf(nullptr);
  const int width = mode.width;
  const int height = mode.height;
  const wxString resources = GetResourcesDir();
  const wxString skins = theSkinsDir;
  PictureAhead() = std::async(std::launch::async, [resources, skins, width, height] {
    DecodedPicture ahead;
    const wxString skin = FindStartSkinPath(resources, skins, width, height);
    if (!skin.empty()) ahead.path = LoadedPicturePath(skin);
    if (!ahead.path.empty()) ahead.picture = DecodePicture(ahead.path);
    return ahead;
  });
}

void EndSkinPictureDecodeAhead() {
  std::future<DecodedPicture>& ahead = PictureAhead();
  if (ahead.valid()) ahead.get();
}

void reloadSkin(int, int, int) { loadSkin(getIntPreference("UserInterface", 0)); }

int parseXML(const char* path, QZMainWindow* mainWindow) {
  if (!path || !mainWindow) return 0;
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  if (!openXMLFile(path, "skin", &doc, &root, 0)) return 0;

  const int labelsFlag = decodeBooleanNode(root, "dontuselabelsontimepitch", nullptr);
  const int targetVersion = decodeIntNode(root, "targetversion", nullptr);
  int skinWidth = decodeIntNode(root, "screenwidth", nullptr);
  int skinHeight = decodeIntNode(root, "screenheight", nullptr);
  if (skinWidth < 10) skinWidth = 800;
  if (skinHeight < 10) skinHeight = 600;

  // The picture decodes before anything of the shown skin changes: a skin whose picture is
  // missing or broken leaves the previous one on screen.
  const wxString picturePath = LoadedPicturePath(wxString::FromUTF8(path));
  EnsurePictureHandlers();
  const wxImage picture = picturePath.empty() ? wxImage() : TakePictureAheadOrDecode(picturePath);
  if (!picture.IsOk()) {
    printdebugstring("skin not loaded: no picture that decodes beside %s", path);
    closeXMLFile(doc);
    return 0;
  }
  button_template_ok = slider_template_ok = textarea_template_ok = 0;
  dontUseLabelsOnTimePitch = labelsFlag;

  if (mainWindow->IsFullScreen()) ToggleFullScreen();
  mainWindow->Hide();

  videoPreviewScreenShow = 0;
  videoPreviewScreenX = videoPreviewScreenY = videoPreviewScreenW = videoPreviewScreenH = -1;
  previewVideoParentWindow = mainWindow;
  SetVideoPreviewControl(0, -1, -1, -1, -1, mainWindow);

  DetachPreviousSkin(mainWindow);
  std::string script;
  QZBaseWindow::setSkinImage(picture);
  DressMenuBarInSkinColours(mainWindow, picture);

  for (xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(child->name),
                                                       "window") != 0) {
      continue;
    }
    ApplyWindowElement(child);
    parseContainerXML(child->children, nullptr, mainWindow, targetVersion, script);
  }
  closeXMLFile(doc);
  currentSkinWidth = skinWidth;
  currentSkinHeight = skinHeight;

  if (mainWindow->posX == -1) CentreTheSkinWindowOnTheWorkArea(mainWindow);
  if (QZCustomControl* reserved = QZBaseWindow::Controls[kReservedCaptionRow]) reserved->Hide();
  ShowPageButtonsOfShownPage();
  checkTemplatesAndLoadDefaultIfNotOk(button_template_ok, slider_template_ok,
                                      textarea_template_ok);
  for (const char* name : {"button_template", "slider_template", "textarea_template"}) {
    if (QZCustomControl* control = ActionControl(GetActionIndex(name), -1)) control->Hide();
  }
  RestUnplacedControls(mainWindow);
  mainWindow->Show();

  if (FillsTheDisplay(mainWindow, skinWidth, skinHeight, DisplayModeOf(mainWindow))) {
    EnterFullScreenInTheDisplaysMode();
    FStartMainFrameFullScreen = 1;
  }
  // The windows that floated over the program before the load hid the main window (the video
  // window, the plug-ins' editors, the scan's window) float over it again.
  FloatOverTheProgramAgain();
  // The placed video buttons offer video mixing while it is off.
  showEnableVideoButton(cfg_enable_video_mixing_window ? 0 : 1);
  initSkinJScript(script.c_str());
  raiseSettingsDialog();
  return 1;
}

void parseContainerXML(xmlNode* first, QZCustomGroup* group, QZMainWindow* mainWindow,
                       int targetVersion, std::string& script) {
  CQZParameterList params;
  for (xmlNode* node = first; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const char* element = reinterpret_cast<const char*>(node->name);
    if (std::strlen(element) > kQZSkinElementNameMax) {
      printdebugstring("skin element skipped: its name is longer than %zu bytes",
                       kQZSkinElementNameMax);
      continue;
    }
    CollectAttributes(node, params);

    wxWindow* parentWindow = mainWindow;
    if (group) {
      const int panel = decodeIntNode(node, "panel", nullptr);
      if (QZCustomPanel* page = group->GetPanel(panel < 0 ? 0 : panel)) parentWindow = page;
    }
    int deck = decodeIntNode(node, "deck", nullptr);
    std::string name = Attribute(node, "action");
    if (name.size() > kQZSkinElementNameMax) {
      printdebugstring("skin element <%s> skipped: its action is longer than %zu bytes", element,
                       kQZSkinElementNameMax);
      continue;
    }
    if (targetVersion < 2) {
      char current[kQZSkinElementNameMax + 1];
      GetTranslatedActionName(name.c_str(), current, sizeof current, deck);
      name = current;
    }
    const int action = GetActionIndex(name.c_str());
    if (action >= 1 && action < QZ_ACTION_LAST) {
      if (!DeckFitsAction(action, deck)) {
        printdebugstring("skin element %s skipped: deck %d is not one of this action", name.c_str(),
                         deck);
        continue;
      }
      PlaceActionControl(action, deck, name, params, group, parentWindow);
    } else if (name == "big_tab") {
      if (QZBaseWindow::Groups[0]) QZBaseWindow::Groups[0]->RefreshCoordinates(&params);
    } else if (!name.empty() && name[0] == '_') {
      QZCustomGroup* created = CreateControlDynamicallyAndAddToParent(
          element, name.c_str(), &params, parentWindow, mainWindow, script);
      if (created) parseContainerXML(node->children, created, mainWindow, targetVersion, script);
    }
  }
}

void checkTemplatesAndLoadDefaultIfNotOk(int& buttonOk, int& sliderOk, int& textareaOk) {
  struct Pair {
    const char* name;
    const char* value;
  };
  static const Pair kButton[] = {
      {"action", "button_template"}, {"graphics_mode", "1"}, {"width", "100"},
      {"height", "10"}, {"posx", "0"}, {"posy", "0"}, {"isswitch", "yes"}, {"showlabel", "yes"},
      {"fontcolor", "#AAAAAA"}, {"fontcolorpressed", "#FFFFFF"},
      {"fontcolorswitched", "#FFFFFF"}, {"fontsize", "3"}, {"fontalign", "center"},
      {"backcolor", "#333333"}, {"backcolorover", "#606060"}, {"backcolordown", "#333333"},
      {"backcolorsel", "#FF583F"}, {"backcoloroversel", "#FF381F"},
      {"backcolordownsel", "#FF583F"}};
  static const Pair kSlider[] = {
      {"action", "slider_template"}, {"graphics_mode", "1"}, {"width", "100"},
      {"height", "10"}, {"posx", "0"}, {"posy", "0"}, {"cursorwidth", "10"},
      {"cursorheight", "10"}, {"backcolor", "#333333"}, {"backcolorover", "#444444"},
      {"slidercolor", "#AAAAAA"}, {"slidercolorover", "#FF583F"}};
  static const Pair kTextarea[] = {
      {"action", "textarea_template"}, {"graphics_mode", "1"}, {"width", "100"},
      {"height", "10"}, {"posx", "0"}, {"posy", "0"}, {"fontcolor", "#888888"},
      {"fontname", "small"}, {"fontsize", "3"}, {"fontstyle", "normal"}, {"fontalign", "center"},
      {"backcolor", "#111111"}, {"transparent", "no"}, {"bordervisible", "no"}};

  auto install = [](int& flag, CQZParameterList& list, int kind, const Pair* pairs, size_t n) {
    if (flag) return;
    list.Clear();
    for (size_t i = 0; i < n; ++i) list.Add(pairs[i].name, pairs[i].value);
    HandTemplate(kind, list);
    flag = 1;
  };
  install(buttonOk, buttonTemplateParamList, kTemplateButton, kButton, std::size(kButton));
  install(sliderOk, sliderTemplateParamList, kTemplateSlider, kSlider, std::size(kSlider));
  install(textareaOk, textareaTemplateParamList, kTemplateTextarea, kTextarea,
          std::size(kTextarea));
}

// ---- Skin-defined controls and groups -------------------------------------------------------------

QZCustomGroup* CreateControlDynamicallyAndAddToParent(const char* tag, const char* name,
                                                      CQZParameterList* params, wxWindow* parent,
                                                      QZMainWindow* mainWindow,
                                                      std::string& script) {
  if (!tag || !name || !params || !parent) return nullptr;
  if (std::strlen(name) > kQZSkinDefinedNameMax) {
    printdebugstring("skin-defined %s skipped: its name is longer than %zu bytes", tag,
                     kQZSkinDefinedNameMax);
    return nullptr;
  }
  const int typeTag = GetActionTypeTagIndex(tag);
  if (typeTag == QZ_TAG_NONE) return nullptr;

  if (typeTag == QZ_TAG_GROUP) {
    const int existing = GetExtraGroupIndex(name);
    if (existing >= 0) {
      QZCustomGroup* group = QZBaseWindow::extraGroups[existing];
      // Reading the group again may make its pages anew; the action controls an earlier
      // element put on them must not go down with the old pages.
      RescueActionControls(group, mainWindow);
      group->RefreshCoordinates(params);
      return group;
    }
    for (int entry = 0; entry < kQZMaxGroups; ++entry) {
      if (QZBaseWindow::extraGroups[entry]) continue;
      auto* group = new QZCustomGroup(parent, wxPoint(10, 10), wxSize(100, 100), entry);
      QZBaseWindow::extraGroups[entry] = group;
      CopyUtf8Bounded(group->name, sizeof group->name, name);
      group->RefreshCoordinates(params);
      return group;
    }
    printdebugstring("skin-defined group %s skipped: all %d group entries are taken", name,
                     kQZMaxGroups);
    return nullptr;
  }

  QZCustomControl* control = nullptr;
  const int existing = GetExtraControlIndex(name);
  int entry = existing;
  if (existing >= 0) {
    control = QZBaseWindow::extraControls[existing];
  } else {
    for (entry = 0; entry < kQZMaxControls && QZBaseWindow::extraControls[entry]; ++entry) {
    }
    if (entry == kQZMaxControls) {
      printdebugstring("skin-defined %s %s skipped: all %d control entries are taken", tag, name,
                       kQZMaxControls);
      return nullptr;
    }
    control = CreateControlType(typeTag, parent, entry, -1, mainWindow);
    if (!control) return nullptr;
    QZBaseWindow::extraControls[entry] = control;
    CopyUtf8Bounded(control->elementName, sizeof control->elementName, name);
  }
  control->RefreshCoordinates(params);
  appendControlJSCode(control, typeTag, name, params, script);
  return nullptr;
}

void appendControlJSCode(QZCustomControl* control, int tag, const char* name,
                         CQZParameterList* params, std::string& script) {
  if (!control || !name || !params) return;
  control->skinScriptHandlerBits = 0;
  if (!IsScriptName(name)) {
    printdebugstring("skin-defined control %s gets no script handlers: a script name is made of "
                     "A-Z, a-z, 0-9 and _",
                     name);
    return;
  }
  struct Event {
    const char* name;
    int bit;
  };
  for (const Event& event : {Event{"onmousedown", kScriptMouseDown},
                             Event{"onmouseup", kScriptMouseUp}}) {
    // One byte more than a handler may hold, plus room for a character the copy would cut:
    // a copy longer than the limit means the handler is longer.
    char body[kQZSkinHandlerMax + 5];
    params->GetStr(event.name, body, sizeof body);
    const size_t length = std::strlen(body);
    if (length == 0) continue;
    if (length > kQZSkinHandlerMax) {
      printdebugstring("script handler %s_%s skipped: longer than %zu bytes", name, event.name,
                       kQZSkinHandlerMax);
      continue;
    }
    const std::string function = "\nfunction " + std::string(name) + "_" + event.name +
                                 "(clientX,clientY,button,value)\n{\n  " + body + "\n}\n";
    if (script.size() + function.size() > kQZSkinScriptMax) {
      printdebugstring("script handler %s_%s skipped: the skin's handlers exceed %zu bytes", name,
                       event.name, kQZSkinScriptMax);
      continue;
    }
    script += function;
    control->skinScriptHandlerBits |= event.bit;
    const int entry = GetExtraControlIndex(name);
    control->SetTag(entry);
    if (tag == QZ_TAG_BUTTON) {
      auto* button = static_cast<CQZButton*>(control);
      button->OnLeftClick = FScriptOnMouseDown;
      button->OnLeftUnClick = FScriptOnMouseUp;
    }
  }
}

// ---- Lookups and callbacks --------------------------------------------------------------------

int GetExtraGroupIndex(const char* name) {
  if (!name) return -1;
  for (int entry = 0; entry < kQZMaxGroups; ++entry) {
    const QZCustomGroup* group = QZBaseWindow::extraGroups[entry];
    if (group && std::strcmp(group->name, name) == 0) return entry;
  }
  return -1;
}

int GetExtraControlIndex(const char* name) {
  if (!name) return -1;
  for (int entry = 0; entry < kQZMaxControls; ++entry) {
    const QZCustomControl* control = QZBaseWindow::extraControls[entry];
    if (control && std::strcmp(control->elementName, name) == 0) return entry;
  }
  return -1;
}

int GetEngineGroupId(const char* name, int) { return GetExtraGroupIndex(name); }

int GetEngineControlId(const char* name, int) { return GetExtraControlIndex(name); }

namespace {

void CallSkinHandler(int tag, const char* event) {
  if (tag < 0 || tag >= kQZMaxControls) return;
  const QZCustomControl* control = QZBaseWindow::extraControls[tag];
  if (!control) return;
  const std::string function = std::string(control->elementName) + "_" + event;
  callSkinCallbackFunction(function.c_str(), -1, -1, -1);
}

}  // namespace

void FScriptOnMouseDown(int, int tag, int) { CallSkinHandler(tag, "onmousedown"); }

void FScriptOnMouseUp(int, int tag, int) { CallSkinHandler(tag, "onmouseup"); }
