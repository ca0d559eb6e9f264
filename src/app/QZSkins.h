#ifndef QZ_APP_QZSKINS_H
#define QZ_APP_QZSKINS_H

// The skinned interface as the application core builds it: the control set made once in the
// main window's constructor, the found-skins table and the default skin for the screen, and
// the loading of a skin, which re-lays the control set, makes the skin's own controls and
// page groups and hands their script handlers to the skin script.
//
// Threads: everything here belongs to the main thread (start-up, the settings reactions,
// the action reload_skin and the skin buttons' callbacks).

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <string>

#include "common/QZPointerList.h"

class QZMainWindow;
class QZCustomControl;
class QZCustomGroup;
class wxWindow;
class wxItemContainer;
typedef struct _xmlNode xmlNode;

// ---- Control set ------------------------------------------------------------------------------

// The control of a control-type tag on parent for (actionId, deck), with the tag's shortcut
// slots; null for a tag without a control class here. mainWindow is not used.
QZCustomControl* CreateControlType(int tag, wxWindow* parent, int actionId, int deck,
                                   QZMainWindow* mainWindow);
// Fills the control table with the control of every action (both decks where per deck), makes
// the main page group and the confirmation dialog with its four controls. The main window's
// constructor calls it through QZAppServices::initializeAppControls.
void InitializeAppControls(QZMainWindow* mainWindow);

// ---- Skin discovery ---------------------------------------------------------------------------

constexpr int kQZMaxFoundSkins = 128;

struct TQZFoundSkin {
  wxString name;    // the root attribute "skinname"
  wxString path;    // full path of the skin's XML file
  int width = -1;   // "screenwidth" as written, -1 when absent
  int height = -1;  // "screenheight" as written, -1 when absent
};

// In scan order; entry i is item i of the skin combo box that the same scan filled.
extern TQZFoundSkin cfg_found_skins[kQZMaxFoundSkins];
extern int cfg_total_skins;

// Fills the table from the resources folder, then the user's Skins folder, on the first call
// that finds the table empty; later calls leave the table as it is. The box, when given, then
// lists the table: item i is entry i.
void scanAllSkins(wxItemContainer* combo);
// Appends the skins of one folder, sorted by file name; the table stops growing at
// kQZMaxFoundSkins entries.
void scanDirectoryForSkins(const wxString& folder, wxItemContainer* combo);
// Index of "KOVA Sornet" at the size for the main display (900 x 600 on a display narrower
// than 1280 or lower than 720, else 1440 x 900 from 1440 wide, 1366 x 768 on exactly
// 1366 x 768, 1280 x 720 on a display narrower or lower than 1280 x 800, else 1280 x 800);
// 0 when none matches. A size that does not show whole on the screen beside the desktop's panels
// gives way to the largest of the skin that does (SkinThatShowsWholeInPlaceOf).
int getDefaultSkin();
// Empties the table (tests; the application never empties it).
void ForgetFoundSkins();
// The path of the skin getDefaultSkin would choose once the table is filled from these two
// folders, found without touching the table; empty when they hold no skin. Any thread.
wxString FindStartSkinPath(const wxString& resourcesFolder, const wxString& skinsFolder,
                           int displayWidth, int displayHeight);

// ---- Skin loading -----------------------------------------------------------------------------

// Longest element name and "action" value a skin element may carry, skin-defined control and
// group names, one script handler, and all handlers of one skin together (bytes, without the
// terminator). An element or handler that exceeds them is skipped with a debug line.
constexpr size_t kQZSkinElementNameMax = 127;
constexpr size_t kQZSkinDefinedNameMax = 63;
constexpr size_t kQZSkinHandlerMax = 4095;
constexpr size_t kQZSkinScriptMax = 65535;

// Reader state kept between loads.
extern int currentSkinWidth;
extern int currentSkinHeight;
extern int dontUseLabelsOnTimePitch;
extern CQZParameterList buttonTemplateParamList;
extern CQZParameterList sliderTemplateParamList;
extern CQZParameterList textareaTemplateParamList;
extern int button_template_ok;
extern int slider_template_ok;
extern int textarea_template_ok;
extern int videoPreviewScreenShow;
extern int videoPreviewScreenX;
extern int videoPreviewScreenY;
extern int videoPreviewScreenW;
extern int videoPreviewScreenH;
extern wxWindow* previewVideoParentWindow;
extern int FStartMainFrameFullScreen;
// Display passes left in which the main window is fitted to the skin again, and its skin kept
// inside the work area, after it left full screen (the window manager settles the window's size
// and place a little later). Leaving full screen sets kQZRefitPassesAfterFullScreen: about a
// second, long enough for a window manager's answer.
extern int FRefitMainFrameToSkinPasses;
constexpr int kQZRefitPassesAfterFullScreen = 25;

// The found-skins index of the skin on screen; -1 before a skin has shown in this run.
extern int currentSkinIndex;

// The messages of a load that shows nothing or does not fit the screen.
extern const char* const kQZNoSkinLoadedMessage;
extern const char* const kQZSkinTooBigMessage;

// Whether a skin of that size shows whole in the main window on a work area of that size: its
// picture, the menu bar above it and the window manager's title bar above that lie inside the
// area, as the window has them outside full screen. The frame's side and bottom borders may
// reach past the area's edges.
bool ShowsWholeInAWindow(const QZMainWindow* mainWindow, int width, int height,
                         const wxSize& workArea);
// Centres the main window (shown or hidden) on the work area of its display. Where its frame is
// larger than the area, the frame reaches past the edges and the skin with the menu bar above it
// stays inside, as far as they fit.
void CentreTheSkinWindowOnTheWorkArea(QZMainWindow* mainWindow);
// Moves the shown main window, when its skin with the menu bar above it reaches past the work
// area, as little as brings them inside, as far as they fit (the window manager may hand a window
// that left full screen another place than the one it was given).
void KeepTheSkinWindowInsideTheWorkArea(QZMainWindow* mainWindow);

// The screen, its work area or the window manager's frame changed under the skin: the start's
// rule runs again. A skin that no longer shows whole gives way to the largest of its name that
// does, a skin that fills the display goes full screen, and a window comes inside the work area;
// the DJ's skin comes back once it shows whole again. The stored setting stays the DJ's. The
// program's other windows that no longer lie inside the work area go inside it.
void FitTheSkinToTheScreenAgain(QZMainWindow* mainWindow);
// Whether the work area or the frame around the shown window changed since the rule last counted
// them (a panel came or went, the window manager's theme changed, a window manager that tells
// nothing framed the window); each change is answered once.
bool TheDesktopAroundTheSkinChanged(QZMainWindow* mainWindow);
// The DJ chose the skin on screen (in Setup): it is the DJ's skin from then on, whichever it is;
// a skin the screen took away earlier no longer comes back in its place.
void TakeTheSkinOnScreenAsTheDjs();
// A run's end: nothing of this run's screen changes is kept.
void ForgetTheScreensSkinChanges();
// The found skin index when it shows whole on the screen of the main window as loadSkin counts
// it; else the largest found skin of the same name that does (the first in the table among
// equals); index itself when none does or it is no entry of the table.
int SkinThatShowsWholeInPlaceOf(int index);
// Loads found skin index (clamped into the table) when it shows whole on the screen of the main
// window: it fits the display's mode, and fills the display (its own size, in full screen), or
// shows whole in a window beside the desktop's panels (ShowsWholeInAWindow), or no found skin
// does (then it shows in full screen, every control on the screen). A skin that does not is
// refused as one larger than the screen while another skin is on screen; before any is (the
// start), the largest found skin that shows whole is loaded in its place, and the message says
// so.
// Answers the index of the skin on screen afterwards, -1 when none is.
int loadSkin(int index);
// Start-up: decodes, on a worker thread, the picture of the skin a start with the default skin
// loads (FindStartSkinPath for the main display), for the next parseXML of that picture. The
// end waits for a decode that was not taken and drops it. Main thread.
void StartSkinPictureDecodeAhead();
void EndSkinPictureDecodeAhead();
// The handler of reload_skin: loadSkin of the setting "UserInterface".
void reloadSkin(int value, int tag, int deck);
// Reads and applies one skin file. Returns 1 when the skin was applied, 0 when nothing changed
// (unreadable file, wrong root, no picture or one that does not decode).
int parseXML(const char* path, QZMainWindow* mainWindow);
// Places the controls of a run of sibling elements (first and its next siblings).
void parseContainerXML(xmlNode* first, QZCustomGroup* group, QZMainWindow* mainWindow,
                       int targetVersion, std::string& script);
// Installs the default of every template whose flag is 0 and sets the flag.
void checkTemplatesAndLoadDefaultIfNotOk(int& buttonOk, int& sliderOk, int& textareaOk);
// Creates or updates one skin-defined control or group; the group for tag "group", else null.
QZCustomGroup* CreateControlDynamicallyAndAddToParent(const char* tag, const char* name,
                                                      CQZParameterList* params, wxWindow* parent,
                                                      QZMainWindow* mainWindow,
                                                      std::string& script);
// Appends the control's "onmousedown" and "onmouseup" handlers to the skin script as functions
// NAME_onmousedown(clientX,clientY,button,value); a name outside [A-Za-z0-9_] gets none.
void appendControlJSCode(QZCustomControl* control, int tag, const char* name,
                         CQZParameterList* params, std::string& script);

// Entry of the skin-defined group or control of that name; -1 when there is none.
int GetExtraGroupIndex(const char* name);
int GetExtraControlIndex(const char* name);
// The same for the skin script's natives; the second argument is not used.
int GetEngineGroupId(const char* name, int unused);
int GetEngineControlId(const char* name, int unused);

// Press and release callbacks of skin-defined buttons with script handlers.
void FScriptOnMouseDown(int value, int tag, int deck);
void FScriptOnMouseUp(int value, int tag, int deck);

#endif  // QZ_APP_QZSKINS_H
