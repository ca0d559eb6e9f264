/*
 * Runs a preference store against real files in a temporary folder: values go in through setValue,
 * reach disk as XML through saveAll and come back through loadAll, and the bytes, the getters and
 * the change callback are compared on the way. The dirty flag ties the calls together, since
 * setValue and a successful load raise it, a successful save clears it, and saveAll writes nothing
 * while it is down. Changes are logged in globals that are emptied before each test. Later tests
 * make loads and saves fail, and check that the old file, the settings and the flag survive. The
 * last one covers the helper that saves a store and shows a message when that fails.
 */
#include "gui/QZPreferences.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ReadFileBytes;
using kova::test::TempDir;

// The UTF-8 byte order mark and the XML declaration, byte for byte as saveAll writes them. The
// same text starts the input files and the expected output, so a change in the saved header has to
// be made here too.
const std::string kHeader =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

// One call of the change callback. The texts are copied into strings of their own, so a record can
// be read after the callback has returned and its pointers may be gone.
struct Change {
  std::string name;
  QZPreferenceType type;
  int intValue;
  float floatValue;
  std::string stringValue;
  // The last argument of setValue as it reaches the callback; changes that come from a load arrive
  // with 0.
  int tag;
};

// The callback is a plain function and cannot reach the fixture, so it leaves its records in
// globals.
std::vector<Change> g_changes;
QZPreferences* g_lastStore = nullptr;

// Given to a store as its callback. It appends in call order, which lets the tests check the order
// of changes as well as their number.
void RecordChange(QZPreferences* store, const char* name, QZPreferenceType type, int intValue,
                  float floatValue, const char* stringValue, int tag) {
  g_lastStore = store;
  // A std::string cannot be built from a null pointer, so null is logged as empty text. The log
  // therefore cannot tell a null string from an empty one.
  g_changes.push_back({name, type, intValue, floatValue, stringValue ? stringValue : "", tag});
}

// Wraps ready-made pref lines in the header and root element. The lines must bring their own tab
// and newline, because some tests compare the result byte for byte with a saved file.
std::string PrefsFile(const std::string& lines) {
  return kHeader + "<preferences version=\"100\">\n" + lines + "</preferences>\n";
}

class PreferencesTest : public ::testing::Test {
 protected:
  // The globals outlive a test, so without this reset the counts would include the changes of the
  // test before.
  void SetUp() override {
    g_changes.clear();
    g_lastStore = nullptr;
  }
  // A member of the fixture, so each test has its own folder, and it outlives the stores declared
  // in the test body.
  TempDir dir;
};

// The values are set in mixed order and must be saved by the byte value of their names: capitals
// (B is 0x42) before small letters (a is 0x61), and those before 0xC3. The order must not depend
// on a locale.
TEST_F(PreferencesTest, SavedFileHasExactBytesInByteOrderOfNames) {
  const std::string path = dir.file("preferences.xml");
  QZPreferences store(path.c_str(), nullptr);
  store.setValue("b", 2, 0, 0);
  store.setValue("B", 0.5f, 0, 0);
  store.setValue("a", "R&B", 0, 0);
  store.setValue("\xC3\xA9t\xC3\xA9", -7, 0, 0);  // "été": bytes above 127 sort last
  store.setValue("Gain", 1.0f, 0, 0);
  // Floats are written with four decimals. 0.12345f is stored slightly above 0.12345, so it rounds
  // up to 0.1235.
  store.setValue("Small", 0.12345f, 0, 0);
  store.setValue("Neg", -2.5f, 0, 0);
  // Covers the characters that need escaping in an attribute. The tab has to become a character
  // reference, because an XML parser turns a raw tab in an attribute value into a space.
  store.setValue("Quote", "<\"it's\">\tx", 0, 0);

  // Null stands for the path given to the constructor; loadAll takes it the same way.
  ASSERT_EQ(store.saveAll(nullptr), 1);
  EXPECT_EQ(ReadFileBytes(path),
            kHeader +
                "<preferences version=\"100\">\n"
                "\t<pref name=\"B\" value=\"0.5000\" type=\"2\" />\n"
                "\t<pref name=\"Gain\" value=\"1.0000\" type=\"2\" />\n"
                "\t<pref name=\"Neg\" value=\"-2.5000\" type=\"2\" />\n"
                "\t<pref name=\"Quote\" value=\"&lt;&quot;it&#39;s&quot;&gt;&#x09;x\" "
                "type=\"3\" />\n"
                "\t<pref name=\"Small\" value=\"0.1235\" type=\"2\" />\n"
                "\t<pref name=\"a\" value=\"R&amp;B\" type=\"3\" />\n"
                "\t<pref name=\"b\" value=\"2\" type=\"1\" />\n"
                "\t<pref name=\"\xC3\xA9t\xC3\xA9\" value=\"-7\" type=\"1\" />\n"
                "</preferences>\n");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(PreferencesTest, SaveWritesOnlyWhenDirty) {
  const std::string path = dir.file("preferences.xml");
  QZPreferences fresh(path.c_str(), nullptr);
  EXPECT_EQ(fresh.isDirty(), 0);
  // The answer is 1 although nothing is written: it means that no change is left unsaved, not that
  // a file exists.
  EXPECT_EQ(fresh.saveAll(nullptr), 1);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a clean store must not touch the file";

  fresh.setValue("x", 1, 0, 0);
  EXPECT_EQ(fresh.isDirty(), 1);
  ASSERT_EQ(fresh.saveAll(nullptr), 1);
  EXPECT_EQ(fresh.isDirty(), 0);
  const std::string other = dir.file("other.xml");
  // Naming another file does not force a write either, so saveAll cannot be used to export a store
  // that has no changes.
  EXPECT_EQ(fresh.saveAll(other.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(other));

  // Setting the same value again still counts as a change.
  fresh.setValue("x", 1, 0, 0);
  EXPECT_EQ(fresh.isDirty(), 1);
  EXPECT_EQ(fresh.saveAll(other.c_str()), 1);
  // A save writes the complete set of settings. Both files hold just x = 1, so their bytes agree.
  EXPECT_EQ(ReadFileBytes(other), ReadFileBytes(path));
}

TEST_F(PreferencesTest, LoadFiresCallbackPerSettingAndRoundTrips) {
  const std::string path = dir.file("preferences.xml");
  {
    // A store of its own in an inner scope, so the store loaded below can know nothing but what
    // the file says.
    QZPreferences writer(path.c_str(), nullptr);
    writer.setValue("Volume", 80, 0, 0);
    writer.setValue("Balance", 0.25f, 0, 0);
    writer.setValue("Skin", "Dark & \xE2\x98\x85", 0, 0);
    ASSERT_EQ(writer.saveAll(nullptr), 1);
  }

  QZPreferences store(path.c_str(), RecordChange);
  store.loadAll(nullptr);
  // Volume was set first but is reported last, because the file holds the names sorted: Balance,
  // Skin, Volume.
  ASSERT_EQ(g_changes.size(), 3u);
  EXPECT_EQ(g_lastStore, &store);
  // File order, which is the name order of the writer.
  EXPECT_EQ(g_changes[0].name, "Balance");
  EXPECT_EQ(g_changes[0].type, QZ_PREFERENCE_FLOAT);
  EXPECT_FLOAT_EQ(g_changes[0].floatValue, 0.25f);
  // The arguments that do not belong to the type of the setting arrive as 0 or empty text.
  EXPECT_EQ(g_changes[0].intValue, 0);
  EXPECT_EQ(g_changes[0].stringValue, "");
  EXPECT_EQ(g_changes[1].name, "Skin");
  EXPECT_EQ(g_changes[1].type, QZ_PREFERENCE_STRING);
  EXPECT_EQ(g_changes[1].stringValue, "Dark & \xE2\x98\x85");
  EXPECT_EQ(g_changes[2].name, "Volume");
  EXPECT_EQ(g_changes[2].type, QZ_PREFERENCE_INT);
  EXPECT_EQ(g_changes[2].intValue, 80);
  for (const Change& c : g_changes) EXPECT_EQ(c.tag, 0);

  EXPECT_EQ(store.isDirty(), 1) << "a load makes the store dirty, so the next save writes";
  int volume = 0;
  EXPECT_EQ(store.getValue("Volume", volume), 1);
  EXPECT_EQ(volume, 80);
  char skin[kQZPreferenceStringSize];
  EXPECT_EQ(store.getValue("Skin", skin, sizeof(skin)), 1);
  EXPECT_STREQ(skin, "Dark & \xE2\x98\x85");
  EXPECT_EQ(store.getValueType("Balance"), QZ_PREFERENCE_FLOAT);

  const std::string copy = dir.file("copy.xml");
  // This save writes only because the load raised the dirty flag. Equal bytes show that neither
  // the float nor the escaped text changed on the way through.
  ASSERT_EQ(store.saveAll(copy.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(path));
}

// Of the eleven entries five are accepted. The others lack a name, have an empty one, lack a type,
// have type 7, use another element name, or are strings without a value.
TEST_F(PreferencesTest, LoadReplacesSettingsAndSkipsBadEntries) {
  const std::string path =
      dir.write("preferences.xml",
                PrefsFile("\t<pref name=\"Twice\" value=\"1\" type=\"1\" />\n"
                          "\t<pref name=\"Seven\" value=\"1\" type=\"7\" />\n"
                          "\t<pref value=\"1\" type=\"1\" />\n"
                          "\t<pref name=\"\" value=\"1\" type=\"1\" />\n"
                          "\t<pref name=\"NoType\" value=\"1\" />\n"
                          "\t<setting name=\"Other\" value=\"1\" type=\"1\" />\n"
                          "\t<pref name=\"NoInt\" type=\"1\" />\n"
                          "\t<pref name=\"NoFloat\" type=\"2\" />\n"
                          "\t<pref name=\"NoString\" type=\"3\" />\n"
                          "\t<pref name=\"Ent&quot;ity\" value=\"&lt;x&gt;\" type=\"3\" />\n"
                          "\t<pref name=\"Twice\" value=\"2\" type=\"1\" />\n"));
  QZPreferences store(path.c_str(), RecordChange);
  store.setValue("Old", 5, 0, 0);
  // Setting Old has already fired the callback; clearing here leaves just the changes made by the
  // load.
  g_changes.clear();

  store.loadAll(path.c_str());
  std::vector<std::string> names;
  for (const Change& c : g_changes) names.push_back(c.name);
  // Twice is reported for both of its entries, so a listener sees value 1 and then 2, and the last
  // call matches what the store keeps.
  EXPECT_EQ(names, (std::vector<std::string>{"Twice", "NoInt", "NoFloat", "Ent\"ity", "Twice"}));

  int value = 0;
  EXPECT_EQ(store.getValue("Twice", value), 1);
  EXPECT_EQ(value, 2) << "the later of two equal names wins";
  EXPECT_EQ(store.getValue("NoInt", value), 1);
  // An integer entry without a value is kept and reads as -1, while a float without one becomes 0
  // and a string without one is skipped.
  EXPECT_EQ(value, -1);
  EXPECT_EQ(store.getValueType("NoFloat"), QZ_PREFERENCE_FLOAT);
  EXPECT_FLOAT_EQ(g_changes[2].floatValue, 0.0f);
  // Old is in the list because a successful load replaces the whole set and does not merge into
  // it.
  for (const char* skipped : {"Old", "Seven", "NoType", "Other", "NoString", ""}) {
    EXPECT_EQ(store.getValueType(skipped), QZ_PREFERENCE_NONE) << skipped;
  }

  // A name that arrived with an entity in it is written escaped, so the file stays
  // readable and gives the same settings back.
  const std::string copy = dir.file("copy.xml");
  ASSERT_EQ(store.saveAll(copy.c_str()), 1);
  EXPECT_NE(ReadFileBytes(copy).find("name=\"Ent&quot;ity\" value=\"&lt;x&gt;\""),
            std::string::npos);
  QZPreferences reread(copy.c_str(), nullptr);
  reread.loadAll(nullptr);
  char text[kQZPreferenceStringSize];
  EXPECT_EQ(reread.getValue("Ent\"ity", text, sizeof(text)), 1);
  EXPECT_STREQ(text, "<x>");
  EXPECT_EQ(reread.getValue("Twice", value), 1);
  EXPECT_EQ(value, 2);
}

TEST_F(PreferencesTest, UnreadableFileChangesNothing) {
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"malformed", kHeader + "<preferences version=\"100\">\n\t<pref name=\"A\" "},
      {"wrong root", kHeader + "<settings version=\"100\">\n</settings>\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.write("bad.xml", c.bytes);
    QZPreferences store(path.c_str(), RecordChange);
    store.setValue("Keep", 3, 0, 0);
    std::remove(dir.file("keep.xml").c_str());
    // Saving first lowers the dirty flag, so the check for 0 after the load shows that a failed
    // load does not raise it. Without this save the flag would still be up from setValue.
    ASSERT_EQ(store.saveAll(dir.file("keep.xml").c_str()), 1);
    // Drops the record of setting Keep, so an empty log means that the load reported nothing.
    g_changes.clear();
    store.loadAll(nullptr);
    EXPECT_TRUE(g_changes.empty());
    EXPECT_EQ(store.isDirty(), 0);
    int value = 0;
    EXPECT_EQ(store.getValue("Keep", value), 1);
    EXPECT_EQ(value, 3);
  }
  // A missing file counts as a failed load too: no callback and no dirty flag.
  QZPreferences store(dir.file("missing.xml").c_str(), RecordChange);
  store.loadAll(nullptr);
  EXPECT_TRUE(g_changes.empty());
  EXPECT_EQ(store.isDirty(), 0);
}

// A file that cannot be read is renamed before anything can be saved over it. The application then
// registers its defaults and saves, which would otherwise destroy what the user might still
// recover.
TEST_F(PreferencesTest, AnUnreadableFileIsKeptAsideAndNotWrittenOver) {
  const std::string damaged = kHeader + "<preferences version=\"100\">\n\t<pref name=\"Sk";
  const std::string path = dir.write("preferences.xml", damaged);
  // Takes the first number, so the damaged file has to go to .damaged-2 and must not replace the
  // earlier copy.
  dir.write("preferences.xml.damaged-1", "kept by an earlier run");
  QZPreferences store(path.c_str(), RecordChange);
  store.loadAll(nullptr);
  EXPECT_TRUE(g_changes.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ReadFileBytes(path + ".damaged-2"), damaged);
  // The defaults the application registers are saved to a new file.
  store.setValue("Skin", "default", 1, 0);
  ASSERT_EQ(store.saveAll(nullptr), 1);
  EXPECT_EQ(ReadFileBytes(path),
            PrefsFile("\t<pref name=\"Skin\" value=\"default\" type=\"3\" />\n"));
  EXPECT_EQ(ReadFileBytes(path + ".damaged-2"), damaged);
  EXPECT_EQ(ReadFileBytes(path + ".damaged-1"), "kept by an earlier run");

  // The same for a file named in the call.
  const std::string other = dir.write("other.xml", "<settings/>");
  // This file is well-formed but has the wrong root element, and that also gets it moved aside.
  // The numbering goes by file name, so it starts at 1 again.
  store.loadAll(other.c_str());
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(ReadFileBytes(other + ".damaged-1"), "<settings/>");
}

TEST_F(PreferencesTest, OnlyIfAbsentRegistersDefaultsWithoutOverriding) {
  QZPreferences store(dir.file("p.xml").c_str(), RecordChange);
  store.setValue("Stored", "text", 0, 0);
  g_changes.clear();

  // The name alone decides: an existing setting is left as it is even when the default has another
  // type, as the int and float here do.
  store.setValue("Stored", 5, 1, 0);
  store.setValue("Stored", 0.5f, 1, 0);
  store.setValue("Stored", "other", 1, 0);
  // A refused default must stay silent, or a listener would apply a value that the store does not
  // hold.
  EXPECT_TRUE(g_changes.empty());
  char text[kQZPreferenceStringSize];
  EXPECT_EQ(store.getValue("Stored", text, sizeof(text)), 1);
  EXPECT_STREQ(text, "text");

  store.setValue("New", 9, 1, 0);
  ASSERT_EQ(g_changes.size(), 1u);
  EXPECT_EQ(g_changes[0].name, "New");
  EXPECT_EQ(g_changes[0].type, QZ_PREFERENCE_INT);
  EXPECT_EQ(g_changes[0].intValue, 9);
  EXPECT_EQ(g_changes[0].tag, 0);

  // Without onlyIfAbsent the record is replaced, type and all.
  store.setValue("Stored", 4, 0, 1);
  ASSERT_EQ(g_changes.size(), 2u);
  EXPECT_EQ(g_changes[1].tag, 1);
  EXPECT_EQ(g_changes[1].stringValue, "");
  EXPECT_EQ(store.getValueType("Stored"), QZ_PREFERENCE_INT);
  // The setting is an int now, so the text getter refuses it and empties the buffer. The old text
  // must not show through.
  EXPECT_EQ(store.getValue("Stored", text, sizeof(text)), 0);
  EXPECT_STREQ(text, "");
}

TEST_F(PreferencesTest, GettersRefuseOtherTypes) {
  // Without a path and a callback the store still works in memory.
  QZPreferences store(nullptr, nullptr);
  store.setValue("Int", 12, 0, 0);
  store.setValue("Str", "abc", 0, 0);
  store.setValue("Flt", 1.5f, 0, 0);

  char text[kQZPreferenceStringSize];
  // Junk goes in first so that the check can tell an emptied buffer from one that was never
  // touched.
  strcpy(text, "junk");
  EXPECT_EQ(store.getValue("Int", text, sizeof(text)), 0);
  EXPECT_STREQ(text, "");
  strcpy(text, "junk");
  EXPECT_EQ(store.getValue("Missing", text, sizeof(text)), 0);
  EXPECT_STREQ(text, "");
  // A null buffer is refused with 0 even though the setting exists and has the right type.
  EXPECT_EQ(store.getValue("Str", static_cast<char*>(nullptr), kQZPreferenceStringSize), 0);

  // 99 plays the part of the junk above: a refused read must set the number to 0.
  int value = 99;
  EXPECT_EQ(store.getValue("Str", value), 0);
  EXPECT_EQ(value, 0);
  value = 99;
  // There is no conversion between number types: 1.5 is refused and gives 0, not 1.
  EXPECT_EQ(store.getValue("Flt", value), 0);
  EXPECT_EQ(value, 0);
  value = 99;
  EXPECT_EQ(store.getValue("Missing", value), 0);
  EXPECT_EQ(value, 0);

  EXPECT_EQ(store.getValueType("Int"), QZ_PREFERENCE_INT);
  EXPECT_EQ(store.getValueType("Flt"), QZ_PREFERENCE_FLOAT);
  EXPECT_EQ(store.getValueType("Str"), QZ_PREFERENCE_STRING);
  EXPECT_EQ(store.getValueType("int"), QZ_PREFERENCE_NONE) << "names are case-sensitive";
}

// At most 127 bytes are kept, and the cut moves back when it would split a UTF-8 character. With
// 126 letters and a 2-byte character the text has 128 bytes; cutting at 127 would leave half a
// character, so 126 remain. With 125 letters the character ends exactly at 127 and stays.
TEST_F(PreferencesTest, StringsAreCutTo127BytesOnCharacterBoundaries) {
  const struct {
    const char* label;
    std::string value;
    std::string stored;
  } cases[] = {
      {"200 ASCII bytes", std::string(200, 'x'), std::string(127, 'x')},
      {"exactly 127", std::string(127, 'y'), std::string(127, 'y')},
      {"2-byte char across the cut", std::string(126, 'a') + "\xC3\xA9", std::string(126, 'a')},
      {"2-byte char ending at 127", std::string(125, 'a') + "\xC3\xA9" + "z",
       std::string(125, 'a') + "\xC3\xA9"},
      {"3-byte char across the cut", std::string(125, 'a') + "\xE2\x82\xAC", std::string(125, 'a')},
      {"4-byte char across the cut", std::string(124, 'a') + "\xF0\x9F\x8E\xB5",
       std::string(124, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QZPreferences store(nullptr, RecordChange);
    g_changes.clear();
    store.setValue("S", c.value.c_str(), 0, 0);
    char text[kQZPreferenceStringSize];
    ASSERT_EQ(store.getValue("S", text, sizeof(text)), 1);
    EXPECT_EQ(std::string(text), c.stored);
    ASSERT_EQ(g_changes.size(), 1u);
    // The callback gets the shortened text and not the one passed in, so a listener and the store
    // agree.
    EXPECT_EQ(g_changes[0].stringValue, c.stored);
  }
  QZPreferences store(nullptr, nullptr);
  // A null text is stored as an empty string: the setting exists, and reading it succeeds.
  store.setValue("Null", static_cast<const char*>(nullptr), 0, 0);
  char text[kQZPreferenceStringSize];
  EXPECT_EQ(store.getValue("Null", text, sizeof(text)), 1);
  EXPECT_STREQ(text, "");
}

// A buffer smaller than the text gets as many whole characters as fit beside the terminator, and
// the call still answers 1. Size 5 leaves four bytes, room for three letters and half of the next
// character, so three are copied. Size 9 leaves eight; six are used and the last character needs
// three.
TEST_F(PreferencesTest, TextCopiesStayInsideTheCallersBuffer) {
  QZPreferences store(nullptr, nullptr);
  // "Caf\u00e9 \u20ac" : 4 ASCII bytes, a 2-byte, a space, a 3-byte character (10 bytes).
  const std::string value = "Caf\xC3\xA9 \xE2\x82\xAC";
  store.setValue("S", value.c_str(), 0, 0);
  const struct {
    size_t size;
    std::string copied;
  } cases[] = {
      {1, ""},
      {4, "Caf"},
      {5, "Caf"},  // the 2-byte character does not fit whole
      {6, "Caf\xC3\xA9"},
      {9, "Caf\xC3\xA9 "},  // nor does the 3-byte one
      {11, value},
      {kQZPreferenceStringSize, value},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The buffer sits inside a larger block whose bytes past it must stay as they were.
    std::vector<char> block(c.size + 64, 'Z');
    ASSERT_EQ(store.getValue("S", block.data(), c.size), 1);
    EXPECT_EQ(std::string(block.data()), c.copied);
    for (size_t i = c.size; i < block.size(); ++i) ASSERT_EQ(block[i], 'Z') << "byte " << i;
  }
  char untouched = 'Z';
  // With size 0 there is no room even for the terminator, so the call is refused and writes
  // nothing. Other refusals empty the buffer.
  EXPECT_EQ(store.getValue("S", &untouched, 0), 0);
  EXPECT_EQ(untouched, 'Z');
}

TEST_F(PreferencesTest, SaveBlanksControlCharactersOfStoredStrings) {
  const std::string path = dir.file("p.xml");
  QZPreferences store(path.c_str(), nullptr);
  // The literal is split because a hex escape takes every hex digit that follows: joined with the
  // b, it would become the single character 0x1B.
  store.setValue("S",
                 "a\x01"
                 "b\nc",
                 0, 0);
  ASSERT_EQ(store.saveAll(nullptr), 1);
  // XML 1.0 has no way to write the character 0x01, not even as a reference, so it becomes a
  // space. A newline is allowed and is kept as a reference.
  EXPECT_NE(ReadFileBytes(path).find("value=\"a b&#x0A;c\""), std::string::npos);
  char text[kQZPreferenceStringSize];
  store.getValue("S", text, sizeof(text));
  // After the save the store holds the space too, so memory and file do not differ.
  EXPECT_STREQ(text, "a b\nc");
}

// Names are cut by the same rule as values. The 2-byte character would take bytes 127 and 128, so
// it is dropped whole and 126 letters remain.
TEST_F(PreferencesTest, LongNamesFromTheFileAreCut) {
  const std::string longName = std::string(126, 'n') + "\xC3\xA9" + "tail";
  const std::string path = dir.write(
      "p.xml", PrefsFile("\t<pref name=\"" + longName + "\" value=\"1\" type=\"1\" />\n"));
  QZPreferences store(path.c_str(), RecordChange);
  store.loadAll(nullptr);
  ASSERT_EQ(g_changes.size(), 1u);
  EXPECT_EQ(g_changes[0].name, std::string(126, 'n'));
}

TEST_F(PreferencesTest, FailedWriteToUnwritableFolderKeepsOldFileAndStaysDirty) {
  const std::string old = PrefsFile("\t<pref name=\"Old\" value=\"1\" type=\"1\" />\n");
  const std::string path = dir.write("preferences.xml", old);
  QZPreferences store(path.c_str(), nullptr);
  ASSERT_EQ(store.loadAll(nullptr), 1);
  store.setValue("New", 2, 0, 0);
  {
    // The scope ends before the checks, so the folder is writable again when the second save runs.
    kova::test::UnwritableFolder guard(dir.path());
    // Some accounts, such as root, can write regardless of the permissions, and the failure could
    // not be produced for them.
    if (!guard.active()) GTEST_SKIP() << "cannot make a folder unwritable here";
    EXPECT_EQ(store.saveAll(nullptr), 0);
  }
  EXPECT_EQ(ReadFileBytes(path), old);
  // The flag must stay up after a failed save. If it went down, the next save would do nothing and
  // the change would be lost.
  EXPECT_EQ(store.isDirty(), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
  // Once the folder can be written again, the next save succeeds.
  EXPECT_EQ(store.saveAll(nullptr), 1);
  EXPECT_NE(ReadFileBytes(path).find("name=\"New\""), std::string::npos);
}

TEST_F(PreferencesTest, WriteFailingHalfwayKeepsOldFile) {
  const std::string old = PrefsFile("\t<pref name=\"Old\" value=\"1\" type=\"1\" />\n");
  const std::string path = dir.write("preferences.xml", old);
  QZPreferences store(path.c_str(), nullptr);
  ASSERT_EQ(store.loadAll(nullptr), 1);
  // 200 names of more than 100 bytes give a file above 20,000 bytes, far past the limit of 4096
  // set below, so the write starts well and then fails.
  for (int i = 0; i < 200; ++i) {
    store.setValue((std::string(100, 'n') + std::to_string(i)).c_str(), i, 0, 0);
  }
  // A file size limit stands in for a full disk: the writes past it fail.
  int result;
  {
    kova::test::ScopedFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    // The result is only kept here and is checked once the limit is lifted.
    result = store.saveAll(nullptr);
  }

  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileBytes(path), old);
  EXPECT_EQ(store.isDirty(), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
  EXPECT_EQ(store.saveAll(nullptr), 1);
  // The names alone come to 20,000 bytes, so a larger file shows that the second save wrote all of
  // them.
  EXPECT_GT(ReadFileBytes(path).size(), 200u * 100u);
}

TEST_F(PreferencesTest, SaveFailsWhenTheFileCannotBeCreated) {
  // saveAll does not create missing folders; it fails and leaves the store dirty.
  QZPreferences store(dir.file("no/such/folder/preferences.xml").c_str(), nullptr);
  store.setValue("A", 1, 0, 0);
  EXPECT_EQ(store.saveAll(nullptr), 0);
  EXPECT_EQ(store.isDirty(), 1);

  // A folder that took the file's place after the start cannot be replaced either.
  QZPreferences taken(dir.file("taken").c_str(), nullptr);
  // Nothing exists at this path yet. The folder is made after the load, so it is the save that has
  // to cope with it.
  EXPECT_EQ(taken.loadAll(nullptr), 0);
  taken.setValue("A", 1, 0, 0);
  // The inner folder keeps the outer one from being empty, so it can neither be replaced by a file
  // nor be removed without loss.
  std::filesystem::create_directories(dir.file("taken/inside"));
  EXPECT_EQ(taken.saveAll(nullptr), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken/inside")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
  EXPECT_EQ(taken.isDirty(), 1);
}

}  // namespace

namespace {

// loadAll and wasLoaded must give the same answer. A preferences element without entries counts as
// read, so 1 does not promise that there are any settings.
TEST_F(PreferencesTest, LoadAnswersAndRemembersWhetherAFileWasRead) {
  const struct {
    const char* label;
    const char* bytes;  // null: no file
    int result;
  } cases[] = {
      {"missing", nullptr, 0},
      {"wrong root", "<settings/>", 0},
      {"settings", "<preferences version=\"100\"></preferences>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.file(std::string(c.label) + ".xml");
    // The missing case writes no file; the label only makes up a path that leads nowhere.
    if (c.bytes) dir.write(std::string(c.label) + ".xml", kHeader + c.bytes);
    QZPreferences store(path.c_str(), nullptr);
    EXPECT_EQ(store.wasLoaded(), 0);
    EXPECT_EQ(store.loadAll(nullptr), c.result);
    EXPECT_EQ(store.wasLoaded(), c.result);
  }
}

TEST_F(PreferencesTest, SaveOrSayWritesWhatChangedAndReportsAFailedSave) {
  // Takes the place of the real user interface and records message boxes, so a failed save can be
  // checked without a window.
  kova::test::ScriptedUiHooks ui;
  // Having no store counts as success, so a caller need not check for one first.
  EXPECT_EQ(SavePreferencesOrSay(nullptr), 1);

  // Nothing read and nothing changed: no file appears.
  QZPreferences untouched(dir.file("untouched.xml").c_str(), nullptr);
  EXPECT_EQ(SavePreferencesOrSay(&untouched), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("untouched.xml")));

  QZPreferences changed(dir.file("changed.xml").c_str(), nullptr);
  changed.setValue("A", 1, 0, 0);
  EXPECT_EQ(SavePreferencesOrSay(&changed), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.file("changed.xml")));
  // Checked before the failing save, so the one box counted below must come from that save.
  EXPECT_TRUE(ui.MessageBoxCalls().empty());

  const std::string nowhere = dir.file("no/such/folder/preferences.xml");
  QZPreferences failing(nowhere.c_str(), nullptr);
  failing.setValue("A", 1, 0, 0);
  EXPECT_EQ(SavePreferencesOrSay(&failing), 0);
  ASSERT_EQ(ui.MessageBoxCalls().size(), 1u);
  // The message has to name the file, so that the user can see which place could not be written.
  EXPECT_TRUE(ui.MessageBoxCalls()[0].message.Contains(wxString::FromUTF8(nowhere.c_str())));
  EXPECT_EQ(failing.isDirty(), 1) << "the change is still there for a later save";
}

}  // namespace
