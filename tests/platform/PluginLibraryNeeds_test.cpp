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
#include <gnu/libc-version.h>
#include <limits.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/BesidePlugins.h"
#include "fixtures/BoundedChildSteps.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/CutPlugins.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/TempDir.h"
#include "fixtures/WrittenElf.h"
#include "fixtures/WrittenLoaderCache.h"
#include "platform/LibraryNeedsCheck.h"
#include "platform/LoaderCache.h"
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
using kova::test::BoundedOutcome;
using kova::test::CopyBesidePlugin;
using kova::test::CopyBesidePluginCutAt;
using kova::test::FindsItsLibrary;
using kova::test::kBesideLibraryName;
using kova::test::LoadAsTheHostDoes;
using kova::test::Loaded;
using kova::test::StdoutOf;
using kova::test::WrittenElf;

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

bool Held(const std::string& file) {
  void* held = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (held) dlclose(held);
  return held != nullptr;
}

// The plug-in at path loads as the host loads it, the loader taking its library from the file
// at library, and its sound comes out at its gain only because that library's part ran.
// whileLoaded, when given, runs while it is loaded. Unloaded again after.
void ExpectItLoadsAndDoesItsPart(const std::string& path, const std::string& libraryFile,
                                 const std::function<void()>& whileLoaded = nullptr) {
  std::string said;
  std::unique_ptr<PluginLibrary> library;
  said = StdoutOf([&] { library.reset(PluginLibrary::Load(path, nullptr)); });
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
  EXPECT_TRUE(Held(libraryFile)) << libraryFile;
  if (whileLoaded) whileLoaded();
  effect->dispatcher(effect, kova::platform::vst::effClose, 0, 0, nullptr, 0.0f);
}

// The plug-in at path, whose library at library is cut, is refused before the loader maps
// either, the library named; the host does not load it. Fatal when the check passes it: the
// loader would end the test program with a bus error.
void ExpectRefusedForItsLibrary(const std::string& path, const std::string& library,
                                const LoaderState& state = LoaderState()) {
  std::string why;
  ASSERT_FALSE(LibraryAndWhatItBringsAreWhole(path, state, &why)) << "passed: " << library;
  const std::string prefix = "its library " + library + ": ";
  ASSERT_EQ(why.rfind(prefix, 0), 0u) << why;
  EXPECT_GT(why.size(), prefix.size());
  const Loaded load = LoadAsTheHostDoes(path);
  EXPECT_FALSE(load.loaded);
  EXPECT_NE(load.said.find("plug-in library not loaded: " + path + " (" + why + ")"),
            std::string::npos)
      << load.said;
}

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
      // The working folder named twice is searched once.
      {"/a::/b:", false, {"/a", ".", "/b"}},
      {"/a;/b", false, {"/a;/b"}},
      {"/a;/b:/c", true, {"/a", "/b", "/c"}},
      {"", true, {"."}},
      {"$ORIGINAL/x:${ORIGIN", false, {"$ORIGINAL/x", "${ORIGIN"}},
      {"/x/$LIB", false, {"/x/lib/x86_64-linux-gnu", "/x/lib64", "/x/lib"}},
      // The loader gives a token one value wherever it stands.
      {"/x/$LIB/${LIB}$LIB",
       false,
       {"/x/lib/x86_64-linux-gnu/lib/x86_64-linux-gnulib/x86_64-linux-gnu", "/x/lib64/lib64lib64",
        "/x/lib/liblib"}},
      // A folder named again is searched once.
      {"/a:$ORIGIN:/a:/p/x/:/p/x", false, {"/a", "/p/x", "/p/x/"}},
      {"$LIB:lib64:/b;/b", true, {"lib/x86_64-linux-gnu", "lib64", "lib", "/b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(SearchFolders(c.list, "/p/x", c.libraryPath), c.folders);
  }
  const std::vector<std::string> platform = SearchFolders("/y/$PLATFORM", "/p/x", false);
  ASSERT_FALSE(platform.empty());
  EXPECT_NE(std::find(platform.begin(), platform.end(), "/y/x86_64"), platform.end());
  EXPECT_EQ(SearchFolders("/y/$PLATFORM/${PLATFORM}", "/p/x", false).size(), platform.size());
  EXPECT_EQ(SearchFolders("/y/$PLATFORM/$LIB/$PLATFORM/$LIB", "/p/x", false).size(),
            3 * platform.size());
  EXPECT_NE(std::find(platform.begin(), platform.end(), "/y/x86_64"), platform.end());

  // The loader opens no path longer than PATH_MAX: a spelling longer is no folder it looks in.
  const std::string longOrigin = "/" + std::string(PATH_MAX / 2, 'o');
  EXPECT_EQ(SearchFolders("$ORIGIN:$ORIGIN/$ORIGIN:/z", longOrigin, false),
            (std::vector<std::string>{longOrigin, "/z"}));
  EXPECT_EQ(SearchFolders("/" + std::string(PATH_MAX, 'n') + ":/z", "/p", false),
            (std::vector<std::string>{"/z"}));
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
    ExpectItLoadsAndDoesItsPart(copy.plugin, copy.library);
    EXPECT_FALSE(Held(copy.library));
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
      {"the dynamic section at an address no segment holds",
       [](std::string& b) { DynamicSegment(b)->p_vaddr = uint64_t{1} << 46; }},
      {"the dynamic section at the top of the address space",
       [](std::string& b) { DynamicSegment(b)->p_vaddr = ~uint64_t{0} - 8; }},
      {"an empty dynamic section", [](std::string& b) { DynamicSegment(b)->p_filesz = 0; }},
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

// The .dynamic section's header.
Elf64_Shdr* DynamicSectionHeader(std::string& bytes) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof(header));
  for (int i = 0; i < header.e_shnum; ++i) {
    auto* section = reinterpret_cast<Elf64_Shdr*>(&bytes[header.e_shoff + i * sizeof(Elf64_Shdr)]);
    if (section->sh_type == SHT_DYNAMIC) return section;
  }
  return nullptr;
}

// The loader reads the dynamic section at its address in the mapped library (the segment's
// p_vaddr, through the loadable segments), never at the file offset the segment or the section
// header gives. A plug-in whose offsets point at zeroes (which read as "needs nothing") and
// whose library beside it is cut is refused all the same; with its library whole it loads.
TEST_F(PluginLibraryNeeds, TheDynamicSectionIsReadWhereTheLoaderReadsIt) {
  const std::string whole =
      kova::test::ReadFileBytes(kova::test::BuiltBesidePlugin(FindsItsLibrary::kRunpath));
  ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
  const Damage elsewhere[] = {
      {"the segment's file offset",
       [](std::string& b) { DynamicSegment(b)->p_offset = b.size() - 64; }},
      {"the section header's offset",
       [](std::string& b) { DynamicSectionHeader(b)->sh_offset = b.size() - 64; }},
      {"both",
       [](std::string& b) {
         DynamicSegment(b)->p_offset = b.size() - 64;
         DynamicSectionHeader(b)->sh_offset = b.size() - 64;
       }},
      // The loader reads up to DT_NULL, whatever the size says.
      {"the segment's size wrapping round",
       [](std::string& b) { DynamicSegment(b)->p_filesz = ~uint64_t{0} - 4; }},
  };
  const kova::test::PluginCut cut = kova::test::LibraryCut("90 %");
  ASSERT_GT(cut.bytes, 0u);
  int folder = 0;
  for (const Damage& damage : elsewhere) {
    SCOPED_TRACE(damage.name);
    std::string bytes = whole + std::string(64, '\0');
    ASSERT_NE(DynamicSegment(bytes), nullptr);
    ASSERT_NE(DynamicSectionHeader(bytes), nullptr);
    damage.apply(bytes);
    for (const bool libraryWhole : {true, false}) {
      const std::string place = tmp_.file(std::to_string(folder++));
      const BesideCopy copy = CopyBesidePlugin(FindsItsLibrary::kRunpath, place + "/Fx.so", "",
                                               libraryWhole ? -1 : static_cast<int64_t>(cut.bytes));
      ASSERT_FALSE(copy.plugin.empty());
      tmp_.write(std::to_string(folder - 1) + "/Fx.so", bytes);
      LibraryNeeds needs;
      std::string why;
      ASSERT_TRUE(ReadLibraryNeeds(copy.plugin, &needs, &why)) << why;
      EXPECT_NE(std::find(needs.needed.begin(), needs.needed.end(), kBesideLibraryName),
                needs.needed.end());
      EXPECT_EQ(needs.runpath, "$ORIGIN");
      if (libraryWhole) {
        EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(copy.plugin, LoaderState(), &why)) << why;
        ExpectItLoadsAndDoesItsPart(copy.plugin, copy.library);
      } else {
        ExpectRefusedForItsLibrary(copy.plugin, copy.library);
      }
    }
  }
}

// A needed name that is a path is expanded as the loader expands it: $ORIGIN (the folder of the
// library that needs it), $LIB and $PLATFORM, plain or in braces. The library is looked at
// where the loader itself says it looks (asked of this machine's loader).
TEST_F(PluginLibraryNeeds, ANeededPathHoldingTheLoadersTokensIsLookedAtWhereTheLoaderLooks) {
  struct Case {
    FindsItsLibrary how;
    const char* needed;
  };
  for (const Case& c :
       {Case{FindsItsLibrary::kNamedWithOrigin, "$ORIGIN/libkova_testfx_origin.so"},
        Case{FindsItsLibrary::kNamedWithLib, "${ORIGIN}/$LIB/libkova_testfx_lib.so"},
        Case{FindsItsLibrary::kNamedWithPlatform,
             "$ORIGIN/${PLATFORM}/libkova_testfx_platform.so"}}) {
    SCOPED_TRACE(c.needed);
    LibraryNeeds needs;
    ASSERT_TRUE(ReadLibraryNeeds(kova::test::BuiltBesidePlugin(c.how), &needs, nullptr));
    EXPECT_NE(std::find(needs.needed.begin(), needs.needed.end(), c.needed), needs.needed.end());

    const std::string wholeFolder = tmp_.file(std::string("whole-") + kova::test::NameOf(c.how));
    const BesideCopy whole = CopyBesidePlugin(c.how, wholeFolder + "/Fx.so");
    ASSERT_FALSE(whole.plugin.empty()) << "the loader named no place for the library";
    EXPECT_EQ(whole.library.rfind(wholeFolder + "/", 0), 0u) << whole.library;
    EXPECT_EQ(whole.library.find('$'), std::string::npos) << whole.library;
    std::string why;
    EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(whole.plugin, LoaderState(), &why)) << why;
    // Cut copies of the plug-in's folder elsewhere, looked at while the whole one is loaded:
    // the loader holds a library that answers to the needed name as written (its soname), but
    // it matches the expanded path, another file, and maps that.
    ExpectItLoadsAndDoesItsPart(whole.plugin, whole.library, [&] {
      for (const char* cutName : {"64 bytes", "in the middle of loadable segment 0", "90 %"}) {
        SCOPED_TRACE(cutName);
        const std::string cutFolder =
            tmp_.file(std::string("cut-") + kova::test::NameOf(c.how) + "-" + cutName);
        const BesideCopy cut =
            kova::test::CopyBesidePluginCutAt(cutName, c.how, cutFolder + "/Fx.so");
        ASSERT_FALSE(cut.plugin.empty());
        ExpectRefusedForItsLibrary(cut.plugin, cut.library, LoaderState::OfThisProcess());
      }
    });
  }
}

// The loader looks along LD_LIBRARY_PATH before a plug-in's DT_RUNPATH, and takes the first
// copy it finds: a cut copy there is the one it maps, a whole one there spares the cut one
// beside the plug-in.
TEST_F(PluginLibraryNeeds, TheLibraryPathIsSearchedBeforeTheRunpath) {
  const kova::test::PluginCut cut = kova::test::LibraryCut("90 %");
  ASSERT_GT(cut.bytes, 0u);
  const std::string alongThePath = tmp_.file("libs");
  const BesideCopy wholeBeside = CopyBesidePlugin(FindsItsLibrary::kRunpath, tmp_.file("a/Fx.so"));
  ASSERT_FALSE(wholeBeside.plugin.empty());
  const std::string cutAlong = alongThePath + "/" + kBesideLibraryName;
  ASSERT_TRUE(kova::test::WriteCutCopy(kova::test::BuiltBesideLibrary(), cut.bytes, cutAlong));
  // The loader of this process took its LD_LIBRARY_PATH as the process started: the program
  // started with one is in the started-program tests.
  LoaderState state;
  state.libraryPath = {alongThePath};
  std::string why;
  EXPECT_FALSE(LibraryAndWhatItBringsAreWhole(wholeBeside.plugin, state, &why));
  EXPECT_EQ(why.rfind("its library " + cutAlong + ": ", 0), 0u) << why;
  {
    kova::test::ScopedEnv path("LD_LIBRARY_PATH", alongThePath.c_str());
    EXPECT_FALSE(
        LibraryAndWhatItBringsAreWhole(wholeBeside.plugin, LoaderState::OfThisProcess(), &why));
    EXPECT_EQ(why.rfind("its library " + cutAlong + ": ", 0), 0u) << why;
  }

  const BesideCopy cutBeside = CopyBesidePlugin(FindsItsLibrary::kRunpath, tmp_.file("b/Fx.so"), "",
                                                static_cast<int64_t>(cut.bytes));
  ASSERT_FALSE(cutBeside.plugin.empty());
  const std::string wholeAlong = tmp_.file("whole-libs");
  ASSERT_FALSE(CopyBesidePlugin(FindsItsLibrary::kLibraryPath, tmp_.file("spare/Fx.so"), wholeAlong)
                   .plugin.empty());
  state.libraryPath = {wholeAlong};
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(cutBeside.plugin, state, &why)) << why;
  ExpectRefusedForItsLibrary(cutBeside.plugin, cutBeside.library);
}

// A library the plug-in brings brings one of its own, found beside itself through its own
// DT_RUNPATH of $ORIGIN: that one is looked at too, two levels down.
TEST_F(PluginLibraryNeeds, ALibraryTwoLevelsDownIsLookedAtToo) {
  const FindsItsLibrary how = FindsItsLibrary::kThroughALibraryBetween;
  LibraryNeeds needs;
  ASSERT_TRUE(ReadLibraryNeeds(kova::test::BuiltBesidePlugin(how), &needs, nullptr));
  EXPECT_EQ(std::find(needs.needed.begin(), needs.needed.end(), kBesideLibraryName),
            needs.needed.end())
      << "the plug-in itself needs only the library between";
  const BesideCopy whole = CopyBesidePlugin(how, tmp_.file("whole/Fx.so"));
  ASSERT_FALSE(whole.plugin.empty());
  std::string why;
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(whole.plugin, LoaderState(), &why)) << why;
  ExpectItLoadsAndDoesItsPart(whole.plugin, whole.library);
  for (const char* cutName : {"64 bytes", "in the middle of loadable segment 1", "90 %"}) {
    SCOPED_TRACE(cutName);
    const BesideCopy cut = kova::test::CopyBesidePluginCutAt(
        cutName, how, tmp_.file(std::string("cut-") + cutName + "/Fx.so"));
    ASSERT_FALSE(cut.plugin.empty());
    ExpectRefusedForItsLibrary(cut.plugin, cut.library);
  }
}

// A whole plug-in whose DT_RUNPATH is 4.6 kB long is read to its end, as the loader reads it:
// it loads with its library beside it, and is refused with that library cut.
TEST_F(PluginLibraryNeeds, ALongRunpathIsReadToItsEnd) {
  const FindsItsLibrary how = FindsItsLibrary::kLongRunpath;
  LibraryNeeds needs;
  std::string why;
  ASSERT_TRUE(ReadLibraryNeeds(kova::test::BuiltBesidePlugin(how), &needs, &why)) << why;
  EXPECT_GT(needs.runpath.size(), 4500u);
  EXPECT_EQ(needs.runpath.rfind(":$ORIGIN"), needs.runpath.size() - 8) << needs.runpath;
  const BesideCopy whole = CopyBesidePlugin(how, tmp_.file("whole/Fx.so"));
  ASSERT_FALSE(whole.plugin.empty());
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(whole.plugin, LoaderState(), &why)) << why;
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(whole.plugin, LoaderState::OfThisProcess(), &why))
      << why;
  ExpectItLoadsAndDoesItsPart(whole.plugin, whole.library);
  const BesideCopy cut = kova::test::CopyBesidePluginCutAt("90 %", how, tmp_.file("cut/Fx.so"));
  ASSERT_FALSE(cut.plugin.empty());
  ExpectRefusedForItsLibrary(cut.plugin, cut.library);
}

// The check of the plug-in at path, as the host makes it, in a child watched for its memory (at
// most 64 MB more than the test process holds) and its time (a generous watch: the check takes
// well under a second): "passed", or "refused: " and why.
// cacheFile, when given, is the loader's cache the check reads.
BoundedOutcome CheckedWithinBounds(const std::string& path, const std::string& cacheFile = "") {
  // The process holds the same objects in the child: its state is read once, before.
  LoaderState state = LoaderState::OfThisProcess();
  if (!cacheFile.empty()) state.cacheFile = cacheFile;
  return kova::test::InABoundedChild(
      [&] {
        std::string why;
        return LibraryAndWhatItBringsAreWhole(path, state, &why) ? std::string("passed")
                                                                 : "refused: " + why;
      },
      uint64_t{64} << 20, 60);
}

// The test library whole or cut ("90 %") as libraryName in folder.
void PutTheLibrary(const std::string& folder, bool whole,
                   const std::string& libraryName = kBesideLibraryName) {
  const std::string built = kova::test::BuiltBesideLibrary();
  const uint64_t bytes =
      whole ? kova::test::ReadFileBytes(built).size() : kova::test::LibraryCut("90 %").bytes;
  ASSERT_GT(bytes, 0u);
  ASSERT_TRUE(kova::test::WriteCutCopy(built, bytes, folder + "/" + libraryName));
}

constexpr char kPastMemory[] = "past the bound on the check's memory";
constexpr char kPastTime[] = "past the bound on the check's time";

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A run path entry of many $LIB or $PLATFORM tokens has one spelling per value the loader may
// give them (it gives each token one value wherever it stands), not one per choice at each
// place: the check holds little and ends at once, and the plug-in loads as the loader loads it,
// or is refused for its cut library.
TEST_F(PluginLibraryNeeds, ARunPathOfManyOfTheLoadersTokensIsCheckedInBoundedTimeAndMemory) {
  const std::string tokens = Repeated("$ORIGIN/$LIB/", 18) + ":" +
                             Repeated("${ORIGIN}/$PLATFORM/", 18) + ":" +
                             Repeated("/$LIB${PLATFORM}", 12) + ":$ORIGIN";
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "its library whole" : "its library cut");
    const int64_t bytes =
        whole ? -1
              : static_cast<int64_t>(
                    kova::test::LibraryCut("90 %", FindsItsLibrary::kLongRunpath).bytes);
    const BesideCopy copy = CopyBesidePlugin(
        FindsItsLibrary::kLongRunpath, tmp_.file(whole ? "whole/Fx.so" : "cut/Fx.so"), "", bytes);
    ASSERT_FALSE(copy.plugin.empty());
    ASSERT_TRUE(kova::test::WriteOverTheRunpath(copy.plugin, tokens));
    LibraryNeeds needs;
    ASSERT_TRUE(ReadLibraryNeeds(copy.plugin, &needs, nullptr));
    ASSERT_EQ(needs.runpath, tokens);
    const BoundedOutcome checked = CheckedWithinBounds(copy.plugin);
    ASSERT_EQ(checked.kind, BoundedOutcome::Kind::kReturned) << checked.Told();
    if (whole) {
      EXPECT_EQ(checked.said, "passed");
      ExpectItLoadsAndDoesItsPart(copy.plugin, copy.library);
    } else {
      EXPECT_EQ(checked.said.rfind("refused: its library " + copy.library + ": ", 0), 0u)
          << checked.said;
      ExpectRefusedForItsLibrary(copy.plugin, copy.library);
    }
  }
}

// A plug-in written byte by byte whose dynamic sections are given (each with a DT_RUNPATH of
// $ORIGIN first), in a folder of its own with the test library beside it whole or cut.
std::string WriteBesideTheLibrary(const kova::test::TempDir& tmp, const std::string& name,
                                  WrittenElf elf, bool libraryWhole) {
  const std::string folder = tmp.file(name);
  PutTheLibrary(folder, libraryWhole);
  return tmp.write(name + "/Fx.so", elf.Bytes());
}

Elf64_Dyn Entry(Elf64_Sxword tag, uint64_t value) {
  return kova::test::DynamicEntry(tag, value);
}

// Many DT_NEEDED entries pointing into one long name: each name is read once and no further
// than any path the loader opens; names that would take more memory than the check's bound
// are refused, and it says so. A name needed thousands of times over is one library.
TEST_F(PluginLibraryNeeds, ManyEntriesNamingLongNamesAreReadOnceWithinTheChecksBounds) {
  struct Case {
    const char* name;
    std::function<void(WrittenElf&)> make;
    bool libraryWhole;
    std::string said;  // a part of it
  };
  const auto needing = [](WrittenElf& elf, const std::vector<uint64_t>& names) {
    std::vector<Elf64_Dyn> entries = {Entry(DT_RUNPATH, elf.Name("$ORIGIN"))};
    for (uint64_t name : names) entries.push_back(Entry(DT_NEEDED, name));
    entries.push_back(Entry(DT_NULL, 0));
    elf.dynamics.push_back(entries);
  };
  const std::string tooLong =
      "refused: a library it needs has a name longer than " + std::to_string(PATH_MAX) + " bytes";
  const Case cases[] = {
      {"4096 entries naming one name of 1.2 MB",
       [&](WrittenElf& elf) {
         needing(elf, std::vector<uint64_t>(4096, elf.Name("lib" + std::string(1200000, 'x'))));
       },
       true, tooLong},
      {"4096 entries naming each a tail of one name of 1.2 MB",
       [&](WrittenElf& elf) {
         const uint64_t at = elf.Name(std::string(1200000, 'y') + ".so");
         std::vector<uint64_t> names;
         for (uint64_t i = 0; i < 4096; ++i) names.push_back(at + i);
         needing(elf, names);
       },
       true, tooLong},
      {"8180 names of up to 4090 bytes, each a tail of one of two",
       [&](WrittenElf& elf) {
         std::vector<uint64_t> names;
         for (char c : {'a', 'b'}) {
           const uint64_t at = elf.Name(std::string(4090, c));
           for (uint64_t i = 0; i < 4090; ++i) names.push_back(at + i);
         }
         needing(elf, names);
       },
       true, kPastMemory},
      {"5000 entries naming the library beside, whole",
       [&](WrittenElf& elf) {
         needing(elf, std::vector<uint64_t>(5000, elf.Name(kBesideLibraryName)));
       },
       true, "passed"},
      {"5000 entries naming the library beside, cut",
       [&](WrittenElf& elf) {
         needing(elf, std::vector<uint64_t>(5000, elf.Name(kBesideLibraryName)));
       },
       false, "refused: its library "},
      {"a needed path of 40 $LIB and $PLATFORM tokens",
       [&](WrittenElf& elf) {
         needing(elf,
                 {elf.Name("$ORIGIN/" + Repeated("$LIB/$PLATFORM/", 20) + kBesideLibraryName)});
       },
       false, "passed"},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WrittenElf elf;
    c.make(elf);
    const std::string plugin =
        WriteBesideTheLibrary(tmp_, std::to_string(folder++), elf, c.libraryWhole);
    const BoundedOutcome checked = CheckedWithinBounds(plugin);
    ASSERT_EQ(checked.kind, BoundedOutcome::Kind::kReturned) << checked.Told();
    EXPECT_NE(checked.said.find(c.said), std::string::npos) << checked.said;
  }
}

// Of two PT_DYNAMIC headers the loader keeps the last: that one's needs are the ones looked at,
// in a file written byte by byte and in the real plug-in given a decoy header first.
TEST_F(PluginLibraryNeeds, OfTwoDynamicHeadersTheLastIsTheLoadersAndIsRead) {
  for (const bool needingLast : {true, false}) {
    SCOPED_TRACE(needingLast ? "the last needs the cut library" : "the first needs it");
    WrittenElf elf;
    const std::vector<Elf64_Dyn> needing = {Entry(DT_RUNPATH, elf.Name("$ORIGIN")),
                                            Entry(DT_NEEDED, elf.Name(kBesideLibraryName)),
                                            Entry(DT_NULL, 0)};
    const std::vector<Elf64_Dyn> nothing = {Entry(DT_NULL, 0), Entry(DT_NULL, 0),
                                            Entry(DT_NULL, 0)};
    elf.dynamics = needingLast ? std::vector<std::vector<Elf64_Dyn>>{nothing, needing}
                               : std::vector<std::vector<Elf64_Dyn>>{needing, nothing};
    const std::string plugin =
        WriteBesideTheLibrary(tmp_, needingLast ? "last" : "first", elf, false);
    std::string why;
    EXPECT_EQ(LibraryAndWhatItBringsAreWhole(plugin, LoaderState(), &why), !needingLast) << why;
  }
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "real, its library whole" : "real, its library cut");
    const int64_t bytes = whole ? -1 : static_cast<int64_t>(kova::test::LibraryCut("90 %").bytes);
    const BesideCopy copy = CopyBesidePlugin(
        FindsItsLibrary::kRunpath, tmp_.file(whole ? "whole/Fx.so" : "cut/Fx.so"), "", bytes);
    ASSERT_FALSE(copy.plugin.empty());
    ASSERT_TRUE(kova::test::PutADecoyDynamicHeaderFirst(copy.plugin));
    if (whole) {
      std::string why;
      EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(copy.plugin, LoaderState(), &why)) << why;
      ExpectItLoadsAndDoesItsPart(copy.plugin, copy.library);
    } else {
      ExpectRefusedForItsLibrary(copy.plugin, copy.library);
    }
  }
}

// A library whose last segment's file bytes run past the memory the loader reserves is
// refused as the plug-in's library, as it is as a plug-in file.
TEST_F(PluginLibraryNeeds, ALibraryWhoseFileBytesRunPastItsReservedMemoryIsRefused) {
  const BesideCopy copy = CopyBesidePlugin(FindsItsLibrary::kRunpath, tmp_.file("Fx.so"));
  ASSERT_FALSE(copy.plugin.empty());
  ASSERT_TRUE(kova::test::ShrinkTheLastSegmentsMemory(copy.library));
  ExpectRefusedForItsLibrary(copy.plugin, copy.library);
}

bool ProcessorHasLevel(const std::string& level) {
#if defined(__x86_64__)
  if (level == "x86-64-v2") return __builtin_cpu_supports("x86-64-v2");
  if (level == "x86-64-v3") return __builtin_cpu_supports("x86-64-v3");
  if (level == "x86-64-v4") return __builtin_cpu_supports("x86-64-v4");
#endif
  return false;
}

// A library the loader can take in a capability folder of the processor's level ends its search
// there, as one in the folder itself does: a cut leftover in a later run-path folder is never
// mapped, and the plug-in loads with the library from the capability folder. One in a folder
// of a level the processor lacks is passed over by the loader: the cut one later is refused.
TEST_F(PluginLibraryNeeds, AWholeLibraryInACapabilityFolderOfTheProcessorsLevelEndsTheSearch) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the capability folders are named for x86-64 levels";
#endif
  int tried = 0;
  for (const char* level : {"x86-64-v2", "x86-64-v3", "x86-64-v4"}) {
    SCOPED_TRACE(level);
    const std::string place = tmp_.file(level);
    const BesideCopy copy = CopyBesidePlugin(FindsItsLibrary::kLongRunpath, place + "/Fx.so",
                                             place + "/a/glibc-hwcaps/" + level);
    ASSERT_FALSE(copy.plugin.empty());
    ASSERT_TRUE(kova::test::WriteOverTheRunpath(copy.plugin, "$ORIGIN/a:$ORIGIN/b"));
    PutTheLibrary(place + "/b", false);
    if (ProcessorHasLevel(level)) {
      ++tried;
      std::string why;
      EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(copy.plugin, LoaderState::OfThisProcess(), &why))
          << why;
      ExpectItLoadsAndDoesItsPart(copy.plugin, copy.library);
    } else {
      ExpectRefusedForItsLibrary(copy.plugin, place + "/b/" + kBesideLibraryName);
    }
  }
  EXPECT_GT(tried, 0) << "this processor has no level of the loader's capability folders";
}

// The older capability folders the loaders of glibc up to 2.36 look in before a folder itself
// ("tls", "x86_64", and those made of them and the loader's platform). A cut copy in any of them
// is refused, the copy named, whatever lies in the folder itself: the loader may map it. A whole
// copy in one the loader surely looks in ("tls", "tls/x86_64", "x86_64") is the copy it maps,
// and a cut leftover in the folder itself is never mapped: the plug-in passes and loads, the
// library taken from there. In the others the loader's platform decides: the copy in the folder
// itself is looked at too.
TEST_F(PluginLibraryNeeds, ALibraryInAnOlderCapabilityFolderIsTheCopyTheLoaderMaps) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the older capability folders are named for x86-64";
#endif
  unsigned major = 0, minor = 0;
  ASSERT_EQ(std::sscanf(gnu_get_libc_version(), "%u.%u", &major, &minor), 2);
  if (major > 2 || minor > 36) GTEST_SKIP() << "this loader looks in no older capability folder";
  struct Case {
    const char* folder;
    bool surely;
  };
  const Case cases[] = {
      {"tls", true},          {"tls/x86_64", true},         {"x86_64", true},
      {"x86_64/x86_64", false}, {"tls/x86_64/x86_64", false}, {"haswell", false},
      {"tls/haswell", false},  {"haswell/x86_64", false},    {"xeon_phi", false},
  };
  int at = 0;
  for (const Case& c : cases) {
    for (const bool wholeThere : {false, true}) {
      SCOPED_TRACE(std::string(c.folder) + (wholeThere ? ": whole there, cut beside"
                                                       : ": cut there, whole beside"));
      const std::string place = tmp_.file(std::to_string(at++));
      const BesideCopy copy = CopyBesidePlugin(FindsItsLibrary::kRunpath, place + "/Fx.so");
      ASSERT_FALSE(copy.plugin.empty());
      PutTheLibrary(place, !wholeThere);
      PutTheLibrary(place + "/" + c.folder, wholeThere);
      const std::string there = place + "/" + c.folder + "/" + kBesideLibraryName;
      if (!wholeThere) {
        ExpectRefusedForItsLibrary(copy.plugin, there);
      } else if (c.surely) {
        std::string why;
        EXPECT_TRUE(
            LibraryAndWhatItBringsAreWhole(copy.plugin, LoaderState::OfThisProcess(), &why))
            << why;
        ExpectItLoadsAndDoesItsPart(copy.plugin, there);
      } else {
        ExpectRefusedForItsLibrary(copy.plugin, copy.library);
      }
    }
  }
}

// However many libraries a plug-in brings or names, the check follows them all as the loader
// maps them: only its own bounds on its time and memory refuse, and the refusal says which.
TEST_F(PluginLibraryNeeds, ManyLibrariesAreFollowedAndOnlyTheChecksOwnBoundsRefuse) {
  // 600 libraries beside the plug-in, each written whole; the last brings the test library.
  constexpr int kLibraries = 600;
  for (const bool lastWhole : {true, false}) {
    SCOPED_TRACE(lastWhole ? "all whole" : "the library the last brings cut");
    const std::string folder = tmp_.file(lastWhole ? "whole" : "cut");
    WrittenElf plugin;
    std::vector<Elf64_Dyn> entries = {Entry(DT_RUNPATH, plugin.Name("$ORIGIN"))};
    for (int i = 0; i < kLibraries; ++i) {
      const std::string name = "libmany" + std::to_string(i) + ".so";
      entries.push_back(Entry(DT_NEEDED, plugin.Name(name)));
      WrittenElf library;
      std::vector<Elf64_Dyn> own = {Entry(DT_RUNPATH, library.Name("$ORIGIN"))};
      if (i == kLibraries - 1) own.push_back(Entry(DT_NEEDED, library.Name(kBesideLibraryName)));
      own.push_back(Entry(DT_NULL, 0));
      library.dynamics.push_back(own);
      tmp_.write((lastWhole ? "whole/" : "cut/") + name, library.Bytes());
    }
    entries.push_back(Entry(DT_NULL, 0));
    plugin.dynamics.push_back(entries);
    PutTheLibrary(folder, lastWhole);
    const std::string file =
        tmp_.write((lastWhole ? "whole/" : "cut/") + std::string("Fx.so"), plugin.Bytes());
    const BoundedOutcome checked = CheckedWithinBounds(file);
    ASSERT_EQ(checked.kind, BoundedOutcome::Kind::kReturned) << checked.Told();
    const std::string said =
        lastWhole ? "passed" : "refused: its library " + folder + "/" + kBesideLibraryName + ": ";
    EXPECT_EQ(checked.said.rfind(said, 0), 0u) << checked.said;
  }

  // 300 names searched along 5000 folders that are not there: past the bound on the check's
  // time (1.5 million looks), well before the loader's own search would end.
  WrittenElf searching;
  std::string runpath;
  for (int i = 0; i < 5000; ++i) runpath += "$ORIGIN/none" + std::to_string(i) + ":";
  std::vector<Elf64_Dyn> entries = {Entry(DT_RUNPATH, searching.Name(runpath + "$ORIGIN"))};
  for (int i = 0; i < 300; ++i) {
    entries.push_back(Entry(DT_NEEDED, searching.Name("libnone" + std::to_string(i) + ".so")));
  }
  entries.push_back(Entry(DT_NULL, 0));
  searching.dynamics.push_back(entries);
  const BoundedOutcome slow = CheckedWithinBounds(tmp_.write("slow/Fx.so", searching.Bytes()));
  ASSERT_EQ(slow.kind, BoundedOutcome::Kind::kReturned) << slow.Told();
  EXPECT_NE(slow.said.find(kPastTime), std::string::npos) << slow.said;
}

// A plug-in whose dynamic section holds 400000 DT_NEEDED entries (6.4 MB) naming the empty name,
// one or each its own: the check counts every entry the loader would act on against its bounds
// and refuses at the bound on its time, instead of reading every one.
TEST_F(PluginLibraryNeeds, HundredsOfThousandsOfNeededEntriesAreRefusedAtTheChecksBounds) {
  constexpr uint64_t kEntries = 400000;
  for (const bool distinct : {false, true}) {
    SCOPED_TRACE(distinct ? "each its own empty name" : "all one empty name");
    WrittenElf elf;
    const uint64_t zeroes = distinct ? elf.Name(std::string(kEntries, '\0')) : 0;
    std::vector<Elf64_Dyn> entries = {Entry(DT_RUNPATH, elf.Name("$ORIGIN"))};
    entries.reserve(kEntries + 2);
    for (uint64_t i = 0; i < kEntries; ++i) {
      entries.push_back(Entry(DT_NEEDED, distinct ? zeroes + i : 0));
    }
    entries.push_back(Entry(DT_NULL, 0));
    elf.dynamics.push_back(std::move(entries));
    const std::string plugin =
        WriteBesideTheLibrary(tmp_, distinct ? "distinct" : "one", std::move(elf), true);
    const BoundedOutcome checked = CheckedWithinBounds(plugin);
    ASSERT_EQ(checked.kind, BoundedOutcome::Kind::kReturned) << checked.Told();
    EXPECT_EQ(checked.said.rfind("refused: ", 0), 0u) << checked.said;
    EXPECT_NE(checked.said.find(kPastTime), std::string::npos) << checked.said;
  }
}

// A hostile loader's cache (its entries all pointing at one name of a megabyte, or each giving
// the name asked at a long path) costs the check in proportion to its entries and the names
// asked, counted against the check's bounds: refused at them, and a search reads no further
// than the name asked and the loader's longest path. A cache of a real size costs little: a
// plug-in needing 60 names it does not hold passes.
TEST_F(PluginLibraryNeeds, AHostileLoaderCacheIsSearchedWithinTheChecksBounds) {
  const std::string asked = "libkova_nowhere.so.1";
  constexpr uint32_t kEntries = 300000;
  struct Case {
    const char* name;
    std::string cache;
    uint64_t mostComparedPerEntry;  // what one search may read of each entry, at most
    std::string said;  // "passed", or a part of the refusal
  };
  const Case cases[] = {
      {"300000 entries answering to one name of 1 MB",
       kova::test::LoaderCacheOfOneEntryRepeated(kEntries, std::string(1 << 20, 'l'),
                                                 "/nowhere/x.so"),
       24 + asked.size() + 1, kPastTime},
      {"300000 entries of the name asked, each giving a path of 1 MB",
       kova::test::LoaderCacheOfOneEntryRepeated(kEntries, asked, std::string(1 << 20, 'p')),
       24 + asked.size() + 1 + PATH_MAX + 1, kPastTime},
      {"300000 entries of the name asked, each giving a path of 4000 bytes",
       kova::test::LoaderCacheOfOneEntryRepeated(kEntries, asked, "/" + std::string(3999, 'p')),
       24 + asked.size() + 1 + 4001, kPastMemory},
      {"3000 entries, a real cache's size",
       kova::test::LoaderCacheOfOneEntryRepeated(3000, "libkova_other.so.1", "/nowhere/x.so"),
       24 + asked.size() + 1, "passed"},
  };
  // Each search's cost, read as the check reads the cache.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cache = tmp_.write("search.cache", c.cache);
    const kova::platform::LoaderCache read(cache);
    ASSERT_GT(read.size(), 0u);
    // Every entry compared, the paths given up to the check's bound on its memory.
    kova::platform::LoaderCache::Cost cost;
    read.PathsOf(asked, {UINT64_MAX, 16 << 20}, &cost);
    EXPECT_LE(cost.compared, read.size() * c.mostComparedPerEntry);
    // Stopped where it is told.
    constexpr uint64_t kMost = 1 << 20;
    const std::vector<std::string> given = read.PathsOf(asked, {kMost, kMost}, &cost);
    EXPECT_LE(cost.compared, kMost + c.mostComparedPerEntry);
    EXPECT_LE(cost.given, kMost + PATH_MAX);
    for (const std::string& path : given) EXPECT_LE(path.size(), size_t{PATH_MAX});
  }
  // The whole check of a plug-in needing 60 names no folder of its own holds.
  WrittenElf needing;
  std::vector<Elf64_Dyn> entries;
  entries.push_back(Entry(DT_NEEDED, needing.Name(asked)));
  for (int i = 0; i < 59; ++i) {
    entries.push_back(Entry(DT_NEEDED, needing.Name("libkova_none" + std::to_string(i) + ".so")));
  }
  entries.push_back(Entry(DT_NULL, 0));
  needing.dynamics.push_back(entries);
  const std::string plugin = tmp_.write("needing/Fx.so", needing.Bytes());
  int at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoundedOutcome checked =
        CheckedWithinBounds(plugin, tmp_.write(std::to_string(at++) + ".cache", c.cache));
    ASSERT_EQ(checked.kind, BoundedOutcome::Kind::kReturned) << checked.Told();
    if (c.said == "passed") {
      EXPECT_EQ(checked.said, "passed");
    } else {
      EXPECT_EQ(checked.said.rfind("refused: ", 0), 0u) << checked.said;
      EXPECT_NE(checked.said.find(c.said), std::string::npos) << checked.said;
    }
  }
}

// The loader reads the dynamic section up to its DT_NULL and no further, whatever follows it in
// the same piece the check reads or in the next.
TEST_F(PluginLibraryNeeds, EntriesAfterDtNullAreNotRead) {
  for (const int before : {0, 253, 254, 300}) {
    SCOPED_TRACE(std::to_string(before) + " entries before");
    WrittenElf elf;
    std::vector<Elf64_Dyn> entries = {Entry(DT_RUNPATH, elf.Name("$ORIGIN"))};
    for (int i = 0; i < before; ++i) entries.push_back(Entry(DT_DEBUG, 0));
    entries.push_back(Entry(DT_NULL, 0));
    entries.push_back(Entry(DT_NEEDED, elf.Name(kBesideLibraryName)));
    entries.push_back(Entry(DT_NULL, 0));
    elf.dynamics.push_back(entries);
    const std::string plugin = WriteBesideTheLibrary(tmp_, std::to_string(before), elf, false);
    LibraryNeeds needs;
    ASSERT_TRUE(ReadLibraryNeeds(plugin, &needs, nullptr));
    EXPECT_TRUE(needs.needed.empty());
    EXPECT_EQ(needs.runpath, "$ORIGIN");
    std::string why;
    EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(plugin, LoaderState(), &why)) << why;
  }
}

// Two loadable segments hold the dynamic section's address: the loader maps them in order, the
// later over the earlier, and reads the later one's bytes there.
TEST_F(PluginLibraryNeeds, OfTwoSegmentsHoldingTheDynamicSectionTheLastMappedIsRead) {
  for (const bool needingLast : {true, false}) {
    SCOPED_TRACE(needingLast ? "the later segment's bytes need the cut library"
                             : "the earlier segment's bytes need it");
    WrittenElf elf;
    const std::vector<Elf64_Dyn> needing = {Entry(DT_RUNPATH, elf.Name("$ORIGIN")),
                                            Entry(DT_NEEDED, elf.Name(kBesideLibraryName)),
                                            Entry(DT_NULL, 0)};
    const std::vector<Elf64_Dyn> nothing = {Entry(DT_NULL, 0), Entry(DT_NULL, 0),
                                            Entry(DT_NULL, 0)};
    elf.dynamics = needingLast ? std::vector<std::vector<Elf64_Dyn>>{nothing, needing}
                               : std::vector<std::vector<Elf64_Dyn>>{needing, nothing};
    // The whole file at address 0, then the second section's bytes mapped over the first's.
    elf.programCount = 3;
    elf.programs = [](const kova::test::ElfLayout& at) {
      return std::vector<Elf64_Phdr>{
          kova::test::LoadSegment(0, 0, at.size, at.size),
          kova::test::LoadSegment(at.dynamics[1], at.dynamics[0], at.dynamicSizes[1],
                                  at.dynamicSizes[1]),
          kova::test::DynamicSegment(at.dynamics[0], at.dynamicSizes[0])};
    };
    const std::string plugin =
        WriteBesideTheLibrary(tmp_, needingLast ? "last" : "first", elf, false);
    std::string why;
    EXPECT_EQ(LibraryAndWhatItBringsAreWhole(plugin, LoaderState(), &why), !needingLast) << why;
  }
}

// A library the loader finds only through its cache: in a folder an install named to ldconfig
// (as /usr/local/lib is) it is looked at as any other, and refused cut; in one of the
// distribution's folders, or held by the process, it gets no look.
TEST_F(PluginLibraryNeeds, ALibraryTheCacheGivesOutsideTheDistributionsFoldersIsLookedAt) {
  const std::string local = tmp_.file("usr/local/lib");
  const BesideCopy plain =
      CopyBesidePlugin(FindsItsLibrary::kLibraryPath, tmp_.file("plugins/Fx.so"), local);
  ASSERT_FALSE(plain.plugin.empty());
  const std::string cache = tmp_.write(
      "ld.so.cache", kova::test::WrittenLoaderCache({{"libkova_nowhere.so.1", "/nowhere/x.so"},
                                                     {kBesideLibraryName, plain.library}}));
  ASSERT_EQ(kova::platform::LoaderCache(cache).PathsOf(kBesideLibraryName),
            std::vector<std::string>{plain.library});
  LoaderState state = LoaderState::OfThisProcess();
  state.cacheFile = cache;
  std::string why;
  EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(plain.plugin, state, &why)) << why;

  PutTheLibrary(local, false);
  EXPECT_FALSE(LibraryAndWhatItBringsAreWhole(plain.plugin, state, &why));
  EXPECT_EQ(why.rfind("its library " + plain.library + ": ", 0), 0u) << why;
  // In a capability folder of such a folder, too.
  const std::string level = local + "/glibc-hwcaps/x86-64-v2/" + kBesideLibraryName;
  ASSERT_TRUE(kova::test::WriteCutCopy(plain.library, kova::test::LibraryCut("90 %").bytes, level));
  state.cacheFile =
      tmp_.write("hwcaps.cache", kova::test::WrittenLoaderCache({{kBesideLibraryName, level}}));
  EXPECT_FALSE(LibraryAndWhatItBringsAreWhole(plain.plugin, state, &why));
  EXPECT_EQ(why.rfind("its library " + level + ": ", 0), 0u) << why;

  struct Spared {
    const char* name;
    std::function<void(LoaderState&)> arrange;
  };
  const Spared spared[] = {
      {"the folder is the distribution's",
       [&](LoaderState& s) { s.distributionFolders.push_back(local); }},
      {"the process holds the library",
       [](LoaderState& s) { s.heldNames.insert(kBesideLibraryName); }},
      {"no cache", [](LoaderState& s) { s.cacheFile.clear(); }},
      {"a cache of another kind",
       [&](LoaderState& s) { s.cacheFile = tmp_.write("other.cache", "ld.so-1.7.0\0\0\0\0\0"); }},
  };
  for (const Spared& s : spared) {
    SCOPED_TRACE(s.name);
    LoaderState spare = state;
    s.arrange(spare);
    EXPECT_TRUE(LibraryAndWhatItBringsAreWhole(plain.plugin, spare, &why)) << why;
  }
}

// The cache this system's ldconfig wrote reads as the loader reads it: the C library the test
// program runs with is where the cache says, in one of the distribution's folders.
TEST_F(PluginLibraryNeeds, TheSystemsOwnCacheReadsAsTheLoaderReadsIt) {
  const LoaderState state = LoaderState::OfThisProcess();
  ASSERT_FALSE(state.cacheFile.empty());
  const std::vector<std::string> paths =
      kova::platform::LoaderCache(state.cacheFile).PathsOf("libc.so.6");
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(Held(path));
    EXPECT_NE(std::find(state.distributionFolders.begin(), state.distributionFolders.end(),
                        fs::path(path).parent_path().string()),
              state.distributionFolders.end());
  }
}

}  // namespace
