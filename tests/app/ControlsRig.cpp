/*
 * Builds the surroundings in which tests press and move real controls: a shown window, fresh
 * global tables, and the application's controller services. The helpers create a control as a
 * child of that window and enter it in the global control table under its action and deck, where
 * code that looks controls up finds it. Their callbacks append to one shared list, which is
 * emptied around each test.
 */
#include "ControlsRig.h"

#include <wx/event.h>

#include "controllers/QZControllerNotifications.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZGuiCore.h"

namespace kova::test {

namespace {

// The kind is a template argument because the callback's own arguments do not tell which event
// fired. Record<'C'> with value 42 on deck 0 adds "C42@0".
template <char Kind>
void Record(int value, int, int deck) {
  Events().push_back(std::string(1, Kind) + std::to_string(value) + "@" + std::to_string(deck));
}

}  // namespace

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

void ControlsRig::SetUp() {
  // Without a display this leaves SetUp early and frame_ stays null, which TearDown checks.
  KOVA_REQUIRE_DISPLAY();
  frame_ = std::make_unique<ShownSkinnedFrame>();
  ResetShortcutTables();
  ResetControllerNotifications();
  currentLBMode = 0;
  previousHooks_ = kova::controllers::SetControllerHooks(nullptr);
  InstallControllerServices();
  kova::test::InstallAppServicesAround(frame_->window());
  Events().clear();
}

void ControlsRig::TearDown() {
  if (!frame_) return;
  // Learn mode is global, so it is switched off in case a test ended while it was on.
  FLearnKeysMidi(0, -1, -1);
  SetMidiProcessWindow(nullptr);
  frame_.reset();
  ResetShortcutTables();
  ResetControllerNotifications();
  currentLBMode = 0;
  kova::controllers::SetControllerHooks(previousHooks_);
  Events().clear();
}

CQZButton* ControlsRig::Button(const char* action, int deck, int switchMode) {
  const int a = GetActionIndex(action);
  auto* b = new CQZButton(frame_->window(), a, deck);
  b->SetSwitchMode(switchMode);
  b->OnLeftClick = Record<'L'>;
  b->OnLeftUnClick = Record<'l'>;
  QZBaseWindow::Controls[GetActionControlIndex(a, deck)] = b;
  return b;
}

CQZSlider* ControlsRig::Slider(const char* action, int deck, int min, int max) {
  const int a = GetActionIndex(action);
  auto* s = new CQZSlider(frame_->window(), a, deck);
  s->SetMin(min);
  s->SetMax(max);
  // Set before the callbacks are attached, so the starting position records no event.
  s->SetPos(0, 0);
  s->OnChange = Record<'C'>;
  s->OnChangeFired = Record<'F'>;
  QZBaseWindow::Controls[GetActionControlIndex(a, deck)] = s;
  return s;
}

RecordingControl* ControlsRig::Recorder(int action, int deck) {
  auto* c = new RecordingControl(frame_->window(), action, deck);
  QZBaseWindow::Controls[GetActionControlIndex(action, deck)] = c;
  return c;
}

wxKeyEvent CharEvent(int code, int modifiers, wchar_t character) {
  wxKeyEvent e(wxEVT_CHAR);
  e.m_keyCode = code;
  e.m_uniChar = character != 0 ? character : static_cast<wchar_t>(code);
  e.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
  e.SetAltDown((modifiers & wxMOD_ALT) != 0);
  e.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
  return e;
}

}  // namespace kova::test
