#pragma once
// Steps the started-program tests share around a start: the settings file the program finds
// or left, and the wait for the video window's place. Main thread of the test.
#include <wx/gdicmn.h>

#include <string>
#include <utility>
#include <vector>

#include "AppTestEnvironment.h"

namespace kova::test {

// A settings file as the program's store writes it, put in the environment's data folder
// before the program starts (integer settings by name).
void WriteStoredSettings(const AppTestEnvironment& env,
                         const std::vector<std::pair<std::string, int>>& values);
// An integer setting as the environment's settings file holds it; fallback when it holds none.
int StoredSetting(const AppTestEnvironment& env, const char* key, int fallback = -12345);

// The started program's video window once the display tick has placed it and the toolkit has
// given it that place (bounded waits; the test then fails on what it finds): its screen
// rectangle, empty without a window.
wxRect WaitForVideoWindowPlace();

}  // namespace kova::test
