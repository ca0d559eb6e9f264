#pragma once
// The fixture of a started-program test: a fresh user and installation, a script that answers
// every dialog, a 1440 x 900 display, and a program started by the test closed at its end.
// Main thread of the test.
#include <gtest/gtest.h>

#include "AppTestEnvironment.h"
#include "app/MainFunctions.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/WxToolkit.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace kova::test {

class StartedProgramFixture : public testing::Test {
 protected:
  void SetUp() override { KOVA_REQUIRE_DISPLAY(); }
  void TearDown() override {
    if (MainFrame) CloseStartedApplication(hooks_);
  }

  AppTestEnvironment env_;
  kova::test::ScriptedUiHooks hooks_;
  kova::platform::FakeDisplays display_{kova::platform::DisplayMode{1440, 900, 24, 60}};
};

}  // namespace kova::test
