#include "platform/VstAbi.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/LibraryNeedsCheck.h"

namespace kova::platform::vst {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = text[text.size() - n + i];
    char b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

PluginLibrary::~PluginLibrary() {
  if (handle_) dlclose(handle_);
}

std::string PluginLibrary::LibraryFileOf(const std::string& path) {
  if (!IsFolder(path)) return path;
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!IsFolder(folder + "/Contents")) return std::string();
  std::string name = LastComponent(folder);
  if (EndsWithNoCase(name, ".vst")) name.resize(name.size() - 4);
  return folder + "/Contents/x86_64-linux/" + name + ".so";
}

PluginLibrary* PluginLibrary::Load(const std::string& path, bool* alreadyLoaded) {
  if (alreadyLoaded) *alreadyLoaded = false;
  // A name without a folder would be searched for along the library path.
  if (path.empty() || path[0] != '/') {
    std::printf("plug-in path is not absolute: %s\n", path.c_str());
    return nullptr;
  }
  const std::string file = LibraryFileOf(path);
  if (file.empty()) return nullptr;
  // A file cut short would end the process with a bus error inside the loader, and so would
  // a cut library the plug-in brings beside itself; an already loaded plug-in whose file was
  // cut since is not taken either.
  std::string why;
  if (!LibraryAndWhatItBringsAreWhole(file, LoaderState::OfThisProcess(), &why)) {
    std::printf("plug-in library not loaded: %s (%s)\n", file.c_str(), why.c_str());
    return nullptr;
  }
  // A library this process already holds answers without running its constructors
  // again; the handle still counts as one more reference.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle) {
    if (alreadyLoaded) *alreadyLoaded = true;
    return new PluginLibrary(handle, file);
  }
  handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    std::printf("plug-in library not loaded: %s (%s)\n", file.c_str(), why ? why : "");
    return nullptr;
  }
  return new PluginLibrary(handle, file);
}

void* PluginLibrary::Symbol(const char* name) const {
  return handle_ && name ? dlsym(handle_, name) : nullptr;
}

}  // namespace kova::platform::vst
