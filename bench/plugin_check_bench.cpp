// What the look at a plug-in and the libraries it brings costs a start: each plug-in of the
// chains the stores name is looked at once as the host loads it (the process's loader state,
// then the check), before the loader maps it. 20 plug-ins: the test plug-ins that bring a
// library of their own (beside, through a library between, named by the loader's tokens, a
// long run path) and the real plug-ins Debian ships (which need the system's libraries, some
// of them found through the loader's cache). The time is that of the whole start's looks. One
// thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/LibraryNeedsCheck.h"

namespace {

std::vector<std::string> PluginsOfAStart() {
  const std::string testfx = std::string(KOVA_BINARY_DIR) + "/tests/testfx/";
  std::vector<std::string> plugins = {testfx + "beside/beside_runpath.so",
                                      testfx + "beside/beside_rpath.so",
                                      testfx + "beside/beside_nopath.so",
                                      testfx + "beside/beside_between.so",
                                      testfx + "beside/beside_long_runpath.so",
                                      testfx + "named/named_origin.so",
                                      testfx + "named/named_lib.so",
                                      testfx + "named/named_platform.so",
                                      testfx + "passthrough.so",
                                      testfx + "gain.so"};
  std::vector<std::string> shipped;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/vst", error)) {
    if (entry.path().extension() == ".so") shipped.push_back(entry.path().string());
  }
  std::sort(shipped.begin(), shipped.end());
  for (const std::string& plugin : shipped) {
    if (plugins.size() == 20) break;
    plugins.push_back(plugin);
  }
  return plugins;
}

void BM_CheckOfTheChainsOfAStart(benchmark::State& state) {
  const std::vector<std::string> plugins = PluginsOfAStart();
  for (const std::string& plugin : plugins) {
    std::string why;
    if (!kova::platform::LibraryAndWhatItBringsAreWhole(
            plugin, kova::platform::LoaderState::OfThisProcess(), &why)) {
      state.SkipWithError((plugin + ": " + why).c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (const std::string& plugin : plugins) {
      std::string why;
      benchmark::DoNotOptimize(kova::platform::LibraryAndWhatItBringsAreWhole(
          plugin, kova::platform::LoaderState::OfThisProcess(), &why));
    }
  }
  state.counters["plugins"] = static_cast<double>(plugins.size());
}
BENCHMARK(BM_CheckOfTheChainsOfAStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
