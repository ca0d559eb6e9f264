#pragma once
// Pieces the plug-in host tests share: the test VST plug-in's variants and the
// functions it exports for tests, and a found-plug-in table of the test's own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/CEffect.h"

namespace kova::test {

// A built variant of the test plug-in ("gain", "v2300", ...), or the bundle for "TestFx.vst".
inline std::string TestFxPath(const std::string& variant) {
  const std::string dir = std::string(KOVA_BINARY_DIR) + "/tests/testfx/";
  if (variant == "TestFx.vst") return dir + variant;
  return dir + variant + ".so";
}

// Holds a variant's library loaded for the whole test, so that what it logs outlives the
// effects that load and unload it, and calls the functions it exports for tests.
class TestFxLibrary {
 public:
  explicit TestFxLibrary(const std::string& variant) : path_(TestFxPath(variant)) {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    logCount_ = reinterpret_cast<int (*)()>(dlsym(handle_, "TestFxLogCount"));
    logAt_ = reinterpret_cast<int (*)(int)>(dlsym(handle_, "TestFxLogAt"));
    reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "TestFxReset"));
    idAtEntry_ = reinterpret_cast<intptr_t (*)()>(dlsym(handle_, "TestFxIdAtEntry"));
    editorParent_ = reinterpret_cast<intptr_t (*)()>(dlsym(handle_, "TestFxEditorParent"));
    lastMouse_ = reinterpret_cast<void (*)(int*, int*)>(dlsym(handle_, "TestFxLastMouse"));
    processCalls_ = reinterpret_cast<int (*)(int)>(dlsym(handle_, "TestFxProcessCalls"));
    callHost_ = reinterpret_cast<intptr_t (*)(int32_t, int32_t, intptr_t, void*, float)>(
        dlsym(handle_, "TestFxCallHost"));
    askIdleDuringIdle_ = reinterpret_cast<void (*)(int)>(dlsym(handle_, "TestFxAskIdleDuringIdle"));
    reset_();
  }
  ~TestFxLibrary() {
    if (handle_) dlclose(handle_);
  }
  TestFxLibrary(const TestFxLibrary&) = delete;
  TestFxLibrary& operator=(const TestFxLibrary&) = delete;

  bool ok() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  std::vector<int> Log() const {
    std::vector<int> log;
    for (int i = 0; i < logCount_(); ++i) log.push_back(logAt_(i));
    return log;
  }
  void Reset() { reset_(); }
  intptr_t IdAtEntry() const { return idAtEntry_(); }
  intptr_t EditorParent() const { return editorParent_(); }
  void LastMouse(int& x, int& y) const { lastMouse_(&x, &y); }
  int ProcessCalls(bool replacing) const { return processCalls_(replacing ? 1 : 0); }
  intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) const {
    return callHost_(opcode, index, value, ptr, opt);
  }
  // From now on the plug-in's idle asks for more idle and answers 0.
  void AskIdleDuringIdle(bool on) const { askIdleDuringIdle_(on ? 1 : 0); }

 private:
  std::string path_;
  void* handle_ = nullptr;
  int (*logCount_)() = nullptr;
  int (*logAt_)(int) = nullptr;
  void (*reset_)() = nullptr;
  intptr_t (*idAtEntry_)() = nullptr;
  intptr_t (*editorParent_)() = nullptr;
  void (*lastMouse_)(int*, int*) = nullptr;
  int (*processCalls_)(int) = nullptr;
  intptr_t (*callHost_)(int32_t, int32_t, intptr_t, void*, float) = nullptr;
  void (*askIdleDuringIdle_)(int) = nullptr;
};

// The found-plug-in table emptied for the test and emptied again after it.
class ScopedPluginTable {
 public:
  ScopedPluginTable() { ExternalEffects = 0; }
  ~ScopedPluginTable() { ExternalEffects = 0; }
  ScopedPluginTable(const ScopedPluginTable&) = delete;
  ScopedPluginTable& operator=(const ScopedPluginTable&) = delete;

  // Adds a VST entry; answers its index among the VST entries.
  int AddVst(const std::string& path, const std::string& name) {
    EXPECT_EQ(AddPlugin(kEffectTypeVST, 0, -1, wxString::FromUTF8(path), wxString::FromUTF8(name)), 1);
    return GetTotalFoundPlugins(kEffectTypeVST) - 1;
  }
  int AddAu(int componentId, const std::string& name) {
    EXPECT_EQ(AddPlugin(kEffectTypeAU, 0, componentId, "", wxString::FromUTF8(name)), 1);
    return GetTotalFoundPlugins(kEffectTypeAU) - 1;
  }
};

// Interleaved stereo frames: a sine on the left, another of half the level on the right.
inline std::vector<float> TwoTones(int frames, double leftHz = 440.0, double rightHz = 660.0) {
  std::vector<float> v(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    v[2 * i] = static_cast<float>(0.5 * std::sin(2 * M_PI * leftHz * i / 44100.0));
    v[2 * i + 1] = static_cast<float>(0.25 * std::sin(2 * M_PI * rightHz * i / 44100.0));
  }
  return v;
}

inline double ChannelRms(const std::vector<float>& v, int channel, size_t fromFrame = 0) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 2 * fromFrame + channel; i < v.size(); i += 2, ++n) sum += double(v[i]) * v[i];
  return n ? std::sqrt(sum / n) : 0.0;
}

}  // namespace kova::test
