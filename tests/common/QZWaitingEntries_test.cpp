// An entry of a store that names something not there now is kept as it stood in the file and
// written back in its place: the scan that finds each element's bytes, the file read once that
// gives them, the places the entries keep while the owner's own entries change, and the one
// message that tells them.
#include "common/QZWaitingEntries.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZXmlUtils.h"
#include "fixtures/EarlierStoreNotices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "fixtures/XmlNamespaces.h"

namespace {

using kova::test::TempDir;

std::vector<std::string> ChildElements(const std::string& bytes, bool* read = nullptr) {
  std::vector<XmlExtent> extents;
  const bool ok = FindRootChildElements(bytes, extents);
  if (read) *read = ok;
  std::vector<std::string> elements;
  for (const XmlExtent& e : extents) elements.push_back(bytes.substr(e.begin, e.end - e.begin));
  return elements;
}

}  // namespace

// Every case is a well-formed document, as libxml2 agrees; the scan finds the same elements.
TEST(FindRootChildElements, FindsEachChildOfTheRootAsItStands) {
  struct Case {
    const char* what;
    std::string document;
    std::vector<std::string> children;
  };
  const std::vector<Case> cases = {
      {"plain", "<r><a/><b x=\"1\">t</b></r>", {"<a/>", "<b x=\"1\">t</b>"}},
      {"mark, declaration, comments and instructions around and inside",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- <r><fake/></r> -->\n"
       "<?pi <a> ?>\n<r>\n<!-- <x/> --><a/>\n<?p <b/> ?></r>\n",
       {"<a/>"}},
      {"'>' and '/>' inside quoted values, both quotes",
       "<r><a v=\"1>2\" w='3/>4'/><b q='\"' s=\"'>\">x</b></r>",
       {"<a v=\"1>2\" w='3/>4'/>", "<b q='\"' s=\"'>\">x</b>"}},
      {"CDATA holding an end tag and a start tag",
       "<r><a><![CDATA[</a><b>]]></a><c/></r>",
       {"<a><![CDATA[</a><b>]]></a>", "<c/>"}},
      {"children of the same name nested",
       "<r><a><a><a/></a></a><a/></r>",
       {"<a><a><a/></a></a>", "<a/>"}},
      {"white space inside tags",
       "<r><a\n  x = \"1\"\n/><b\t></b\n></r>",
       {"<a\n  x = \"1\"\n/>", "<b\t></b\n>"}},
      {"'>' in text and references",
       "<r>1 &gt; 0 > -1 <a>x &gt; y &#x3C;</a> 2 > 1 </r>",
       {"<a>x &gt; y &#x3C;</a>"}},
      {"an empty root", "<r/>", {}},
      {"a root of text alone", "<r>text</r>", {}},
      {"a document type whose subset holds '>' and ']'",
       "<!DOCTYPE r [<!ENTITY e \"a>]b\"><!-- ]> --><?p ]> ?>]>\n<r><a/></r>",
       {"<a/>"}},
      {"a comment holding '>' and '-'", "<r><!-- a > b - c --><a/></r>", {"<a/>"}},
      {"names and values beyond ASCII",
       "<r><\xC3\xA9 \xC3\xBC=\"\xC3\xB1>\"/><b>\xE2\x98\x85</b></r>",
       {"<\xC3\xA9 \xC3\xBC=\"\xC3\xB1>\"/>", "<b>\xE2\x98\x85</b>"}},
      {"markup after the root", "<r><a/></r>\n<!-- <b/> --><?x <c/> ?>\n", {"<a/>"}},
      {"a deep child with a comment and an instruction inside",
       "<r><a><b><!-- </a> --><?q </b> ?><c x=\"/a>\"/></b></a></r>",
       {"<a><b><!-- </a> --><?q </b> ?><c x=\"/a>\"/></b></a>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xmlDoc* doc = xmlReadMemory(c.document.data(), static_cast<int>(c.document.size()), "x",
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr) << "the case is well-formed";
    xmlFreeDoc(doc);
    bool read = false;
    EXPECT_EQ(ChildElements(c.document, &read), c.children);
    EXPECT_TRUE(read);
  }
}

TEST(FindRootChildElements, BytesCutShortReadAsNoDocument) {
  for (const std::string& cut : {std::string(), std::string("no markup"), std::string("<r><a/>"),
                                 std::string("<r><!-- </r>"), std::string("<r><a b=\"></r>"),
                                 std::string("<r><![CDATA[</r>"), std::string("<?xml ")}) {
    SCOPED_TRACE(cut);
    bool read = true;
    EXPECT_TRUE(ChildElements(cut, &read).empty());
    EXPECT_FALSE(read);
  }
}

TEST(XmlFileElements, GivesEachChildElementAsTheFileHoldsIt) {
  TempDir dir;
  const std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
      "<effects version=\"100\">\n"
      "<effect  name=\"A &amp; B\"\tfilename='/x>y' >\r\n<param id=\"0\" val=\"1\"/>\n</effect>\n"
      "<!-- a comment -->\n<other/>\n</effects>\n";
  const std::string path = dir.write("chain.xml", text);
  const XmlFileElements file(path.c_str(), "effects");
  ASSERT_NE(file.Root(), nullptr);
  std::vector<std::string> elements;
  std::vector<std::string> others;
  for (xmlNode* node = file.Root()->children; node; node = node->next) {
    (node->type == XML_ELEMENT_NODE ? elements : others).push_back(file.ElementBytes(node));
  }
  EXPECT_EQ(elements,
            (std::vector<std::string>{
                "<effect  name=\"A &amp; B\"\tfilename='/x>y' >\r\n<param id=\"0\" val=\"1\"/>\n"
                "</effect>",
                "<other/>"}));
  for (const std::string& other : others) EXPECT_EQ(other, "") << "text and comments are no entry";
  EXPECT_EQ(file.ElementBytes(file.Root()), "") << "only the root's children";
}

TEST(XmlFileElements, AFileThatDoesNotReadWholeGivesNoRoot) {
  TempDir dir;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut short", "<effects><effect name=\"a\"/>"},
      {"another root", "<sampler><sample/></sampler>"},
      {"a document type",
       "<!DOCTYPE effects [<!ENTITY e \"x\">]><effects><effect n=\"&e;\"/></effects>"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("f.xml", c.text);
    EXPECT_EQ(XmlFileElements(path.c_str(), "effects").Root(), nullptr);
  }
  EXPECT_EQ(XmlFileElements(dir.file("missing.xml").c_str(), "effects").Root(), nullptr);
}

// A file in another encoding than the program's: the element comes as libxml2 writes it in
// UTF-8, which reads back to the same values in the UTF-8 file the program writes.
TEST(XmlFileElements, AnotherEncodingGivesTheSameElementInUtf8) {
  TempDir dir;
  const std::string path = dir.write(
      "latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r><a n=\"caf\xE9\"/></r>\n");
  const XmlFileElements file(path.c_str(), "r");
  ASSERT_NE(file.Root(), nullptr);
  xmlNode* a = file.Root()->children;
  ASSERT_NE(a, nullptr);
  const std::string element = file.ElementBytes(a);
  const std::string again = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>" + element + "</r>";
  xmlDoc* doc =
      xmlReadMemory(again.data(), static_cast<int>(again.size()), "x", nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr) << element;
  xmlChar* n = xmlGetProp(xmlDocGetRootElement(doc)->children, BAD_CAST "n");
  ASSERT_NE(n, nullptr) << element;
  EXPECT_STREQ(reinterpret_cast<const char*>(n), "caf\xC3\xA9");
  xmlFree(n);
  xmlFreeDoc(doc);
}

// An element kept from a file whose root declares namespaces is written back under a root
// the program writes, which declares none: the declarations it takes from the root go on its
// own start tag, so that it reads again and means what it meant. One that takes none stays
// exactly its bytes.
TEST(XmlFileElements, AnElementTakesAlongTheRootsNamespacesItUses) {
  struct Case {
    const char* what;
    std::string document;  // the element is the root's first child
    std::string element;
  };
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::vector<Case> cases = {
      {"a prefix of the root on an attribute",
       "<effects xmlns:dj=\"urn:dj-notes\"><effect name=\"a\" dj:note=\"warm\"/></effects>",
       "<effect xmlns:dj=\"urn:dj-notes\" name=\"a\" dj:note=\"warm\"/>"},
      {"no prefix used: byte for byte",
       "<effects xmlns:dj=\"urn:dj-notes\"><effect  name='a'\r\n/></effects>",
       "<effect  name='a'\r\n/>"},
      {"the root's default namespace",
       "<effects xmlns=\"urn:chains\"><effect name=\"a\"><param id=\"0\"/></effect></effects>",
       "<effect xmlns=\"urn:chains\" name=\"a\"><param id=\"0\"/></effect>"},
      {"a prefix used deep inside, the name on a line of its own",
       "<effects xmlns:dj=\"urn:dj\"><effect\nname=\"a\"><p><dj:c/></p></effect></effects>",
       "<effect xmlns:dj=\"urn:dj\"\nname=\"a\"><p><dj:c/></p></effect>"},
      {"a prefixed element", "<r xmlns:dj=\"urn:dj\"><dj:e>t</dj:e></r>",
       "<dj:e xmlns:dj=\"urn:dj\">t</dj:e>"},
      {"the element declares the prefix again itself",
       "<r xmlns:dj=\"urn:1\"><e xmlns:dj=\"urn:2\" dj:n=\"1\"><dj:c/></e></r>",
       "<e xmlns:dj=\"urn:2\" dj:n=\"1\"><dj:c/></e>"},
      {"a child declares it, the element uses the root's",
       "<r xmlns:dj=\"urn:1\"><e dj:n=\"1\"><c xmlns:dj=\"urn:2\" dj:m=\"2\"/></e></r>",
       "<e xmlns:dj=\"urn:1\" dj:n=\"1\"><c xmlns:dj=\"urn:2\" dj:m=\"2\"/></e>"},
      {"XML's own prefix needs no declaration", "<r><e xml:lang=\"fi\"/></r>",
       "<e xml:lang=\"fi\"/>"},
      {"two prefixes, in the order used; a name to escape",
       "<r xmlns:a=\"http://dj.example/n?x=1&amp;y=2\" xmlns:b='urn:b' xmlns:c=\"urn:c\">"
       "<e b:x=\"1\" a:y=\"2\"/></r>",
       "<e xmlns:b=\"urn:b\" xmlns:a=\"http://dj.example/n?x=1&amp;y=2\" b:x=\"1\" a:y=\"2\"/>"},
      {"a prefix and the default at once",
       "<r xmlns=\"urn:d\" xmlns:dj=\"urn:dj\"><e dj:n=\"1\"/></r>",
       "<e xmlns=\"urn:d\" xmlns:dj=\"urn:dj\" dj:n=\"1\"/>"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("in.xml", head + c.document);
    xmlDoc* original = xmlReadMemory(c.document.data(), static_cast<int>(c.document.size()), "x",
                                     nullptr, XML_PARSE_NONET);
    ASSERT_NE(original, nullptr);
    const xmlNode* root = xmlDocGetRootElement(original);
    const XmlFileElements kept(path.c_str(), reinterpret_cast<const char*>(root->name));
    ASSERT_NE(kept.Root(), nullptr);
    xmlNode* element = kept.Root()->children;
    ASSERT_NE(element, nullptr);
    const std::string bytes = kept.ElementBytes(element);
    EXPECT_EQ(bytes, c.element);

    // Written back under the program's own root, it reads whole and means the same.
    const std::string again =
        dir.write("again.xml", head + "<again version=\"100\">\n" + bytes + "\n</again>\n");
    const XmlFileElements read(again.c_str(), "again");
    ASSERT_NE(read.Root(), nullptr) << "the file the close writes must read again";
    xmlNode* back = read.Root()->children;
    while (back && back->type != XML_ELEMENT_NODE) back = back->next;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kova::test::NamespacedNames(back), kova::test::NamespacedNames(element));
    EXPECT_EQ(read.ElementBytes(back), bytes) << "kept again, it stays as it is";
    xmlFreeDoc(original);
  }
}

// A file in another encoding gives the element as libxml2 writes it, with the same
// declarations taken along.
TEST(XmlFileElements, AnElementOfAnotherEncodingTakesAlongTheRootsNamespacesToo) {
  TempDir dir;
  const std::string path = dir.write("latin.xml",
                                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                     "<r xmlns:dj=\"urn:dj\"><a dj:n=\"caf\xE9\"/></r>\n");
  const XmlFileElements file(path.c_str(), "r");
  ASSERT_NE(file.Root(), nullptr);
  EXPECT_EQ(file.ElementBytes(file.Root()->children),
            "<a xmlns:dj=\"urn:dj\" dj:n=\"caf\xC3\xA9\"/>");
}

namespace {

// The owner's writer: each of its own entries (or the one standing in for it) in order, and
// what follows each.
std::string Written(const QZWaitingEntries& waiting,
                    const std::vector<QZWaitingEntries::Place>& own) {
  std::ostringstream out;
  waiting.WriteAfter(out, QZWaitingEntries::kStart);
  for (QZWaitingEntries::Place place : own) {
    if (waiting.StandsInFor(place)) {
      waiting.WriteInsteadOf(out, place);
    } else {
      out << "own" << place << "\n";
    }
    waiting.WriteAfter(out, place);
  }
  return out.str();
}

using Reason = QZWaitingEntries::Reason;

}  // namespace

TEST(WaitingEntries, KeepTheirPlacesWhileTheOwnersEntriesChange) {
  QZWaitingEntries waiting;
  waiting.KeepAfter(QZWaitingEntries::kStart, "<w0/>", "w0", Reason::kPluginNotListed);
  waiting.KeepInsteadOf(2, "<in2/>", "in2", Reason::kPluginNotLoading);
  waiting.KeepAfter(2, "<w2a/>", "w2a", Reason::kPluginNotListed);
  waiting.KeepAfter(2, "<w2b/>", "w2b", Reason::kPluginNotListed);
  waiting.KeepAfter(1, "<w1/>", "w1", Reason::kPluginNotListed);
  EXPECT_EQ(waiting.Count(), 5u);
  EXPECT_EQ(Written(waiting, {1, 2, 3}), "<w0/>\nown1\n<w1/>\n<in2/>\n<w2a/>\n<w2b/>\nown3\n");
  // The owner's entries move: what follows one moves with it.
  EXPECT_EQ(Written(waiting, {2, 3, 1}), "<w0/>\n<in2/>\n<w2a/>\n<w2b/>\nown3\nown1\n<w1/>\n");

  // The entry standing in for 2 is removed by the DJ: it goes, its followers follow 1 after
  // those that followed 1 already.
  waiting.Removed(2, 1);
  EXPECT_FALSE(waiting.StandsInFor(2));
  EXPECT_EQ(Written(waiting, {1, 3}), "<w0/>\nown1\n<w1/>\n<w2a/>\n<w2b/>\nown3\n");
  // The first goes: its followers go to the start, after what was there.
  waiting.Removed(1, QZWaitingEntries::kStart);
  EXPECT_EQ(Written(waiting, {3}), "<w0/>\n<w1/>\n<w2a/>\n<w2b/>\nown3\n");
  EXPECT_EQ(waiting.Count(), 4u);
}

TEST(WaitingEntries, AnEntryStandingInForASlotIsReplacedOnlyByTheSlotsOwnEntry) {
  QZWaitingEntries waiting;
  waiting.KeepInsteadOf(1, "<sample index=\"1\" old/>", "a", Reason::kFileMissing);
  waiting.KeepInsteadOf(1, "<sample index=\"1\" new/>", "b", Reason::kFileMissing);
  waiting.KeepInsteadOf(3, "<sample index=\"3\"/>", "c", Reason::kPathTooLong);
  EXPECT_EQ(Written(waiting, {1, 2, 3}), "<sample index=\"1\" new/>\nown2\n<sample index=\"3\"/>\n")
      << "a later entry of the same slot replaces the earlier";
  waiting.Replaced(3);
  waiting.Replaced(2);
  EXPECT_EQ(Written(waiting, {1, 2, 3}), "<sample index=\"1\" new/>\nown2\nown3\n");
  waiting.Clear();
  EXPECT_EQ(Written(waiting, {1}), "own1\n");
}

TEST(WaitingEntries, AnEntryTheDjRemovesWhereItIsShownIsWrittenNoMore) {
  QZWaitingEntries waiting;
  waiting.KeepAfter(QZWaitingEntries::kStart, "<w0/>", "w0", Reason::kPluginNotListed);
  waiting.KeepInsteadOf(2, "<in2/>", "in2", Reason::kPluginRefused);
  waiting.KeepAfter(2, "<w2/>", "w2", Reason::kPluginPathTooLong);
  const auto shown = waiting.Entries();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].name, "in2");
  EXPECT_EQ(shown[1].place, 2u);
  EXPECT_TRUE(shown[1].insteadOf);
  EXPECT_EQ(shown[1].reason, Reason::kPluginRefused);
  EXPECT_EQ(shown[2].reason, Reason::kPluginPathTooLong);

  EXPECT_TRUE(waiting.Remove(shown[1].id));
  EXPECT_FALSE(waiting.StandsInFor(2));
  EXPECT_EQ(Written(waiting, {1, 2}), "<w0/>\nown1\nown2\n<w2/>\n");
  EXPECT_FALSE(waiting.Remove(shown[1].id)) << "an id is an entry's own, never reused";
  // The ids of those left are the ones shown before.
  const auto left = waiting.Entries();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].id, shown[0].id);
  EXPECT_EQ(left[1].id, shown[2].id);
}

// The plug-in of a waiting entry comes back while the program runs: the owner puts what
// loaded where the entry stood, and the file goes on in the order it had.
TEST(WaitingEntries, AnEntryThatLoadsHandsTheEntriesAfterItToWhatLoaded) {
  QZWaitingEntries waiting;
  waiting.KeepAfter(QZWaitingEntries::kStart, "<s/>", "s", Reason::kPluginNotListed);
  waiting.KeepAfter(1, "<a/>", "a", Reason::kPluginNotListed);
  const QZWaitingEntries::Id b = waiting.KeepAfter(1, "<b/>", "b", Reason::kPluginNotListed);
  waiting.KeepAfter(1, "<c/>", "c", Reason::kPluginNotListed);
  const QZWaitingEntries::Id in3 =
      waiting.KeepInsteadOf(3, "<in3/>", "in3", Reason::kPluginNotLoading);
  waiting.KeepAfter(3, "<d/>", "d", Reason::kPluginNotListed);
  ASSERT_EQ(Written(waiting, {1, 3}), "<s/>\nown1\n<a/>\n<b/>\n<c/>\n<in3/>\n<d/>\n");

  // b loads as 9, which the owner puts after 1: a stays after 1, c now follows 9.
  EXPECT_TRUE(waiting.Loaded(b, 9));
  EXPECT_EQ(Written(waiting, {1, 9, 3}), "<s/>\nown1\n<a/>\nown9\n<c/>\n<in3/>\n<d/>\n");
  // What stood in for 3 loads as 7, which takes 3's place: d follows 7, and 3 goes.
  EXPECT_TRUE(waiting.Loaded(in3, 7));
  EXPECT_FALSE(waiting.StandsInFor(3));
  EXPECT_EQ(Written(waiting, {1, 9, 7}), "<s/>\nown1\n<a/>\nown9\n<c/>\nown7\n<d/>\n");
  waiting.Removed(3, 9);
  EXPECT_EQ(Written(waiting, {1, 9, 7}), "<s/>\nown1\n<a/>\nown9\n<c/>\nown7\n<d/>\n")
      << "nothing is left at 3";
  EXPECT_FALSE(waiting.Loaded(in3, 7)) << "loaded once";
  EXPECT_EQ(waiting.Count(), 4u);
}

class WaitingEntriesNotice : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadLanguage(wxString::FromUTF8(KOVA_SOURCE_DIR "/resources/languages/english.xml")),
              1);
    kova::test::ForgetEarlierStoreNotices();
  }
  kova::test::ScriptedUiHooks hooks_;
};

TEST_F(WaitingEntriesNotice, OneMessageTellsEachEntryOnceWithWhereItIsAndWhy) {
  QZWaitingEntries deckA;
  deckA.KeepAfter(0, "<effect/>", "Gone EQ", Reason::kPluginNotListed);
  deckA.KeepInsteadOf(7, "<effect/>", "Half Out", Reason::kPluginNotLoading);
  QZWaitingEntries sampler;
  sampler.KeepInsteadOf(1, "<sample/>", "/media/usb/kick.wav", Reason::kFileMissing);
  sampler.KeepInsteadOf(2, "<sample/>", "/music/100% %s %d.wav", Reason::kFileNotOpening);
  sampler.KeepInsteadOf(3, "<sample/>", "/" + std::string(9000, 'p') + "/end.wav",
                        Reason::kPathTooLong);
  deckA.Tell("txt_waiting_on_deck_a");
  sampler.Tell("txt_waiting_in_sampler");
  deckA.Tell("txt_waiting_on_deck_a");  // nothing new

  EXPECT_EQ(ShowWaitingEntries(), 5);
  const auto calls = hooks_.MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u) << "one message for all";
  const auto& box = calls.front();
  EXPECT_EQ(box.caption, GetTextByName("txt_waiting_entries_title"));
  const std::string longName = "'/" + std::string(39, 'p') + "\xE2\x80\xA6" + std::string(62, 'p') +
                               "/end.wav' in the sampler waits: its path is "
                               "longer than the sampler can hold";
  EXPECT_EQ(box.message.utf8_string(),
            GetTextByName("txt_waiting_entries").utf8_string() +
                "\n'Gone EQ' on deck A waits for its plug-in"
                "\n'Half Out' on deck A waits for its plug-in to load"
                "\n'/media/usb/kick.wav' in the sampler waits for its file"
                "\n'/music/100% %s %d.wav' in the sampler waits for its file to open"
                "\n" +
                longName + "\n" + GetTextByName("txt_waiting_entries_how_to_remove").utf8_string());
  EXPECT_EQ(ShowWaitingEntries(), 0) << "told once";
  EXPECT_EQ(hooks_.MessageBoxCalls().size(), 1u);

  // An entry kept later is told then.
  sampler.KeepAfter(0, "<x/>", "x", Reason::kFileMissing);
  sampler.Tell("txt_waiting_in_sampler");
  EXPECT_EQ(ShowWaitingEntries(), 1);
}
