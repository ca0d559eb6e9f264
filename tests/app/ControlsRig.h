#pragma once
// Real skinned controls in the control table under a shown main window, with the
// application's controller services installed and every callback of a control recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "controllers/ControllerHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "gui/QZButton.h"
#include "gui/QZSlider.h"

namespace kova::test {

// Every callback call as "<kind><value>@<deck>" with the control's action name in front:
// L left press, l left release, C slider change, F slider user change.
std::vector<std::string>& Events();

class ControlsRig : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A button (push or switch) of the action for deck (-1 global), in the control table.
  CQZButton* Button(const char* action, int deck, int switchMode = 0);
  // A slider of range min..max at position 0.
  CQZSlider* Slider(const char* action, int deck, int min = 0, int max = 100);
  // A control that records its input, in the table at action and deck.
  RecordingControl* Recorder(int action, int deck);

  // Learn mode on, the learn focus on c, input, learn mode off.
  template <typename F>
  void Learn(QZCustomControl* c, F input) {
    FLearnKeysMidi(1, -1, -1);
    QZCustomControl::SetFocusedControlId(c->GetActionId(), c->GetDeck());
    input();
    FLearnKeysMidi(0, -1, -1);
  }
  static void Midi(int status, int channel, int number, int value) {
    GUISynched_MIDICallback(nullptr, status, channel, number, value, 0);
  }

  std::unique_ptr<ShownSkinnedFrame> frame_;

 private:
  kova::controllers::ControllerHooks* previousHooks_ = nullptr;
};

// The typed character event of a key with modifiers (wxMOD_*); character 0 uses code.
wxKeyEvent CharEvent(int code, int modifiers = 0, wchar_t character = 0);

}  // namespace kova::test
