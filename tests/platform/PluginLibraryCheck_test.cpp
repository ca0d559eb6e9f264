// A plug-in file is looked at before the loader maps it into the program: a copy cut short (an
// interrupted copy from a stick) or one whose headers point past its end is refused with a
// debug line naming it, as a library that does not load, instead of ending the program with a
// bus error inside the loader. The real plug-in whole loads.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include "fixtures/CutPlugins.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"
#include "platform/LibraryFileCheck.h"

namespace {

using kova::platform::LibraryFileIsWhole;
using kova::test::kRealPluginFile;
using kova::test::LoadAsTheHostDoes;
using kova::test::Loaded;

void ExpectRefusedAndNamed(const std::string& path, const std::string& file) {
  std::string why;
  EXPECT_FALSE(LibraryFileIsWhole(file, &why));
  EXPECT_FALSE(why.empty());
  const Loaded load = LoadAsTheHostDoes(path);
  EXPECT_FALSE(load.loaded);
  EXPECT_NE(load.said.find("plug-in library not loaded: " + file + " (" + why + ")"),
            std::string::npos)
      << load.said;
}

class PluginLibraryCheck : public testing::Test {
 protected:
  void SetUp() override {
    if (!kova::test::RealPluginInstalled()) {
      GTEST_SKIP() << kRealPluginFile << " missing (dpf-plugins-vst)";
    }
  }
  kova::test::TempDir tmp_;
};

TEST_F(PluginLibraryCheck, TheRealPluginWholeLoads) {
  std::string why = "not cleared";
  EXPECT_TRUE(LibraryFileIsWhole(kRealPluginFile, &why));
  EXPECT_EQ(why, "");
  const Loaded original = LoadAsTheHostDoes(kRealPluginFile);
  EXPECT_TRUE(original.loaded) << original.said;
  // A copy of all its bytes under another name, as a whole copy from a stick leaves it.
  const std::string copy = tmp_.file("Whole.so");
  const std::string bytes = kova::test::ReadFileBytes(kRealPluginFile);
  ASSERT_TRUE(kova::test::WriteCutCopy(kRealPluginFile, bytes.size(), copy));
  EXPECT_TRUE(LibraryFileIsWhole(copy, nullptr));
  const Loaded copied = LoadAsTheHostDoes(copy);
  EXPECT_TRUE(copied.loaded) << copied.said;
}

// Each cut of the real plug-in, bare and as the library of a bundle folder.
TEST_F(PluginLibraryCheck, EveryCutCopyIsRefusedBeforeItIsMapped) {
  const auto cuts = kova::test::CutsOf(kRealPluginFile);
  ASSERT_GE(cuts.size(), 9u) << "the plug-in's own headers give every place to cut";
  for (const kova::test::PluginCut& cut : cuts) {
    SCOPED_TRACE(cut.name + " (" + std::to_string(cut.bytes) + " bytes)");
    const std::string file = tmp_.file("Cut.so");
    ASSERT_TRUE(kova::test::WriteCutCopy(kRealPluginFile, cut.bytes, file));
    ExpectRefusedAndNamed(file, file);
    const std::string bundle = tmp_.file("Cut.vst");
    const std::string inBundle = bundle + "/Contents/x86_64-linux/Cut.so";
    ASSERT_TRUE(kova::test::WriteCutCopy(kRealPluginFile, cut.bytes, inBundle));
    ExpectRefusedAndNamed(bundle, inBundle);
  }
}

// The whole file with one field of its headers changed: what the headers say lies outside the
// file, or the file is not of this machine's kind.
struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;
};

Elf64_Ehdr HeaderOf(const std::string& bytes) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof(header));
  return header;
}

// The index-th loadable segment's program header, to change in place.
Elf64_Phdr* LoadableSegment(std::string& bytes, int index) {
  const Elf64_Ehdr header = HeaderOf(bytes);
  for (int i = 0; i < header.e_phnum; ++i) {
    auto* program =
        reinterpret_cast<Elf64_Phdr*>(&bytes[header.e_phoff + i * sizeof(Elf64_Phdr)]);
    if (program->p_type == PT_LOAD && index-- == 0) return program;
  }
  return nullptr;
}

TEST_F(PluginLibraryCheck, AFileWhoseHeadersPointPastItsEndOrAreNotOfThisMachineIsRefused) {
  const Damage damages[] = {
      {"a loadable segment's file size reaches one byte past the end",
       [](std::string& b) {
         Elf64_Phdr* last = nullptr;
         for (int i = 0; Elf64_Phdr* p = LoadableSegment(b, i); ++i) last = p;
         last->p_filesz = b.size() - last->p_offset + 1;
       }},
      {"a loadable segment's offset wraps round",
       [](std::string& b) { LoadableSegment(b, 1)->p_offset = ~uint64_t{0} - 8; }},
      {"the program headers start past the end",
       [](std::string& b) {
         auto* header = reinterpret_cast<Elf64_Ehdr*>(&b[0]);
         header->e_phoff = b.size();
       }},
      {"more program headers than the file holds",
       [](std::string& b) { reinterpret_cast<Elf64_Ehdr*>(&b[0])->e_phnum = 0xffff; }},
      {"the section headers start past the end",
       [](std::string& b) { reinterpret_cast<Elf64_Ehdr*>(&b[0])->e_shoff = b.size() - 8; }},
      // The loader reserves up to the end of the last segment's memory and maps each
      // segment's file bytes: these would be mapped over whatever lies past that end.
      {"the last loadable segment's memory half its file bytes",
       [](std::string& b) {
         Elf64_Phdr* last = nullptr;
         for (int i = 0; Elf64_Phdr* p = LoadableSegment(b, i); ++i) last = p;
         last->p_memsz = last->p_filesz / 2;
       }},
      {"the last loadable segment's memory ending past the top of the address space",
       [](std::string& b) {
         Elf64_Phdr* last = nullptr;
         for (int i = 0; Elf64_Phdr* p = LoadableSegment(b, i); ++i) last = p;
         last->p_memsz = ~uint64_t{0} - last->p_vaddr + 2;
       }},
      {"a 32-bit ELF file", [](std::string& b) { b[EI_CLASS] = ELFCLASS32; }},
      {"the other byte order", [](std::string& b) { b[EI_DATA] = ELFDATA2MSB; }},
      {"no ELF file", [](std::string& b) { b[1] = 'X'; }},
  };
  const std::string whole = kova::test::ReadFileBytes(kRealPluginFile);
  ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::string bytes = whole;
    ASSERT_NE(LoadableSegment(bytes, 1), nullptr);
    damage.apply(bytes);
    const std::string file = tmp_.write("Damaged.so", bytes);
    ExpectRefusedAndNamed(file, file);
  }
}

// A segment before the last whose memory is smaller than its file bytes maps them inside the
// span the loader reserved, under the next segment, which is mapped over them: it loads.
TEST_F(PluginLibraryCheck, AnEarlierSegmentsFileBytesPastItsMemoryButInsideTheSpanLoad) {
  std::string bytes = kova::test::ReadFileBytes(kRealPluginFile);
  Elf64_Phdr* first = LoadableSegment(bytes, 0);
  ASSERT_NE(LoadableSegment(bytes, 1), nullptr);
  ASSERT_GT(first->p_filesz, 2u);
  first->p_memsz = first->p_filesz / 2;
  const std::string file = tmp_.write("Earlier.so", bytes);
  std::string why;
  EXPECT_TRUE(LibraryFileIsWhole(file, &why)) << why;
  const Loaded load = LoadAsTheHostDoes(file);
  EXPECT_TRUE(load.loaded) << load.said;
}

// What a folder of plug-ins may hold besides: none of it reaches the loader, and none holds
// the caller.
TEST_F(PluginLibraryCheck, ATextFileAnEmptyFileAndANamedPipeCalledSoAreRefused) {
  ExpectRefusedAndNamed(tmp_.write("Text.so", "not a library\n"), tmp_.file("Text.so"));
  ExpectRefusedAndNamed(tmp_.write("Empty.so", ""), tmp_.file("Empty.so"));
  const std::string pipe = tmp_.file("Pipe.so");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opened for reading, a pipe waits for a writer: the load must answer all the same.
  auto refused = std::async(std::launch::async, [&] { return LibraryFileIsWhole(pipe, nullptr); });
  const bool answered = kova::test::PollUntil([&] {
    return refused.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  if (!answered) {
    // A writer lets the waiting check go, so that the test ends and says so.
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  ASSERT_TRUE(answered) << "the check waits on the pipe";
  EXPECT_FALSE(refused.get());
  ExpectRefusedAndNamed(pipe, pipe);
}

}  // namespace
