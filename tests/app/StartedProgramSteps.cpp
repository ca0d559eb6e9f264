#include "StartedProgramSteps.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/SkinnedWindows.h"
#include "gui/QZPreferences.h"
#include "gui/QZVideoPreviewFrame.h"

namespace kova::test {

void WriteStoredSettings(const AppTestEnvironment& env,
                         const std::vector<std::pair<std::string, int>>& values) {
  const std::string path = env.dataFile("Settings/preferences.xml");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  QZPreferences writer(path.c_str(), nullptr);
  for (const auto& [key, value] : values) writer.setValue(key.c_str(), value, 0, 0);
  EXPECT_EQ(writer.saveAll(nullptr), 1) << path;
}

int StoredSetting(const AppTestEnvironment& env, const char* key, int fallback) {
  QZPreferences reader(env.dataFile("Settings/preferences.xml").c_str(), nullptr);
  reader.loadAll(nullptr);
  int value = 0;
  return reader.getValue(key, value) ? value : fallback;
}

wxRect WaitForVideoWindowPlace() {
  if (!MainFrame1) return wxRect();
  PumpUntil([] { return cfg_video_screen_set.load() == -1; }, 30000);
  int x = 0, y = 0, w = 0, h = 0, full = 0;
  GetVideoWindowPos(x, y, w, h, full);
  PumpUntil([&] { return MainFrame1 && MainFrame1->GetRect() == wxRect(x, y, w, h); }, 30000);
  return MainFrame1 ? MainFrame1->GetRect() : wxRect();
}

}  // namespace kova::test
