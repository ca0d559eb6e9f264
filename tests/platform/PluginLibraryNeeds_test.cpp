// A plug-in that brings a library of its own is looked at together with that library before
// the loader maps either: the library is found where the loader would find it (beside the
// plug-in through its DT_RUNPATH or DT_RPATH of $ORIGIN, or along LD_LIBRARY_PATH), and a
// cut copy of it is refused with a debug line naming the plug-in and the library, instead of
// ending the program with a bus error inside the loader. A whole one loads and does its part;
// a library the process holds already is not looked at; a hostile dynamic section is refused
// without a crash.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/BesidePlugins.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/CutPlugins.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/TempDir.h"
#include "platform/LibraryNeedsCheck.h"
#include "platform/VstAbi.h"

namespace {

namespace fs = std::filesystem;
using kova::platform::LibraryAndWhatItBringsAreWhole;
using kova::platform::LibraryNeeds;
using kova::platform::LoaderState;
using kova::platform::ReadLibraryNeeds;
using kova::platform::SearchFolders;
using kova::platform::vst::AEffect;
using kova::platform::vst::PluginLibrary;
using kova::test::BesideCopy;
using kova::test::CopyBesidePlugin;
using kova::test::CopyBesidePluginCutAt;
using kova::test::FindsItsLibrary;
using kova::test::kBesideLibraryName;
using kova::test::LoadAsTheHostDoes;
using kova::test::Loaded;
using kova::test::StdoutOf;

bool BesideLibraryHeld() {
  void* held = dlopen(kBesideLibraryName, RTLD_NOW | RTLD_NOLOAD);
  if (held) dlclose(held);
  return held != nullptr;
}

class PluginLibraryNeeds : public testing::Test {
 protected:
  void SetUp() override {
    // A copy this process held would be taken by its name and never looked at again.
    ASSERT_FALSE(BesideLibraryHeld()) << "an earlier test left the library loaded";
  }
  void TearDown() override { EXPECT_FALSE(BesideLibraryHeld()) << "the library stays loaded"; }
  kova::test::TempDir tmp_;
};

TEST_F(PluginLibraryNeeds, ThePluginsSayWhereTheyFindTheirLibrary) {
  struct Case {
    FindsItsLibrary how;
    bool rpath;
    bool runpath;
  };
  for (const Case& c :
       {Case{FindsItsLibrary::kRunpath, false, true}, Case{FindsItsLibrary::kRpath, true, false},
        Case{FindsItsLibrary::kLibraryPath, false, false}}) {
    SCOPED_TRACE(kova::test::NameOf(c.how));
    LibraryNeeds needs;
    std::string why = "not cleared";
    ASSERT_TRUE(ReadLibraryNeeds(kova::test::BuiltBesidePlugin(c.how), &needs, &why)) << why;
    EXPECT_EQ(why, "");
    EXPECT_NE(std::find(needs.needed.begin(), needs.needed.end(), kBesideLibraryName),
              needs.needed.end());
    EXPECT_EQ(needs.hasRpath, c.rpath);
    EXPECT_EQ(needs.hasRunpath, c.runpath);
    EXPECT_EQ(c.rpath ? needs.rpath : needs.runpath, c.rpath || c.runpath ? "$ORIGIN" : "");
  }
  LibraryNeeds library;
  ASSERT_TRUE(ReadLibraryNeeds(kova::test::BuiltBesideLibrary(), &library, nullptr));
  EXPECT_EQ(library.soname, kBesideLibraryName);
}

TEST_F(PluginLibraryNeeds, SearchListsSplitAndExpandAsTheLoaderDoes) {
  struct Case {
    const char* list;
    bool libraryPath;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"$ORIGIN", false, {"/p/x"}},
      {"${ORIGIN}/../lib:/opt/a", false, {"/p/x/../lib", "/opt/a"}},
      {"$ORIGIN/lib$ORIGIN", false, {"/p/x/lib/p/x"}},
      {"/a::/b:", false, {"/a", ".", "/b", "."}},
      {"/a;/b", false, {"/a;/b"}},
      {"/a;/b:/c", true, {"/a", "/b", "/c"}},
      {"", true, {"."}},
      {"$ORIGINAL/x:${ORIGIN", false, {"$ORIGINAL/x", "${ORIGIN"}},
      {"/x/$LIB", false, {"/x/lib/x86_64-linux-gnu", "/x/lib64", "/x/lib"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(SearchFolders(c.list, "/p/x", c.libraryPath), c.folders);
  }
  const std::vector<std::string> platform = SearchFolders("/y/$PLATFORM", "/p/x", false);
  ASSERT_FALSE(platform.empty());
  EXPECT_NE(std::find(platform.begin(), platform.end(), "/y/x86_64"), platform.end());
}

// Each of the two run paths: a whole library beside the plug-in loads, and the plug-in's sound
// comes out at its gain only because the library's part ran.
TEST_F(PluginLibraryNeeds, AWholeLibraryBesideThePluginLoadsAndDoesItsPart) {
  for (FindsItsLibrary how : {FindsItsLibrary::kRunpath, FindsItsLibrary::kRpath}) {
    SCOPED_TRACE(kova::test::NameOf(how));
    const BesideCopy copy = CopyBesidePlugin(
        how, tmp_.file(std::string("whole-") + kova::test::NameOf(how) + "/Fx.so"));
    ASSERT_FALSE(copy.plugin.empty());
    std::string why = "not cleared";
    EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(copy.plugin, LoaderState(), &why)) << why;
    EXPECT_EQ(why, "");
    EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(copy.plugin, LoaderState::OfThisProcess(), &why))
        << why;
    {
      std::string said;
      std::unique_ptr<PluginLibrary> library;
      said = StdoutOf([&] { library.reset(PluginLibrary::Load(copy.plugin, nullptr)); });
      ASSERT_NE(library, nullptr) << said;
      using Entry = AEffect* (*)(kova::platform::vst::HostCallback);
      auto entry = reinterpret_cast<Entry>(library->Symbol("VSTPluginMain"));
      ASSERT_NE(entry, nullptr);
      AEffect* effect =
          entry([](AEffect*, int32_t, int32_t, intptr_t, void*, float) -> intptr_t { return 0; });
      ASSERT_NE(effect, nullptr);
      effect->setParameter(effect, 0, 0.75f);
      float in[2][4] = {{0.5f, -0.25f, 0.125f, 0.0f}, {0.1f, 0.2f, -0.3f, 0.4f}};
      float out[2][4] = {};
      float* ins[2] = {in[0], in[1]};
      float* outs[2] = {out[0], out[1]};
      effect->processReplacing(effect, ins, outs, 4);
      for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[c][i], in[c][i] * 1.5f);
      }
      effect->dispatcher(effect, kova::platform::vst::effClose, 0, 0, nullptr, 0.0f);
      EXPECT_TRUE(BesideLibraryHeld());
    }
  }
}

// The library beside the plug-in, cut at each place, for both run paths: refused before it
// is mapped, the plug-in and the library named with the reason.
class EveryCut : public PluginLibraryNeeds, public testing::WithParamInterface<FindsItsLibrary> {};

TEST_P(EveryCut, OfTheLibraryBesideIsRefusedBeforeTheLoaderMapsIt) {
  const std::vector<kova::test::PluginCut> cuts = kova::test::LibraryCuts();
  ASSERT_GE(cuts.size(), 8u);
  for (const kova::test::PluginCut& cut : cuts) {
    SCOPED_TRACE(cut.name + " (" + std::to_string(cut.bytes) + " bytes)");
    const std::string folder = tmp_.file(std::to_string(cut.bytes));
    const BesideCopy copy =
        CopyBesidePlugin(GetParam(), folder + "/Fx.so", "", static_cast<int64_t>(cut.bytes));
    ASSERT_FALSE(copy.plugin.empty());
    std::string why;
    EXPECT_FALSE(LibraryAndWhatItBringsAreWhole(copy.plugin, LoaderState(), &why));
    const std::string prefix = "its library " + copy.library + ": ";
    ASSERT_EQ(why.rfind(prefix, 0), 0u) << why;
    EXPECT_GT(why.size(), prefix.size());
    const Loaded load = LoadAsTheHostDoes(copy.plugin);
    EXPECT_FALSE(load.loaded);
    EXPECT_NE(load.said.find("plug-in library not loaded: " + copy.plugin + " (" + why + ")"),
              std::string::npos)
        << load.said;
  }
}

INSTANTIATE_TEST_SUITE_P(RunPaths, EveryCut,
                         testing::Values(FindsItsLibrary::kRunpath, FindsItsLibrary::kRpath),
                         [](const testing::TestParamInfo<FindsItsLibrary>& info) {
                           return std::string(kova::test::NameOf(info.param));
                         });

// Where else the loader looks: the folders of LD_LIBRARY_PATH (for a plug-in with no run
// path, and before a DT_RUNPATH), and the processor-level subfolders of each folder.
TEST_F(PluginLibraryNeeds, ALibraryFoundAlongTheLibraryPathOrInACapabilityFolderIsLookedAtToo) {
  const kova::test::PluginCut cut = kova::test::LibraryCut("90 %");
  ASSERT_GT(cut.bytes, 0u);
  const std::string cutFolder = tmp_.file("cut");
  const std::string wholeFolder = tmp_.file("whole");
  const BesideCopy plain =
      CopyBesidePlugin(FindsItsLibrary::kLibraryPath, tmp_.file("plugins/Fx.so"), cutFolder,
                       static_cast<int64_t>(cut.bytes));
  ASSERT_FALSE(plain.plugin.empty());
  ASSERT_FALSE(
      CopyBesidePlugin(FindsItsLibrary::kLibraryPath, tmp_.file("spare/Fx.so"), wholeFolder)
          .plugin.empty());

  LoaderState alongThePath;
  alongThePath.libraryPath = {tmp_.file("nothing-here"), cutFolder, wholeFolder};
  std::string why;
  EXPECT_FALSE(LibraryAndWhatItBringsAreWhole(plain.plugin, alongThePath, &why));
  EXPECT_EQ(why.rfind("its library " + plain.library + ": ", 0), 0u) << why;
  // The whole copy first: the search ends there.
  alongThePath.libraryPath = {wholeFolder, cutFolder};
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(plain.plugin, alongThePath, &why)) << why;
  // Found nowhere but where the system keeps its own: the loader says so itself.
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(plain.plugin, LoaderState(), &why)) << why;

  // A copy of another class is passed over by the loader, and by the search here.
  const std::string otherClass = tmp_.file("other-class");
  std::string bytes = kova::test::ReadFileBytes(kova::test::BuiltBesideLibrary());
  bytes[EI_CLASS] = ELFCLASS32;
  tmp_.write("other-class/" + std::string(kBesideLibraryName), bytes);
  alongThePath.libraryPath = {otherClass, cutFolder};
  EXPECT_FALSE(LibraryAndWhatItBringsAreWhole(plain.plugin, alongThePath, &why));
  EXPECT_EQ(why.rfind("its library " + plain.library + ": ", 0), 0u) << why;
  alongThePath.libraryPath = {otherClass, wholeFolder};
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(plain.plugin, alongThePath, &why)) << why;

  // The process's own LD_LIBRARY_PATH, as the loader split it.
  {
    kova::test::ScopedEnv path("LD_LIBRARY_PATH", (cutFolder + ":" + wholeFolder).c_str());
    EXPECT_EQ(LoaderState::OfThisProcess().libraryPath,
              (std::vector<std::string>{cutFolder, wholeFolder}));
    EXPECT_FALSE(LibraryAndWhatItBringsAreWhole(plain.plugin, LoaderState::OfThisProcess(), &why));
  }

  // Beside a plug-in with a run path: a whole library beside it, a cut one in a subfolder the
  // loader looks in first on a processor of that level.
  const BesideCopy beside = CopyBesidePlugin(FindsItsLibrary::kRunpath, tmp_.file("hw/Fx.so"));
  ASSERT_FALSE(beside.plugin.empty());
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(beside.plugin, LoaderState(), &why)) << why;
  const std::string level = tmp_.file("hw/glibc-hwcaps/x86-64-v2/") + kBesideLibraryName;
  ASSERT_TRUE(kova::test::WriteCutCopy(kova::test::BuiltBesideLibrary(), cut.bytes, level));
  EXPECT_FALSE(LibraryAndWhatItBringsAreWhole(beside.plugin, LoaderState(), &why));
  EXPECT_EQ(why.rfind("its library " + level + ": ", 0), 0u) << why;
}

TEST_F(PluginLibraryNeeds, ALibraryTheProcessHoldsNeedsNoSecondLook) {
  const BesideCopy copy =
      CopyBesidePluginCutAt("90 %", FindsItsLibrary::kRunpath, tmp_.file("Fx.so"));
  ASSERT_FALSE(copy.plugin.empty());
  LoaderState holding;
  holding.heldNames = {kBesideLibraryName};
  std::string why;
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(copy.plugin, holding, &why)) << why;

  const LoaderState process = LoaderState::OfThisProcess();
  EXPECT_EQ(process.heldNames.count("libc.so.6"), 1u);
  EXPECT_EQ(process.heldNames.count(kBesideLibraryName), 0u);
  EXPECT_GE(process.heldFiles.size(), 3u);
}

// The plug-in's own dynamic section damaged in one place: refused, with why, and no read
// outside the file.
struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;
};

Elf64_Phdr* DynamicSegment(std::string& bytes) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof(header));
  for (int i = 0; i < header.e_phnum; ++i) {
    auto* program = reinterpret_cast<Elf64_Phdr*>(&bytes[header.e_phoff + i * sizeof(Elf64_Phdr)]);
    if (program->p_type == PT_DYNAMIC) return program;
  }
  return nullptr;
}

Elf64_Dyn* DynamicEntry(std::string& bytes, Elf64_Sxword tag) {
  Elf64_Phdr* dynamic = DynamicSegment(bytes);
  for (uint64_t i = 0; dynamic && i < dynamic->p_filesz / sizeof(Elf64_Dyn); ++i) {
    auto* entry = reinterpret_cast<Elf64_Dyn*>(&bytes[dynamic->p_offset + i * sizeof(Elf64_Dyn)]);
    if (entry->d_tag == tag) return entry;
    if (entry->d_tag == DT_NULL) break;
  }
  return nullptr;
}

TEST_F(PluginLibraryNeeds, AHostileDynamicSectionIsRefusedWithoutACrash) {
  const Damage damages[] = {
      {"the dynamic section past the end",
       [](std::string& b) { DynamicSegment(b)->p_offset = b.size() - 8; }},
      {"the dynamic section's size wraps round",
       [](std::string& b) { DynamicSegment(b)->p_filesz = ~uint64_t{0} - 4; }},
      {"the string table at an address no segment holds",
       [](std::string& b) { DynamicEntry(b, DT_STRTAB)->d_un.d_ptr = ~uint64_t{0} - 16; }},
      {"the string table longer than the file",
       [](std::string& b) { DynamicEntry(b, DT_STRSZ)->d_un.d_val = b.size() * 4; }},
      {"a needed name past the string table",
       [](std::string& b) { DynamicEntry(b, DT_NEEDED)->d_un.d_val = ~uint64_t{0} - 2; }},
      {"the string table ends inside a needed name",
       [](std::string& b) {
         const uint64_t at = DynamicEntry(b, DT_NEEDED)->d_un.d_val;
         DynamicEntry(b, DT_STRSZ)->d_un.d_val = at + 3;
       }},
      {"no string table", [](std::string& b) { DynamicEntry(b, DT_STRTAB)->d_tag = DT_DEBUG; }},
  };
  const std::string whole =
      kova::test::ReadFileBytes(kova::test::BuiltBesidePlugin(FindsItsLibrary::kRunpath));
  ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::string bytes = whole;
    ASSERT_NE(DynamicEntry(bytes, DT_NEEDED), nullptr);
    ASSERT_NE(DynamicEntry(bytes, DT_STRSZ), nullptr);
    damage.apply(bytes);
    const std::string file = tmp_.write("Damaged.so", bytes);
    LibraryNeeds needs;
    std::string why;
    EXPECT_FALSE(ReadLibraryNeeds(file, &needs, &why));
    EXPECT_FALSE(why.empty());
    std::string refused;
    EXPECT_FALSE(LibraryAndWhatItBringsAreWhole(file, LoaderState(), &refused));
    EXPECT_EQ(refused, why);
  }
}

}  // namespace
