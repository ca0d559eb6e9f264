// A fresh home and installation in a temporary folder for a bench that starts the
// application in its own process: the English language and the default skin the build drew,
// HOME pointing at an empty home, the application path at the installation. Everything goes
// when the object does. Main thread only.
#pragma once

#include <stdlib.h>
#include <wx/string.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/MainFunctions.h"

namespace kova::bench {

inline wxString& InstalledAppDir() {
  static wxString dir;
  return dir;
}
inline wxString InstalledAppDirSource() {
  return InstalledAppDir();
}

class Installation {
 public:
  // folderTemplate: a mkdtemp template ("/tmp/name-XXXXXX").
  explicit Installation(const char* folderTemplate) {
    namespace fs = std::filesystem;
    std::string folder = folderTemplate;
    if (!mkdtemp(folder.data())) return;
    root_ = folder;
    const std::string app = root_ + "/app";
    fs::create_directories(root_ + "/home");
    fs::create_directories(app + "/languages");
    fs::create_directories(app + "/Resources");
    std::error_code ec;
    fs::copy_file(std::string(KOVA_SOURCE_DIR) + "/resources/languages/english.xml",
                  app + "/languages/language.xml", ec);
    for (const auto& entry : fs::directory_iterator(std::string(KOVA_BINARY_DIR) + "/Resources")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("kova_sornet_", 0) == 0)
        fs::copy_file(entry.path(), app + "/Resources/" + name, ec);
    }
    setenv("HOME", (root_ + "/home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    InstalledAppDir() = wxString::FromUTF8(app.c_str());
    SetApplicationPathSource(InstalledAppDirSource);
    ok_ = true;
  }
  ~Installation() {
    SetApplicationPathSource(nullptr);
    if (!root_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
    }
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  bool ok() const { return ok_; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  bool ok_ = false;
};

}  // namespace kova::bench
