// The control set: one skinned control per action (per deck where the action is per deck),
// the main page group and the confirmation dialog, all made before any skin is read.

#include <wx/defs.h>

#include "common/QZActions.h"
#include "app/QZSkins.h"
#include "common/QZCommonUtils.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZDropDownList.h"
#include "gui/QZEditText.h"
#include "gui/QZGuiCore.h"
#include "gui/QZImage.h"
#include "gui/QZPictureFlow.h"
#include "gui/QZSlider.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZSpecialControls.h"
#include "gui/QZStaticText.h"
#include "gui/QZVUMeter.h"

namespace {

// Actions whose controls get no shortcut slots.
constexpr int kActionLearn = 49;
constexpr int kActionAbout = 53;
constexpr int kActionControllerAbout = 184;
// The confirmation dialog's controls.
constexpr int kActionDialogOk = 185;
// The dialog's four numbers must stay consecutive, 185 to 188: the loops in InitializeAppControls
// run from the OK number to the input number and treat everything between as the dialog's.
constexpr int kActionDialogCancel = 186;
constexpr int kActionDialogMessage = 187;
constexpr int kActionDialogInput = 188;
constexpr int kMainGroupPages = 7;

// A negative count leaves that kind of slot as the control's constructor set it, while 0 sets it
// to none. The sound display passes -1 and 1, so only its MIDI count is set here.
template <typename Control>
QZCustomControl* WithShortcutSlots(Control* control, int keyboard, int midi) {
  if (keyboard >= 0) control->SetTotalShortcutsKB(keyboard);
  if (midi >= 0) control->SetTotalShortcutsMIDI(midi);
  return control;
}

void CreateActionControl(QZMainWindow* mainWindow, int action, int deck) {
  const int entry = GetActionControlIndex(action, deck);
  QZCustomControl* control =
      CreateControlType(GetActionType(action), mainWindow, action, deck, mainWindow);
  // The entry is written even when creation gave null, so code that reads the table has to check
  // an entry before using it.
  QZBaseWindow::Controls[entry] = control;
  if (control) return;
  if (deck < 0) {
    printdebugstring("global control NOT created - id %d", action);
  } else {
    printdebugstring("deck control NOT created - id %d (idx %d)", action, entry);
  }
}

// The entry is cleared along with the window, so the table never keeps a pointer to a destroyed
// control. An entry that is already empty is fine.
void DestroyControl(int entry) {
  if (QZCustomControl* control = QZBaseWindow::Controls[entry]) control->Destroy();
  QZBaseWindow::Controls[entry] = nullptr;
}

}  // namespace

// Makes the control as a child of parent, which owns it as toolkit windows do; the caller only
// keeps the pointer. A tag without a case gives null, which CreateActionControl logs. The last
// parameter is not used.
QZCustomControl* CreateControlType(int tag, wxWindow* parent, int actionId, int deck,
                                   QZMainWindow*) {
  switch (tag) {
    case QZ_TAG_BUTTON:
      return WithShortcutSlots(new CQZButton(parent, actionId, deck, -1), 1, 1);
    case QZ_TAG_SLIDER:
      return WithShortcutSlots(new CQZSlider(parent, actionId, deck), 2, 1);
    case QZ_TAG_TEXTAREA:
      return new CQZStaticText(parent, actionId, deck);
    case QZ_TAG_IMAGE:
      return new CQZImage(parent, actionId, deck);
    case QZ_TAG_DROPZONE:
      return new CQZDropZone(parent, actionId, deck);
    case QZ_TAG_DROPDOWNLIST:
      return new CQZDropDownList(parent, actionId, deck);
    case QZ_TAG_BROWSER:
      // The browser shows its lists in the main playlist view, made before it (entry 370).
      return new CQZBrowser(parent, actionId, deck,
                            dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]),
                            nullptr);
    case QZ_TAG_LIST:
      return new CQZPlaylist(parent, actionId, deck);
    case QZ_TAG_EDITAREA:
      return new CQZEditText(parent, actionId, deck);
    case QZ_TAG_VUMETER:
      return new CQZVUMeter(parent, actionId, deck);
    case QZ_TAG_SOUNDDISPLAY:
      return WithShortcutSlots(new CQZSoundDisplay(parent, actionId, deck), -1, 1);
    case QZ_TAG_SG_PLAYLIVE:
      return new CSpecialWQButton(parent, actionId, deck);
    case QZ_TAG_SG_WHEEL:
      return new CSpecialWheel(parent, actionId, deck);
    case QZ_TAG_SG_BEATPOS:
      return new CSpecialBeatPos(parent, actionId, deck);
    case QZ_TAG_SG_FLOW:
      return new CSpecialWQFlow(parent, actionId, deck);
    default:
      return nullptr;
  }
}

void InitializeAppControls(QZMainWindow* mainWindow) {
  if (!mainWindow) return;
  // Actions run upwards from 1, and the order matters: the browser's constructor takes the
  // playlist out of the table, and would get null if the playlist's entry were not filled yet.
  for (int action = 1; action < QZ_ACTION_LAST; ++action) {
    if (GetActionGlobal(action)) {
      CreateActionControl(mainWindow, action, -1);
    } else {
      CreateActionControl(mainWindow, action, 0);
      CreateActionControl(mainWindow, action, 1);
    }
  }
  // This has to follow the creation loop, where a button, for example, was given one slot of each
  // kind. The action number serves directly as the table entry here.
  for (int action : {kActionLearn, kActionAbout, kActionControllerAbout}) {
    if (QZCustomControl* control = QZBaseWindow::Controls[action]) {
      control->SetTotalShortcutsKB(0);
      control->SetTotalShortcutsMIDI(0);
    }
  }
  mainWindow->SetWheelEventRedirectToControls(kQZControlPlaylist, kQZControlBrowser,
                                              kQZControlSecondList);

  auto* mainGroup = new QZCustomGroup(mainWindow, wxPoint(10, 10), wxSize(800, 200), 0);
  QZBaseWindow::Groups[0] = mainGroup;
  // The lists, the channels' effect panels and the sampler strips live on its pages.
  mainGroup->keepsPages = 1;
  // The pages, 0 to 6, must exist before the lists below can be moved onto page 0.
  for (int page = 0; page < kMainGroupPages; ++page) mainGroup->AddPanel();
  mainGroup->SetCurrentPanel(0);
  for (int entry : {kQZControlPlaylist, kQZControlBrowser}) {
    QZCustomControl* control = QZBaseWindow::Controls[entry];
    if (!control) continue;
    if (QZCustomPanel* page = mainGroup->GetPanel(0)) control->Reparent(page);
    // Set only after the move to page 0, and also when the group returned no page.
    control->mayBeReparented = 0;
  }

  // The creation loop treated these four like other actions and made them on the main window. They
  // go first, so that the ones made below as the dialog's children can take over their entries.
  for (int entry = kActionDialogOk; entry <= kActionDialogInput; ++entry) DestroyControl(entry);
  auto* dialog = new QZDialogWindow(mainWindow, "Confirm", 10, 10, 400, 300);
  // Made directly rather than through CreateControlType, so that the button can carry a standard
  // dialog id in place of -1; it therefore skips WithShortcutSlots.
  auto* ok = new CQZButton(dialog, kActionDialogOk, -1, wxID_OK);
  auto* cancel = new CQZButton(dialog, kActionDialogCancel, -1, wxID_CANCEL);
  QZBaseWindow::Controls[kActionDialogOk] = ok;
  QZBaseWindow::Controls[kActionDialogCancel] = cancel;
  QZBaseWindow::Controls[kActionDialogMessage] =
      new CQZStaticText(dialog, kActionDialogMessage, -1);
  QZBaseWindow::Controls[kActionDialogInput] = new CQZEditText(dialog, kActionDialogInput, -1);
  dialog->SetDefaultItem(ok);
  // No null check is needed, as all four entries were filled just above.
  for (int entry = kActionDialogOk; entry <= kActionDialogInput; ++entry) {
    QZBaseWindow::Controls[entry]->mayBeReparented = 0;
  }
}
