/*
 * Checks how language files are read into the text, label and hint tables, how a folder is scanned
 * for them, and how a value is put into a loaded text. Most tests write small XML files to a
 * temporary folder, load or scan them, then read the results back by index. The tables and the
 * count of found languages are global, and a load adds to what is there, so the fixture empties
 * them around each of its tests. Within a test the order of loads matters, because a later file
 * overwrites only the entries it gives.
 */
#include "common/QZLanguages.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/log.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/QZActions.h"
#include "fixtures/HostileXml.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"

namespace {

using kova::test::ToolkitReady;

using kova::test::TempDir;

// Both parts go in unescaped, so callers write XML themselves, such as &amp; for an ampersand, and
// can also pass broken content on purpose.
std::string LanguageFile(const std::string& rootAttributes, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<languagestrings " + rootAttributes + ">\n" +
         body + "</languagestrings>\n";
}

// Copies the bytes into a string of its own, because the buffer from utf8_str() may be a temporary
// that is gone after this statement.
std::string Utf8(const wxString& s) {
  return std::string(s.utf8_str().data());
}

// Gives the table index of a text name. Index 0 belongs to _txt_none, so the tests want a result
// above 0 for a real name.
int Text(const char* name) {
  return GetTextIndex(name);
}
int Action(const char* name) {
  return GetActionIndex(name);
}

// The tables are process-wide: every test starts from empty ones.
class LanguagesTest : public ::testing::Test {
 protected:
  // Only the count of found languages goes back to 0. Old entries stay in cfg_found_languages,
  // which is why Found() reads no further than the count.
  void SetUp() override {
    for (wxString& s : CSTRING_TEXTS) s.clear();
    for (wxString& s : CSTRING_LABELS) s.clear();
    for (wxString& s : CSTRING_HINTS) s.clear();
    cfg_total_languages = 0;
  }
  // Empties the tables again so that later tests in the process, also those without this fixture,
  // don't see these texts.
  void TearDown() override { SetUp(); }

  // Returns the path that the load and scan calls need. Some tests write the same name again in a
  // loop and count on the new bytes replacing the old ones.
  std::string Write(const std::string& name, const std::string& bytes) {
    return dir.write(name, bytes);
  }

  TempDir dir;
};

// Of the twelve elements in the file four may be taken. The others fail for one reason each: a
// name that stands for none, an unknown name, no value, no action, wrong letter case, an unknown
// element, or a string nested inside a group.
TEST_F(LanguagesTest, LoadsTextsLabelsAndHintsByName) {
  // Without a real index the later checks would look at entry 0 or outside the table, and a wrong
  // name would look like a loading error.
  ASSERT_GT(Text("txt_cancel"), 0);
  ASSERT_GT(Action("deck_play_pause"), 0);
  const std::string path = Write(
      "lang.xml",
      LanguageFile("language=\"english\" locale=\"English\" targetversion=\"252\"",
                   "  <string action=\"txt_ok\" value=\"OK\"/>\n"
                   "  <string action=\"txt_cancel\" value=\"Stop &amp; go \xC3\xA9\"/>\n"
                   "  <string action=\"_txt_none\" value=\"never\"/>\n"
                   "  <string action=\"txt_unknown_name\" value=\"ignored\"/>\n"
                   "  <string action=\"txt_yes\"/>\n"
                   "  <string value=\"no action\"/>\n"
                   "  <label action=\"deck_play_pause\" value=\"Play\"/>\n"
                   "  <hint action=\"deck_play_pause\" value=\"Starts or pauses the deck\"/>\n"
                   "  <label action=\"action_none\" value=\"none\"/>\n"
                   "  <label action=\"Deck_Play_Pause\" value=\"wrong case\"/>\n"
                   "  <title action=\"txt_no\" value=\"other element\"/>\n"
                   "  <group><string action=\"txt_no\" value=\"nested\"/></group>\n"));
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(path.c_str())), 1);

  EXPECT_EQ(Utf8(GetTextName(Text("txt_ok"))), "OK");
  EXPECT_EQ(Utf8(GetTextName(Text("txt_cancel"))), "Stop & go \xC3\xA9");
  EXPECT_EQ(Utf8(GetLabelName(Action("deck_play_pause"))), "Play");
  EXPECT_EQ(Utf8(GetHintName(Action("deck_play_pause"))), "Starts or pauses the deck");

  EXPECT_TRUE(GetTextName(0).empty()) << "_txt_none is never filled";
  EXPECT_TRUE(GetLabelName(0).empty()) << "action_none is never filled";
  EXPECT_TRUE(GetTextName(Text("txt_yes")).empty());
  // The file gives txt_no twice, in a title element and inside a group, and neither counts: only
  // the known elements directly below the root are read.
  EXPECT_TRUE(GetTextName(Text("txt_no")).empty());
  // Nothing else was filled.
  int filled = 0;
  for (const wxString& s : CSTRING_TEXTS) filled += !s.empty();
  for (const wxString& s : CSTRING_LABELS) filled += !s.empty();
  for (const wxString& s : CSTRING_HINTS) filled += !s.empty();
  // Two texts, one label and one hint. A skipped element that landed at some other index would
  // raise this sum.
  EXPECT_EQ(filled, 4);

  // Ids outside the tables read as empty texts.
  EXPECT_TRUE(GetTextName(-1).empty());
  // The total is one past the last index, so it is the smallest index that is too large.
  EXPECT_TRUE(GetTextName(kQZTotalTexts).empty());
  EXPECT_TRUE(GetLabelName(kQZTotalActions).empty());
  EXPECT_TRUE(GetHintName(-5).empty());
}

// The doubled backslashes are C++ escapes: the file holds a backslash followed by n. In the label,
// \n\\n\x gives space and line feed, then a lone backslash, then space and line feed again, then
// \x unchanged. A doubled backslash is therefore no escape for a single one.
TEST_F(LanguagesTest, BackslashNBecomesSpaceAndLineFeed) {
  const std::string path = Write(
      "lang.xml", LanguageFile("language=\"english\"",
                               "<string action=\"txt_ok\" value=\"Line one\\nLine two\"/>\n"
                               "<label action=\"deck_play_pause\" value=\"\\n\\\\n\\x\"/>\n"));
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(path.c_str())), 1);
  EXPECT_EQ(Utf8(GetTextName(Text("txt_ok"))), "Line one \nLine two");
  EXPECT_EQ(Utf8(GetLabelName(Action("deck_play_pause"))), " \n\\ \n\\x");
}

TEST_F(LanguagesTest, CfgLabelAndHintAlsoServeCfg2) {
  // The checks below use 55 and 56 as plain numbers, so a shift in the action table has to stop
  // the test here.
  ASSERT_EQ(Action("cfg"), 55);
  ASSERT_EQ(Action("cfg2"), 56);
  const std::string first =
      Write("first.xml", LanguageFile("language=\"english\"",
                                      "<label action=\"cfg\" value=\"Settings\"/>\n"
                                      "<hint action=\"cfg\" value=\"Opens the settings\"/>\n"));
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(first.c_str())), 1);
  EXPECT_EQ(Utf8(GetLabelName(55)), "Settings");
  EXPECT_EQ(Utf8(GetLabelName(56)), "Settings");
  EXPECT_EQ(Utf8(GetHintName(56)), "Opens the settings");

  // This file names cfg2 alone. It replaces the copy at 56 and leaves 55 as the first file set it,
  // so the sharing goes from cfg to cfg2 and not back.
  const std::string second = Write(
      "second.xml",
      LanguageFile("language=\"english\"", "<label action=\"cfg2\" value=\"More settings\"/>\n"));
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(second.c_str())), 1);
  EXPECT_EQ(Utf8(GetLabelName(55)), "Settings");
  EXPECT_EQ(Utf8(GetLabelName(56)), "More settings");
}

// A text id added to the table is a text the program can show: the English file fills every
// one, the last ones of the table too.
TEST_F(LanguagesTest, TheEnglishFileFillsEveryTextIdOfTheTable) {
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(KOVA_SOURCE_DIR "/resources/languages/english.xml")),
            1);
  // Starts at 1 because entry 0 stays empty by rule.
  for (int id = 1; id < QZ_TOTAL_TEXT_IDS; ++id) {
    EXPECT_FALSE(GetTextName(id).empty()) << CTXTIDS_REALNAMES[id];
    // Asking by name must lead to the same entry as asking by id, which ties the order of the name
    // table to the ids.
    EXPECT_EQ(GetTextByName(CTXTIDS_REALNAMES[id]), GetTextName(id)) << CTXTIDS_REALNAMES[id];
  }
}

// A second load lays its texts over the first. That lets a partial translation fall back on texts
// loaded before it: txt_ok stays "OK" while txt_cancel becomes "Abbrechen".
TEST_F(LanguagesTest, SecondFileKeepsTextsItDoesNotGive) {
  const std::string first =
      Write("first.xml", LanguageFile("language=\"english\"",
                                      "<string action=\"txt_ok\" value=\"OK\"/>\n"
                                      "<string action=\"txt_cancel\" value=\"Cancel\"/>\n"));
  const std::string second =
      Write("second.xml", LanguageFile("language=\"deutsch\" targetversion=\"7\"",
                                       "<string action=\"txt_cancel\" value=\"Abbrechen\"/>\n"));
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(first.c_str())), 1);
  // The version of a file does not matter when it is loaded.
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(second.c_str())), 1);
  EXPECT_EQ(Utf8(GetTextName(Text("txt_ok"))), "OK");
  EXPECT_EQ(Utf8(GetTextName(Text("txt_cancel"))), "Abbrechen");
}

TEST_F(LanguagesTest, FilesThatAreNotLanguageFilesLoadNothing) {
  // The malformed case holds a complete txt_ok element and lacks only the closing root tag. Its
  // text must still stay out, so nothing may reach the tables before the whole file has parsed.
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"malformed", "<languagestrings><string action=\"txt_ok\" value=\"x\"/>"},
      {"wrong root", "<skin><string action=\"txt_ok\" value=\"x\"/></skin>"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Write("bad.xml", c.bytes);
    EXPECT_EQ(LoadLanguage(wxString::FromUTF8(path.c_str())), 0);
    EXPECT_TRUE(GetTextName(Text("txt_ok")).empty());
  }
  EXPECT_EQ(LoadLanguage(wxString::FromUTF8(dir.file("missing.xml").c_str())), 0);
}

// Document types, entities of every kind and cut files: a language file so damaged gives no
// text at all, and nothing of the files an entity names.
TEST_F(LanguagesTest, HostileFilesGiveNoText) {
  // Describes a language file to the shared case builder: the root element's name and a function
  // that wraps a value in one record. The hostile files are built from these two.
  const kova::test::XmlStoreShape language{
      "languagestrings",
      [](const std::string& value) { return "<string action=\"txt_ok\" value=\"" + value + "\"/>"; }};
  // The shape loads when it is whole.
  const std::string whole = Write("whole.xml", kova::test::XmlStoreHead(language) +
                                                   "<languagestrings version=\"100\">\n" +
                                                   language.record("OK") + "\n</languagestrings>\n");
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(whole.c_str())), 1);
  ASSERT_EQ(Utf8(GetTextName(Text("txt_ok"))), "OK");
  for (const kova::test::HostileXmlCase& c : kova::test::HostileXmlCases(language, dir.path())) {
    SCOPED_TRACE(c.what);
    // The whole file has just put "OK" into txt_ok. Without emptying the tables the check for an
    // empty text would fail even when the hostile file was refused.
    SetUp();
    const std::string path = Write("hostile.xml", c.text);
    EXPECT_EQ(LoadLanguage(wxString::FromUTF8(path.c_str())), 0);
    EXPECT_EQ(Utf8(GetTextName(Text("txt_ok"))), "");
    // The check must refuse what the loader refuses. The 0 asks it to leave the file in place.
    EXPECT_EQ(CheckLanguageFile(wxString::FromUTF8(path.c_str()), 0), 0);
  }
}

TEST_F(LanguagesTest, OverlongValuesAreCutOnCharacterBoundaries) {
  // The limit is 4999 bytes. The 4998 letters and the two-byte é make 5000, so a plain cut would
  // keep half of the é; the whole character goes instead and 4998 letters remain. The 4999 letters
  // of the second text just fit and stay complete.
  const std::string longValue = std::string(4998, 'a') + "\xC3\xA9" + "tail";
  const std::string path = Write(
      "lang.xml",
      LanguageFile("language=\"english\"", "<string action=\"txt_ok\" value=\"" + longValue +
                                               "\"/>\n<string action=\"txt_cancel\" value=\"" +
                                               std::string(4999, 'b') + "\"/>\n"));
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(path.c_str())), 1);
  EXPECT_EQ(Utf8(GetTextName(Text("txt_ok"))), std::string(4998, 'a'));
  EXPECT_EQ(GetTextName(Text("txt_cancel")).length(), 4999u);
}

TEST_F(LanguagesTest, CheckLanguageFileReportsAndDeletesBadFiles) {
  const struct {
    const char* label;
    std::string bytes;
    int result;
    const char* line;
  } cases[] = {
      {"good", LanguageFile("language=\"english\"", ""), 1, ""},
      {"malformed", "<languagestrings>", 0, "-- qnt: lang: xml is bad formed\n"},
      {"wrong root", "<skin/>", 0, "-- qnt: lang: xml root element is not languagestrings\n"},
  };
  for (const auto& c : cases) {
    for (int deleteIfBad : {0, 1}) {
      SCOPED_TRACE(std::string(c.label) + (deleteIfBad ? ", delete" : ", keep"));
      // Written anew in each round, since a round that deletes takes the file away.
      const std::string path = Write("check.xml", c.bytes);
      testing::internal::CaptureStdout();
      EXPECT_EQ(CheckLanguageFile(wxString::FromUTF8(path.c_str()), deleteIfBad), c.result);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
      // A good file survives even when deletion is asked for; a bad one survives only when it is
      // not.
      EXPECT_EQ(std::filesystem::exists(path), c.result == 1 || deleteIfBad == 0);
    }
  }
  // A missing file also counts as bad, but prints nothing, unlike the malformed and wrong-root
  // cases.
  testing::internal::CaptureStdout();
  EXPECT_EQ(CheckLanguageFile(wxString::FromUTF8(dir.file("missing.xml").c_str()), 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Keeps the files to be scanned in a subfolder of their own, so that a test decides exactly what a
// scan meets there.
class LanguageScanTest : public LanguagesTest {
 protected:
  // The body stays empty because the scan judges a file by its root element and attributes; no
  // texts are needed to be listed.
  void Language(const std::string& name, const std::string& attributes) {
    Write("langs/" + name, LanguageFile(attributes, ""));
  }
  std::string Folder() const { return dir.file("langs"); }
  wxString FolderW() const { return wxString::FromUTF8(Folder().c_str()); }

  // Flattens each found entry to "locale|language|file name|version" so that one comparison covers
  // content and order. The folder is left out because it is a temporary path.
  std::vector<std::string> Found() const {
    std::vector<std::string> found;
    for (int i = 0; i < cfg_total_languages; ++i) {
      const TQZFoundLanguage& f = cfg_found_languages[i];
      found.push_back(Utf8(f.locale) + "|" + Utf8(f.language) + "|" +
                      std::filesystem::path(Utf8(f.path)).filename().string() + "|" +
                      std::to_string(f.targetVersion));
    }
    return found;
  }
};

// The files are written out of name order, so the sorted result has to come from the scan.
// Versions 219 and 253 lie just outside the range and 220 and 252 on its edges. The others fail
// for a missing version or language, broken XML, another root, another extension, or for being a
// folder. The English file has no locale, so its language name stands in for it.
TEST_F(LanguageScanTest, ListsFilesInNameOrderAndAcceptsVersions220To252) {
  Language("m_v219.xml", "language=\"magyar\" locale=\"Magyar\" targetversion=\"219\"");
  Language("d_v220.xml", "language=\"deutsch\" locale=\"Deutsch\" targetversion=\"220\"");
  Language("z_v252.xml", "language=\"zulu\" locale=\"isiZulu\" targetversion=\"252\"");
  Language("b_v253.xml", "language=\"bosanski\" targetversion=\"253\"");
  Language("n_none.xml", "language=\"norsk\"");
  Language("e_english.xml", "language=\"english\" targetversion=\"240\"");
  Language("a_nolanguage.xml", "locale=\"Nothing\" targetversion=\"240\"");
  Write("langs/c_bad.xml", "<languagestrings language=\"cymraeg\" targetversion=\"240\">");
  Write("langs/f_skin.xml", "<skin language=\"francais\" targetversion=\"240\"/>");
  Write("langs/g_text.txt", LanguageFile("language=\"galego\" targetversion=\"240\"", ""));
  std::filesystem::create_directories(Folder() + "/h_folder.xml");

  ScanForLanguages(FolderW() + "/", nullptr);
  EXPECT_EQ(Found(), (std::vector<std::string>{"Deutsch|deutsch|d_v220.xml|220",
                                               "english|english|e_english.xml|240",
                                               "isiZulu|zulu|z_v252.xml|252"}));
  // The trailing separator is not doubled in the stored paths.
  EXPECT_EQ(Utf8(GetLanguageFilename(0)), Folder() + "/d_v220.xml");
  EXPECT_EQ(Utf8(GetLanguageFilename(2)), Folder() + "/z_v252.xml");
  EXPECT_TRUE(GetLanguageFilename(-1).empty());
  EXPECT_TRUE(GetLanguageFilename(3).empty());
}

TEST_F(LanguageScanTest, ChoiceListsEntriesAndSelectsUsableEnglish) {
  KOVA_REQUIRE_DISPLAY();
  wxDialog parent(nullptr, wxID_ANY, "Languages");
  // Made with new and not deleted here: the dialog is its parent window and destroys its children.
  wxChoice* choice = new wxChoice(&parent, wxID_ANY);
  choice->Append("stale entry");

  Language("a.xml", "language=\"deutsch\" locale=\"Deutsch\" targetversion=\"230\"");
  Language("b.xml", "language=\"english\" targetversion=\"250\"");
  Language("c.xml", "language=\"italiano\" locale=\"Italiano\" targetversion=\"230\"");
  ScanForLanguages(FolderW(), choice);
  ASSERT_EQ(choice->GetCount(), 3u);
  EXPECT_EQ(Utf8(choice->GetString(0)), "Deutsch (deutsch)");
  EXPECT_EQ(Utf8(choice->GetString(1)), "english (english)");
  EXPECT_EQ(Utf8(choice->GetString(2)), "Italiano (italiano)");
  // English is second by file name, so index 1 shows that the selection follows the language and
  // not the first position.
  EXPECT_EQ(choice->GetSelection(), 1);

  // An English file the program cannot use is not listed and must not move the default
  // choice onto whichever file follows it.
  Language("b.xml", "language=\"english\" targetversion=\"300\"");
  ScanForLanguages(FolderW(), choice);
  ASSERT_EQ(choice->GetCount(), 2u);
  EXPECT_EQ(Utf8(choice->GetString(1)), "Italiano (italiano)");
  // Without b.xml the list is Deutsch, Italiano. Keeping the old index 1 would select Italiano, so
  // the selection goes to the first entry.
  EXPECT_EQ(choice->GetSelection(), 0);

  // A folder without usable files leaves an empty choice with nothing selected.
  std::filesystem::remove_all(Folder());
  // The folder has to exist again, since scanning a missing one keeps the earlier results instead
  // of clearing them.
  std::filesystem::create_directories(Folder());
  ScanForLanguages(FolderW(), choice);
  EXPECT_EQ(choice->GetCount(), 0u);
  EXPECT_EQ(cfg_total_languages, 0);
}

// An absent folder is treated differently from an empty one: the scan leaves both the count and
// the found entries as they were.
TEST_F(LanguageScanTest, MissingFolderKeepsPreviousResults) {
  Language("a.xml", "language=\"english\" targetversion=\"240\"");
  ScanForLanguages(FolderW(), nullptr);
  ASSERT_EQ(cfg_total_languages, 1);
  ScanForLanguages(wxString::FromUTF8(dir.file("nowhere").c_str()), nullptr);
  EXPECT_EQ(cfg_total_languages, 1);
  EXPECT_EQ(Utf8(GetLanguageFilename(0)), Folder() + "/a.xml");
}

TEST_F(LanguageScanTest, AtMost32LanguagesAreKept) {
  for (int i = 0; i < 40; ++i) {
    // The padding makes name order equal number order: l02 comes before l10, while l2 would come
    // after it. The 32 kept files are then l00 to l31, and the last index must hold lang31.
    const std::string name = (i < 10 ? "l0" : "l") + std::to_string(i) + ".xml";
    Language(name, "language=\"lang" + std::to_string(i) + "\" targetversion=\"240\"");
  }
  ScanForLanguages(FolderW(), nullptr);
  ASSERT_EQ(cfg_total_languages, kQZMaxLanguages);
  EXPECT_EQ(Utf8(cfg_found_languages[31].language), "lang31");
}

// Only the first %d, %c or %s is replaced, and the value need not match its letter: %s takes the
// number 2. A %% pair is stepped over and stays as it is, so "%%d stays" has no conversion, and
// forms such as %n or %5d are left alone. For %c the number is a character code: 0xE9 gives é,
// while 0 and 0x110000, just above the last Unicode code point, give nothing.
TEST(LanguageSubstitution, PutsOneValueInPlaceOfTheFirstConversion) {
  const struct {
    const char* text;
    int value;
    const char* expected;
  } numbers[] = {
      {"Loop %d beat(s)", 4, "Loop 4 beat(s)"},
      {"DECK %c", 'B', "DECK B"},
      {"Deck %s", 2, "Deck 2"},
      {"%d%%", -7, "-7%%"},
      {"100%% sure: %d", 3, "100%% sure: 3"},
      {"%%d stays", 1, "%%d stays"},
      {"%n %x %5d %", 9, "%n %x %5d %"},
      {"%d and %d", 1, "1 and %d"},
      {"No conversion", 5, "No conversion"},
      {"", 5, ""},
      {"%c", 0, ""},
      {"%c", 0x110000, ""},
      {"%c!", 0xE9, "\xC3\xA9!"},
  };
  for (const auto& c : numbers) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utf8(SubstituteLanguageValue(wxString::FromUTF8(c.text), c.value)), c.expected);
  }

  // The overload for text values puts the value in as it is. The %s and %n inside the file name
  // must come out unchanged, so the result is not searched again for conversions.
  const struct {
    const char* text;
    const char* value;
    const char* expected;
  } texts[] = {
      {"Can not open '%s'", "a %s b %n.mp3", "Can not open 'a %s b %n.mp3'"},
      {"Deck %c", "A", "Deck A"},
      {"%d files", "12", "12 files"},
      {"\xC3\xA9t\xC3\xA9 %s", "\xE2\x98\x85", "\xC3\xA9t\xC3\xA9 \xE2\x98\x85"},
      {"Plain", "x", "Plain"},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(
        Utf8(SubstituteLanguageValue(wxString::FromUTF8(c.text), wxString::FromUTF8(c.value))),
        c.expected);
  }
}

// The English file the application ships gives every text, label and hint.
TEST_F(LanguagesTest, ShippedEnglishFileGivesEveryText) {
  const std::string path = std::string(KOVA_SOURCE_DIR) + "/resources/languages/english.xml";
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  // Deletion has to stay off here, because the path points into the source tree and a file found
  // bad would be removed from it.
  ASSERT_EQ(CheckLanguageFile(wxString::FromUTF8(path.c_str()), 0), 1);
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(path.c_str())), 1);

  for (int id = 1; id < kQZTotalTexts; ++id) {
    EXPECT_FALSE(GetTextName(id).empty()) << "text " << CTXTIDS_REALNAMES[id];
  }
  // QZ_ACTION_LAST is an exclusive bound, and action 0 is skipped because action_none never gets a
  // label or hint.
  for (int action = 1; action < QZ_ACTION_LAST; ++action) {
    EXPECT_FALSE(GetLabelName(action).empty()) << "label " << GetActionName(action);
    EXPECT_FALSE(GetHintName(action).empty()) << "hint " << GetActionName(action);
  }

  // The texts that carry a number or a letter take it through the safe substitution.
  EXPECT_EQ(Utf8(SubstituteLanguageValue(GetTextName(Text("txt_menu_loopbeats")), 8)).find("%"),
            std::string::npos);
  // Looking for the 8 as well shows that the number was put in; a text with no conversion at all
  // would pass the check for a leftover percent sign.
  EXPECT_NE(Utf8(SubstituteLanguageValue(GetTextName(Text("txt_menu_loopbeats")), 8)).find("8"),
            std::string::npos);
  const std::string deckB = Utf8(SubstituteLanguageValue(GetLabelName(Action("label_deck")), 'B'));
  EXPECT_EQ(deckB.find("%"), std::string::npos);
  EXPECT_NE(deckB.find("B"), std::string::npos);

  // It is found by the language scan of the folder it ships in.
  ScanForLanguages(
      wxString::FromUTF8((std::string(KOVA_SOURCE_DIR) + "/resources/languages").c_str()), nullptr);
  bool listed = false;
  for (int i = 0; i < cfg_total_languages; ++i) {
    // The stored path must equal the one built above, character for character, so a second English
    // file elsewhere in the list would not satisfy this.
    listed |=
        Utf8(cfg_found_languages[i].language) == "english" && Utf8(GetLanguageFilename(i)) == path;
  }
  EXPECT_TRUE(listed);
}

}  // namespace
