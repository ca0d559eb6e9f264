// Labels looked up by action name, as the layers below the action table ask for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/QZLanguages.h"
#include "fixtures/TempDir.h"

namespace {

// Loads a two-label language file and checks the lookup by action name: the loaded actions give
// their labels, while an unknown name, action_none and a null pointer give an empty string.
TEST(LanguagesLabelByName, KnownNamesGiveTheirLabelsUnknownOnesNothing) {
  kova::test::TempDir dir;
  const std::string path =
      dir.write("lang.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<languagestrings language=\"english\" locale=\"English\" targetversion=\"252\">\n"
                "  <label action=\"deck_play_pause\" value=\"Play it\"/>\n"
                "  <label action=\"label_loop\" value=\"Round\"/>\n"
                "</languagestrings>\n");
  // The lookups below read what this load puts in the tables, so a failed load ends the test.
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(path.c_str())), 1);
  EXPECT_EQ(GetLabelByName("deck_play_pause"), "Play it");
  EXPECT_EQ(GetLabelByName("label_loop"), "Round");
  EXPECT_EQ(GetLabelByName("no_such_action"), "");
  EXPECT_EQ(GetLabelByName("action_none"), "");
  EXPECT_EQ(GetLabelByName(nullptr), "");
}

}  // namespace
