// The deck's header, the song record and the deck's read guard need nothing of the
// toolkit, and a record's wide name carries any character a file name can hold through the
// database and its file.
#include "dsp/QZSongRecord.h"
#include "dsp/QZDeckReadGuard.h"
#include "dsp/QZSoundCore.h"

#if defined(_WX_WXSTRING_H__) || defined(_WX_DEFS_H_)
#error "the deck, the song record or the deck's read guard pulls in the toolkit"
#endif

#include <gtest/gtest.h>

#include <string>

#include "dsp/QZDataBase.h"
#include "fixtures/TempDir.h"

namespace {

TEST(SongRecord, ANameOutsideTheBasicPlaneSurvivesTheDatabaseAndItsFile) {
  kova::test::TempDir dir;
  const wxString path = wxString::FromUTF8(dir.file("db.twx").c_str());
  const std::string utf8 = "\xF0\x9F\x8E\xB5 caf\xC3\xA9.mp3";
  ASSERT_EQ(InitSongDatabase(path), 0);
  TQZDatabaseItem item;
  item.name = wxString::FromUTF8(utf8.c_str()).ToStdWstring();
  ASSERT_EQ(item.name.size(), 10u) << "one wide character for the note";
  item.bpm = 128.0f;
  ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
  ASSERT_EQ(DeinitSongDatabase(path), 1);
  EXPECT_NE(kova::test::ReadFileBytes(dir.file("db.twx")).find("name=\"" + utf8 + "\""),
            std::string::npos);

  ASSERT_EQ(InitSongDatabase(path), 1);
  TQZDatabaseItem found;
  ASSERT_EQ(FindSongInDatabase(wxString::FromUTF8(utf8.c_str()), found), 1);
  EXPECT_EQ(found.name, item.name);
  EXPECT_EQ(found.bpm, 128.0f);
  EXPECT_EQ(DeinitSongDatabase(path), 1);
}

}  // namespace
