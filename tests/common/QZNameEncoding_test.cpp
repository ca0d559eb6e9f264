#include "common/QZNameEncoding.h"

#include <gtest/gtest.h>

#include <string>

#include "common/QZFileSystem.h"

namespace {

wxString Utf8(const std::string& text) {
  return wxString::FromUTF8(text.c_str());
}

// A name read from the file system keeps each byte that is not UTF-8 as its byte character;
// a person reads that byte as its Latin-1 character, and every other character as it is.
TEST(ReadableName, ShowsEachByteOfANameThatIsNotUtf8AsItsLatin1Character) {
  struct Case {
    const char* what;
    std::string bytes;  // as a folder listing gives them
    wxString readable;
  };
  const Case cases[] = {
      {"plain ASCII", "Track 01.mp3", "Track 01.mp3"},
      {"UTF-8 kept as it is", "caf\xC3\xA9 \xE2\x99\xAB.mp3", Utf8("caf\xC3\xA9 \xE2\x99\xAB.mp3")},
      {"Latin-1 bytes", "caf\xE9 M\xFCsik.mp3", Utf8("caf\xC3\xA9 M\xC3\xBCsik.mp3")},
      {"the highest byte", "\xFF", Utf8("\xC3\xBF")},
      {"a byte beyond Unicode's range", "a\xF5z", Utf8("a\xC3\xB5z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const wxString name = PathFromFileSystemBytes(c.bytes);
    EXPECT_EQ(ReadableName(name), c.readable);
    // The name itself still gives the file's bytes back.
    EXPECT_EQ(FileSystemBytes(name), c.bytes);
  }
}

TEST(ReadableName, LeavesCharactersBesideTheByteCharactersAlone) {
  const wxString below(wxUniChar(kByteCharacterFirst - 1));
  const wxString beyond(wxUniChar(kByteCharacterFirst + 0x100));
  EXPECT_EQ(ReadableName(below + ByteCharacter(0xE9) + beyond), below + wxUniChar(0xE9) + beyond);
  EXPECT_TRUE(IsByteCharacter(ByteCharacter(0).GetValue()));
  EXPECT_TRUE(IsByteCharacter(ByteCharacter(0xFF).GetValue()));
  EXPECT_FALSE(IsByteCharacter(kByteCharacterFirst - 1));
  EXPECT_FALSE(IsByteCharacter(kByteCharacterFirst + 0x100));
}

}  // namespace
