// What the DJ set up is kept while what it names is away: an effect whose plug-in is not
// listed (the list cut, or the plug-in gone with its drive) and a sampler slot whose sample is
// on a drive not plugged in. The started program, on a data folder prepared so, tells once
// which entries wait, in one real message box read as it shows, and its close writes each
// waiting entry back byte for byte in its place: the window's close through its close button
// in the program started here, and a termination signal to the program binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/timer.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "common/QZXmlUtils.h"
#include "dsp/CEffect.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSamplerPlayer.h"
#include "fixtures/BesidePlugins.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/ChildTestCase.h"
#include "fixtures/CutPlugins.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/MessageListSteps.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/WrittenLoaderCache.h"
#include "fixtures/XmlAttribute.h"
#include "fixtures/XmlNamespaces.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZStaticText.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova::test::ChildProgramRig;
using kova::test::PollUntil;
using kova::test::WriteFileBytes;

// Debian's dpf-plugins-vst (scripts/install-deps.sh installs it).
const char kEqPath[] = "/usr/lib/vst/3BandEQ-vst.so";

bool EqInstalled() {
  return fs::exists(kEqPath);
}

const std::string kChainHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<effects version=\"100\">\n";
const std::string kChainEnd = "</effects>\n\n";
const std::string kBankHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<sampler version=\"100\">\n";
const std::string kBankEnd = "</sampler>\n";

// "3 Band EQ" with its settings, as a chain file of an earlier run holds it.
std::string EqElement(int low) {
  return "<effect id=\"0\" enabled=\"yes\" drywetmix=\"800\" editorvisible=\"no\" x=\"40\" "
         "y=\"40\" type=\"110\" componentid=\"-1\" name=\"3 Band EQ\" filename=\"" +
         std::string(kEqPath) +
         "\" >\n"
         "<param id=\"0\" val=\"" +
         std::to_string(low) +
         "\" name=\"Low\" value=\"-4.00\" unit=\"dB\" />\n"
         "<param id=\"3\" val=\"250\" name=\"Master\" value=\"-12.00\" unit=\"dB\" />\n"
         "</effect>";
}

// A plug-in on a drive that is not plugged in, written by hand with a comment and a quoted '>'.
const std::string kGoneEq =
    "<effect id=\"1\" enabled=\"yes\" drywetmix=\"1000\" editorvisible=\"no\" x=\"0\" y=\"0\" "
    "type=\"110\" componentid=\"-1\" name=\"Gone EQ\" filename=\"/media/usb/vst/GoneEQ.so\" >\n"
    "<!-- tuned for the club's > bass --><param id=\"0\" val=\"731\" name=\"Low\" value='+3 > 0' "
    "unit=\"dB\" />\n</effect>";

const char* const kChainFiles[] = {"Settings/fx_decka.tfx", "Settings/fx_deckb.tfx",
                                   "Settings/fx_mic.tfx", "Settings/fx_master.tfx"};
const char* const kChainPlaces[] = {"on deck A", "on deck B", "on the microphone",
                                    "on the master output"};

// What the store holds after a cut write of the plug-in list.
const std::string kCutPluginList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n<exteffect type=\"110\" "
    "subType=\"0\" componentId=\"-1\" name=\"3 Band E";

std::string PluginListOfTheEq() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n<exteffect type=\"110\" "
         "subType=\"0\" componentId=\"-1\" name=\"3 Band EQ\" filename=\"" +
         std::string(kEqPath) + "\" />\n</exteffects>\n";
}

// A slot's line as the program writes it.
std::string SampleLine(int index, const std::string& file, int volume) {
  return "<sample index=\"" + std::to_string(index) + "\" file=\"" + file +
         "\" beats=\"4\" autosync=\"0\" loop=\"1\" pitch=\"0\" volume=\"" + std::to_string(volume) +
         "\" />\n";
}

// A main list with a line, so that a start asks for no songs.
void WriteAMainList(const std::string& dataFolder) {
  WriteFileBytes(
      dataFolder + "Database/lists.twx",
      "<?xml version=\"1.0\"?>\n<lists version=\"100\">\n<list name=\"Music\" type=\"1\" />\n"
      "</lists>\n");
  WriteFileBytes(dataFolder + "Database/Music.twl",
                 "<?xml version=\"1.0\"?>\n<list><song titl=\"One\" /></list>\n");
}

// The first user's data folder of a scenario, before the start.
struct Stores {
  std::map<std::string, std::string> files;  // name in the data folder -> bytes
};

// The plug-in list cut; each of the four chains holds "3 Band EQ" with its settings.
Stores CutPluginList() {
  Stores s;
  s.files["Settings/fx_scanned.xml"] = kCutPluginList;
  int low = 100;
  for (const char* chain : kChainFiles) {
    s.files[chain] = kChainHead + EqElement(low) + "\n" + kChainEnd;
    low += 100;
  }
  return s;
}

// "Gone EQ" beside the listed "3 Band EQ" on deck A.
Stores GoneEqBesideTheEq() {
  Stores s;
  s.files["Settings/fx_scanned.xml"] = PluginListOfTheEq();
  s.files["Settings/fx_decka.tfx"] =
      kChainHead + EqElement(333) + "\n" + kGoneEq + "\n" + kChainEnd;
  return s;
}

// Slot 1 on a drive not plugged in, slot 2 on a file that is there.
Stores SlotOnADriveAway(const std::string& away, const std::string& there) {
  Stores s;
  s.files["Settings/sampler.xml"] =
      kBankHead + SampleLine(1, away, 110) + SampleLine(2, there, 90) + kBankEnd;
  return s;
}

// The plug-in at file on deck B under name (the real plug-in's by default): listed, and in deck
// B's chain with two values set.
Stores RealPluginOnDeckB(const std::string& file, const std::string& name = "MaGigaverb") {
  Stores s;
  s.files["Settings/fx_scanned.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n<exteffect type=\"110\" "
      "subType=\"0\" componentId=\"-1\" name=\"" + name + "\" filename=\"" +
      file + "\" />\n</exteffects>\n";
  s.files["Settings/fx_deckb.tfx"] =
      kChainHead +
      "<effect id=\"0\" enabled=\"yes\" drywetmix=\"640\" editorvisible=\"no\" x=\"0\" "
      "y=\"0\" type=\"110\" componentid=\"-1\" name=\"" + name + "\" filename=\"" +
      file +
      "\" >\n<param id=\"0\" val=\"420\" />\n<param id=\"2\" val=\"150\" />\n</effect>\n" +
      kChainEnd;
  return s;
}

void WriteStores(const std::string& dataFolder, const Stores& stores) {
  WriteAMainList(dataFolder);
  for (const auto& [name, bytes] : stores.files) WriteFileBytes(dataFolder + name, bytes);
}

// The chain file as the close left it: "3 Band EQ" written by the program (with its values)
// and "Gone EQ" byte for byte right after it.
void ExpectTheEqAndGoneEqKept(const std::string& chain, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(chain.compare(0, kChainHead.size(), kChainHead), 0) << chain;
  const std::string tail = "\n" + kGoneEq + "\n" + kChainEnd;
  ASSERT_GT(chain.size(), kChainHead.size() + tail.size()) << chain;
  EXPECT_EQ(chain.substr(chain.size() - tail.size()), tail) << "kept in its place:\n" << chain;
  const std::string eq =
      chain.substr(kChainHead.size(), chain.size() - kChainHead.size() - tail.size());
  EXPECT_EQ(eq.find("<effect id=\"0\" enabled=\"yes\" drywetmix=\"800\" editorvisible=\"no\""), 0u)
      << eq;
  EXPECT_NE(eq.find("name=\"3 Band EQ\" filename=\"" + std::string(kEqPath) + "\""),
            std::string::npos)
      << eq;
  EXPECT_NE(eq.find("<param id=\"0\" val=\"333\""), std::string::npos) << "its values: " << eq;
  EXPECT_NE(eq.find("<param id=\"3\" val=\"250\""), std::string::npos) << eq;
  EXPECT_EQ(eq.find("<effect", 1), std::string::npos) << "one effect the program wrote: " << eq;
}

std::string Line(const std::string& place, const std::string& name, const std::string& why) {
  return "'" + name + "' " + place + " " + why;
}

// The notice of the entries that wait: what it says first, the lines (each after a line feed)
// and how to remove an entry.
std::string Notice(const std::string& lines) {
  return GetTextByName("txt_waiting_entries").utf8_string() + lines + "\n" +
         GetTextByName("txt_waiting_entries_how_to_remove").utf8_string();
}
// The same when a line tells an entry of sampler.xml that no sampler strip shows: how such an
// entry is removed follows.
std::string NoticeWithEntriesInTheFileAlone(const std::string& lines) {
  return Notice(lines) + " " +
         GetTextByName("txt_waiting_entries_how_to_remove_from_file").utf8_string();
}

// ---- The program started here, closed with its close button ---------------------------------

// The DJ's hands at the real message boxes the program shows while they show: each is read
// (title and text; a box that tells a list gives its texts and lines one after another, each
// on a line of its own) and its OK button clicked through the display server. The boxes are modal,
// their loops run inside the start, so every step is taken from a timer.
class DjAtTheMessages {
 public:
  struct Box {
    std::string title;
    std::string text;
  };

  DjAtTheMessages() : display_(XOpenDisplay(nullptr)) {
    steps_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    steps_.Start(20);
  }
  ~DjAtTheMessages() {
    steps_.Stop();
    if (display_) XCloseDisplay(display_);
  }

  const std::vector<Box>& boxes() const { return boxes_; }
  // The boxes titled title.
  std::vector<Box> Titled(const wxString& title) const {
    std::vector<Box> found;
    for (const Box& box : boxes_) {
      if (box.title == title.utf8_string()) found.push_back(box);
    }
    return found;
  }

 private:
  static GtkWindow* ShownMessageBox() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = windows; item && !found; item = item->next) {
      auto* window = GTK_WINDOW(item->data);
      if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window))) {
        found = window;
      }
    }
    g_list_free(windows);
    return found;
  }

  void Step() {
    if (!display_) return;
    const auto now = std::chrono::steady_clock::now();
    // A message that tells a list shows in a box of its own.
    const kova::test::ShownMessageList list = kova::test::ShownMessageListBox();
    if (list.box && list.ok) {
      if (list.box != lastList_) {
        lastList_ = list.box;
        boxes_.push_back({list.title, list.Text()});
      } else if (now - clickedAt_ < 2s) {
        return;
      }
      kova::test::ClickMiddleOf(display_, static_cast<GtkWidget*>(list.ok->GetHandle()));
      clickedAt_ = now;
      return;
    }
    GtkWindow* box = ShownMessageBox();
    if (!box) return;
    if (box != last_) {
      last_ = box;
      gchar* text = nullptr;
      g_object_get(box, "text", &text, nullptr);
      const gchar* title = gtk_window_get_title(box);
      boxes_.push_back({title ? title : "", text ? text : ""});
      g_free(text);
    } else if (now - clickedAt_ < 2s) {
      return;  // the click is on its way; clicked again should the box still show
    }
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK)) {
      kova::test::ClickMiddleOf(display_, ok);
      clickedAt_ = now;
    }
  }

  Display* display_;
  wxTimer steps_;
  GtkWindow* last_ = nullptr;
  const wxDialog* lastList_ = nullptr;
  std::chrono::steady_clock::time_point clickedAt_{};
  std::vector<Box> boxes_;
};

class WaitingEntriesScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void TearDown() override {
    StartedProgramFixtureWith::TearDown();
    kova::test::ForgetFoundPlugins();
    ForgetSamplerBanksState();
  }
  std::string DataFolder() const { return env_.dataFile(""); }
  std::string Stored(const std::string& name) const {
    return kova::test::ReadFileBytes(env_.dataFile(name));
  }
  // Starts the program with the DJ reading its messages; the notice of the entries that wait,
  // which must be one.
  std::string StartAndReadTheNotice(DjAtTheMessages& dj) {
    EXPECT_TRUE(StartTheProgram());
    const auto notices = dj.Titled(GetTextByName("txt_waiting_entries_title"));
    EXPECT_EQ(notices.size(), 1u) << "told once, in one message";
    return notices.empty() ? std::string() : notices.front().text;
  }
  // The DJ presses the window's close button and says yes to the exit question.
  void CloseWithTheCloseButton() {
    kova::test::ScriptedUiHooks closing;
    ASSERT_TRUE(kova::test::CloseWithTheCloseButton(closing));
  }
};

TEST_F(WaitingEntriesScreen, ACutPluginListKeepsEveryEffectChainAsItWas) {
  if (!EqInstalled()) GTEST_SKIP() << kEqPath << " missing (dpf-plugins-vst)";
  const Stores stores = CutPluginList();
  WriteStores(DataFolder(), stores);
  DjAtTheMessages dj;
  const std::string notice = StartAndReadTheNotice(dj);

  // The list kept aside is told, and the four chains wait for their plug-in.
  EXPECT_EQ(Stored("Settings/fx_scanned.xml.damaged-1"), kCutPluginList);
  EXPECT_EQ(dj.Titled(GetTextByName("txt_store_notice_title")).size(), 1u);
  std::string lines;
  for (const char* place : kChainPlaces) {
    lines += "\n" + Line(place, "3 Band EQ", "waits for its plug-in");
  }
  EXPECT_EQ(notice, Notice(lines));
  EXPECT_TRUE(kova::test::DeckAChain().empty()) << "what the chain runs is as before";

  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  for (const char* chain : kChainFiles) {
    EXPECT_EQ(Stored(chain), stores.files.at(chain)) << chain << " byte for byte";
  }
}

TEST_F(WaitingEntriesScreen, AnEffectWhosePluginIsNotListedIsKeptBesideTheListedOne) {
  if (!EqInstalled()) GTEST_SKIP() << kEqPath << " missing (dpf-plugins-vst)";
  WriteStores(DataFolder(), GoneEqBesideTheEq());
  DjAtTheMessages dj;
  const std::string notice = StartAndReadTheNotice(dj);
  EXPECT_EQ(notice, Notice("\n" + Line("on deck A", "Gone EQ", "waits for its plug-in")));
  EXPECT_EQ(kova::test::DeckAChain(), std::vector<wxString>{"3 Band EQ"});

  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  ExpectTheEqAndGoneEqKept(Stored("Settings/fx_decka.tfx"), "the window's close");
}

TEST_F(WaitingEntriesScreen, ASamplerSlotOnADriveAwayIsKeptAndLoadsWhenTheDriveIsBack) {
  kova::test::TempDir drives;
  const std::string away = drives.file("usb/kick.wav");
  const std::string there = drives.file("hat.wav");
  ASSERT_TRUE(kova::test::WriteWav(there, kova::test::MakeSine(441, 0.5, 0.3)));
  const Stores stores = SlotOnADriveAway(away, there);
  WriteStores(DataFolder(), stores);
  {
    DjAtTheMessages dj;
    const std::string notice = StartAndReadTheNotice(dj);
    EXPECT_EQ(notice, Notice("\n" + Line("in the sampler", away, "waits for its file")));
    ASSERT_NE(Sampler[1], nullptr);
    EXPECT_TRUE(Sampler[1]->IsLoaded());
    EXPECT_FALSE(Sampler[0]->IsLoaded());
    ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  }
  const std::string bank = Stored("Settings/sampler.xml");
  EXPECT_EQ(bank, stores.files.at("Settings/sampler.xml")) << "byte for byte";

  // The drive is plugged in again: the slot loads and nothing waits.
  ASSERT_TRUE(
      kova::test::WriteWav(drives.write("usb/kick.wav", ""), kova::test::MakeSine(220, 0.5, 0.3)));
  DjAtTheMessages dj;
  ASSERT_TRUE(StartTheProgram());
  EXPECT_TRUE(dj.Titled(GetTextByName("txt_waiting_entries_title")).empty());
  ASSERT_NE(Sampler[0], nullptr);
  EXPECT_TRUE(Sampler[0]->IsLoaded());
  EXPECT_EQ(Sampler[0]->GetFileName().utf8_string(), away);
  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  EXPECT_EQ(Stored("Settings/sampler.xml"), bank) << "written by the program as it was";
}

// The DJ's set had the plug-in on deck B, whole when it was scanned and saved; then its file
// became a copy cut short under the listed name, as an interrupted copy from a stick leaves
// it. The start goes on: the entry waits, is told, and the close writes it back as it was.
TEST_F(WaitingEntriesScreen, ACutCopyOfAListedPluginWaitsOnDeckBAndIsKeptByteForByte) {
  if (!kova::test::RealPluginInstalled()) {
    GTEST_SKIP() << kova::test::kRealPluginFile << " missing (dpf-plugins-vst)";
  }
  kova::test::TempDir stick;
  const std::string plugin = stick.file("MaGigaverb-vst.so");
  const uint64_t whole = kova::test::ReadFileBytes(kova::test::kRealPluginFile).size();
  ASSERT_TRUE(kova::test::WriteCutCopy(kova::test::kRealPluginFile, whole, plugin));
  WriteStores(DataFolder(), RealPluginOnDeckB(plugin));
  std::string saved;
  {
    DjAtTheMessages dj;
    ASSERT_TRUE(StartTheProgram());
    EXPECT_TRUE(dj.Titled(GetTextByName("txt_waiting_entries_title")).empty());
    ASSERT_NE(MixerChannelDeck[1], nullptr);
    ASSERT_EQ(MixerChannelDeck[1]->GetExternalEffects()->GetCount(), 1);
    ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
    saved = Stored("Settings/fx_deckb.tfx");
    EXPECT_NE(saved.find("<param id=\"0\" val=\"420\""), std::string::npos) << saved;
  }

  // A new file under the listed name: the one this process may still hold mapped stays whole.
  fs::remove(plugin);
  ASSERT_TRUE(kova::test::WriteCutCopy(kova::test::kRealPluginFile, 20000, plugin));
  DjAtTheMessages dj;
  const std::string notice = StartAndReadTheNotice(dj);
  EXPECT_EQ(notice, Notice("\n" + Line("on deck B", "MaGigaverb", "waits for its plug-in to load")));
  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  EXPECT_EQ(Stored("Settings/fx_deckb.tfx"), saved) << "byte for byte";
  const std::string list = Stored("Settings/fx_scanned.xml");
  EXPECT_NE(list.find("name=\"MaGigaverb\" filename=\"" + plugin + "\""), std::string::npos)
      << "still listed: " << list;
}

// The plug-in on deck B brings a library of its own and finds it beside itself; an interrupted
// copy of the plug-in's folder left that library cut short. The start goes on: the entry waits,
// is told as a cut plug-in is, and the close writes it back byte for byte.
TEST_F(WaitingEntriesScreen, APluginOnDeckBWhoseLibraryBesideItIsCutWaitsAndIsKeptByteForByte) {
  kova::test::TempDir stick;
  const kova::test::BesideCopy copy = kova::test::CopyBesidePluginCutAt(
      "in the middle of loadable segment 1", kova::test::FindsItsLibrary::kRunpath,
      stick.file("Beside/Beside.so"));
  ASSERT_FALSE(copy.plugin.empty());
  const Stores stores = RealPluginOnDeckB(copy.plugin, "Beside");
  WriteStores(DataFolder(), stores);
  DjAtTheMessages dj;
  const std::string notice = StartAndReadTheNotice(dj);
  EXPECT_EQ(notice, Notice("\n" + Line("on deck B", "Beside", "waits for its plug-in to load")));
  ASSERT_NE(MixerChannelDeck[1], nullptr);
  CQZPointerList* chain = MixerChannelDeck[1]->GetExternalEffects();
  ASSERT_EQ(chain->GetCount(), 1) << "in its place, passing the sound on dry";
  void* item = nullptr;
  int a = 0, b = 0;
  chain->GetElement(0, item, a, b);
  auto* waiting = dynamic_cast<CVSTEffect*>(static_cast<CEffect*>(item));
  ASSERT_NE(waiting, nullptr);
  EXPECT_FALSE(waiting->IsLoaded());
  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  EXPECT_EQ(Stored("Settings/fx_deckb.tfx"), stores.files.at("Settings/fx_deckb.tfx"))
      << "byte for byte";
}

// ---- What the close writes reads again -------------------------------------------------------

const std::string kXmlHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

// "Gone EQ" with a note of the DJ's in a namespace the chain file's root declares.
const std::string kNotedGoneEq =
    "<effect id=\"1\" enabled=\"yes\" drywetmix=\"1000\" editorvisible=\"no\" x=\"0\" y=\"0\" "
    "type=\"110\" componentid=\"-1\" name=\"Gone EQ\" filename=\"/media/usb/vst/GoneEQ.so\" "
    "dj:note=\"warm low end\" />";
// The same with the prefix used on a parameter inside it.
const std::string kGoneEqWithANotedParameter =
    "<effect id=\"1\" enabled=\"yes\" drywetmix=\"1000\" editorvisible=\"no\" x=\"0\" y=\"0\" "
    "type=\"110\" componentid=\"-1\" name=\"Gone EQ\" filename=\"/media/usb/vst/GoneEQ.so\" >\n"
    "<param id=\"0\" val=\"731\" name=\"Low\" dj:curve=\"log\" />\n</effect>";
const char kAwayKick[] = "/media/usb/kick.wav";

// Files whose roots declare namespaces their waiting entries use: a prefix on deck A's entry,
// a default namespace over deck B's chain, a prefix deep inside the microphone's entry, and
// both over the sampler, whose slot 1 waits. "3 Band EQ" with its values on each chain, a
// sample that is there in slot 2.
Stores NamespacedStores(const std::string& there) {
  Stores s;
  s.files["Settings/fx_scanned.xml"] = PluginListOfTheEq();
  s.files["Settings/fx_decka.tfx"] = kXmlHead +
                                     "<effects version=\"100\" xmlns:dj=\"urn:dj-notes\">\n" +
                                     EqElement(333) + "\n" + kNotedGoneEq + "\n" + kChainEnd;
  s.files["Settings/fx_deckb.tfx"] = kXmlHead +
                                     "<effects xmlns=\"urn:kova-chains\" version=\"100\">\n" +
                                     EqElement(444) + "\n" + kGoneEq + "\n" + kChainEnd;
  s.files["Settings/fx_mic.tfx"] =
      kXmlHead + "<effects version=\"100\" xmlns:dj=\"urn:dj-notes\">\n" + EqElement(555) + "\n" +
      kGoneEqWithANotedParameter + "\n" + kChainEnd;
  s.files["Settings/sampler.xml"] =
      kXmlHead +
      "<sampler xmlns=\"urn:kova-sampler\" xmlns:dj=\"urn:dj-notes\" version=\"100\">\n" +
      "<sample index=\"1\" file=\"" + kAwayKick + "\" dj:pad=\"A1\" volume=\"110\" />\n" +
      SampleLine(2, there, 90) + kBankEnd;
  return s;
}

// What the names of the entry that waits in a store mean (the element whose attribute names
// what it waits for), or why there is none.
std::vector<std::string> MeaningOfTheWaitingEntry(const std::string& bytes, const char* root,
                                                  const char* attribute, const std::string& value) {
  kova::test::TempDir dir;
  const std::string path = dir.write("store.xml", bytes);
  const XmlFileElements file(path.c_str(), root);
  if (!file.Root()) return {"the file does not read"};
  for (xmlNode* node = file.Root()->children; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && kova::test::XmlAttribute(node, attribute) == value) {
      return kova::test::NamespacedNames(node);
    }
  }
  return {"no entry"};
}

// The names of the hosted effects in a channel's chain and the first parameter of each.
std::vector<std::pair<std::string, int>> ChainOf(CQZMixerChannel* channel) {
  std::vector<std::pair<std::string, int>> effects;
  CQZPointerList* chain = channel ? channel->GetExternalEffects() : nullptr;
  for (int i = 0; chain && i < chain->GetCount(); ++i) {
    void* item = nullptr;
    int a = 0, b = 0;
    chain->GetElement(i, item, a, b);
    if (auto* effect = static_cast<CEffect*>(item)) {
      effects.emplace_back(effect->name.utf8_string(), effect->getparam(0));
    }
  }
  return effects;
}

TEST_F(WaitingEntriesScreen, EntriesUsingTheRootsNamespacesReadAgainAtTheNextStart) {
  if (!EqInstalled()) GTEST_SKIP() << kEqPath << " missing (dpf-plugins-vst)";
  kova::test::TempDir drives;
  const std::string there = drives.file("hat.wav");
  ASSERT_TRUE(kova::test::WriteWav(there, kova::test::MakeSine(441, 0.5, 0.3)));
  const Stores stores = NamespacedStores(there);
  WriteStores(DataFolder(), stores);
  struct Kept {
    const char* file;
    const char* root;
    const char* attribute;
    std::string value;
  };
  const std::vector<Kept> kept = {
      {"Settings/fx_decka.tfx", "effects", "name", "Gone EQ"},
      {"Settings/fx_deckb.tfx", "effects", "name", "Gone EQ"},
      {"Settings/fx_mic.tfx", "effects", "name", "Gone EQ"},
      {"Settings/sampler.xml", "sampler", "file", kAwayKick},
  };
  {
    DjAtTheMessages dj;
    StartAndReadTheNotice(dj);
    ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  }
  std::map<std::string, std::string> written;
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.file);
    written[k.file] = Stored(k.file);
    EXPECT_EQ(MeaningOfTheWaitingEntry(written[k.file], k.root, k.attribute, k.value),
              MeaningOfTheWaitingEntry(stores.files.at(k.file), k.root, k.attribute, k.value))
        << "the entry means what it meant:\n"
        << written[k.file];
  }

  // The next start reads every store: the chains and the sampler come back, nothing is kept
  // aside, and the entries wait as before.
  DjAtTheMessages dj;
  StartAndReadTheNotice(dj);
  EXPECT_TRUE(dj.Titled(GetTextByName("txt_store_notice_title")).empty()) << "nothing kept aside";
  for (const Kept& k : kept) {
    EXPECT_FALSE(fs::exists(DataFolder() + k.file + ".damaged-1")) << k.file;
  }
  using Chain = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(ChainOf(MixerChannelDeck[0]), (Chain{{"3 Band EQ", 333}}));
  EXPECT_EQ(ChainOf(MixerChannelDeck[1]), (Chain{{"3 Band EQ", 444}}));
  EXPECT_EQ(ChainOf(MixerChannelMicrophone), (Chain{{"3 Band EQ", 555}}));
  ASSERT_NE(Sampler[1], nullptr);
  EXPECT_TRUE(Sampler[1]->IsLoaded());
  EXPECT_EQ(Sampler[1]->GetFileName().utf8_string(), there);
  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  for (const Kept& k : kept) EXPECT_EQ(Stored(k.file), written[k.file]) << k.file;
}

// ---- The sampler's entries in reach ----------------------------------------------------------

// The reasons of the sampler's lines, as the notice gives them.
const char kNoSlot[] =
    "has no slot of its own: its index is not a slot from 1 to 8. No sampler strip shows it; it "
    "stays in the file as it is until you take it out of the file";
const char kSlotTakenLater[] =
    "has no slot of its own: a later entry of the file takes its slot. No sampler strip shows "
    "it; it stays in the file as it is until you clear that slot with its X or take it out of "
    "the file";

// A control of a sampler strip clicked as a hand clicks it, once the page shows it.
void ClickOnTheStrip(wxWindow* control) {
  kova::test::WaitForTheNextFrame(control);
  ASSERT_TRUE(control->IsShownOnScreen());
  const wxSize size = control->GetClientSize();
  kova::test::RealClick(control, size.x / 2, size.y / 2);
}

// The Samples page, shown by its button as a hand clicks it.
void ShowTheSamplesPage() {
  auto* samplesPage = kova::test::Control<QZCustomControl>("fx_samples_sel");
  ASSERT_NE(samplesPage, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickOnTheStrip(samplesPage));
  ASSERT_TRUE(kova::test::PumpUntil([] { return QZBaseWindow::Groups[0]->currentPage == 5; }));
}

// Entries of sampler.xml that no slot takes (an index of 0, of 9, none, not a number, and one
// whose slot a later entry takes) are told as what they are: in the file alone, shown by no
// strip, taken out by editing the file; the slots' own entries as in the sampler. The strips'
// X takes the waiting slot and the loaded one away, and with the loaded one the entry whose
// slot it took.
TEST_F(WaitingEntriesScreen, TheSamplerKeepsWhatHasNoSlotAndItsStripsClearTakesAWaitingSlotAway) {
  kova::test::TempDir drives;
  const std::string there = drives.file("hat.wav");
  ASSERT_TRUE(kova::test::WriteWav(there, kova::test::MakeSine(441, 0.5, 0.3)));
  const std::string away = "/media/usb/Deep Kick.wav";
  const std::string awayElement = "<sample index=\"1\" file=\"" + away + "\" volume=\"110\" />";
  const std::string zero = "<sample index=\"0\" file=\"/media/usb/zero.wav\" volume=\"3\"/>";
  const std::string nine = "<sample index=\"9\" file=\"/media/usb/nine.wav\"/>";
  const std::string none = "<sample file=\"/media/usb/none.wav\"/>";
  const std::string word = "<sample index=\"two\" file=\"/media/usb/word.wav\"/>";
  const std::string earlier = "<sample index=\"2\" file=\"/media/usb/old hat.wav\"></sample>";
  Stores stores;
  stores.files["Settings/sampler.xml"] = kBankHead + awayElement + "\n" + zero + "\n" + nine +
                                         "\n" + none + "\n" + word + "\n" + earlier + "\n" +
                                         SampleLine(2, there, 90) + kBankEnd;
  WriteStores(DataFolder(), stores);
  DjAtTheMessages dj;
  const std::string notice = StartAndReadTheNotice(dj);
  EXPECT_EQ(notice, NoticeWithEntriesInTheFileAlone(
                        "\n" + Line("in the sampler", away, "waits for its file") + "\n" +
                        Line("in sampler.xml", "/media/usb/zero.wav", kNoSlot) + "\n" +
                        Line("in sampler.xml", "/media/usb/nine.wav", kNoSlot) + "\n" +
                        Line("in sampler.xml", "/media/usb/none.wav", kNoSlot) + "\n" +
                        Line("in sampler.xml", "/media/usb/word.wav", kNoSlot) + "\n" +
                        Line("in sampler.xml", "/media/usb/old hat.wav", kSlotTakenLater)));
  EXPECT_NE(notice.find("a sampler slot with the X beside its name in its sampler strip"),
            std::string::npos)
      << "the notice says how";
  EXPECT_NE(notice.find("by editing that file while the program is closed"), std::string::npos);

  CSamplerGui* waiting = CSamplerGui::Samplers[0];
  CSamplerGui* loaded = CSamplerGui::Samplers[1];
  ASSERT_NE(waiting, nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(waiting->Text(CSamplerGui::kName)->GetCaption(), "Waits: Deep Kick");
  ASSERT_TRUE(Sampler[1]->IsLoaded());
  for (int slot = 2; slot < kSamplerSlots; ++slot) {
    EXPECT_FALSE(CSamplerGui::Samplers[slot]->IsWaiting()) << "no strip shows what has no slot";
    EXPECT_FALSE(Sampler[slot]->IsLoaded()) << slot;
  }

  // The Samples page by its button, then each strip's X.
  ASSERT_NO_FATAL_FAILURE(ShowTheSamplesPage());
  kova::test::CaptureWindowWhenAsked(MainFrame, "sampler-strip-waiting");
  ASSERT_NO_FATAL_FAILURE(ClickOnTheStrip(waiting->Button(CSamplerGui::kClear)));
  EXPECT_TRUE(kova::test::PumpUntil([&] { return !waiting->IsWaiting(); }));
  EXPECT_EQ(waiting->Text(CSamplerGui::kName)->GetCaption(), "-");
  ASSERT_NO_FATAL_FAILURE(ClickOnTheStrip(loaded->Button(CSamplerGui::kClear)));
  EXPECT_TRUE(kova::test::PumpUntil([] { return !Sampler[1]->IsLoaded(); }));

  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  EXPECT_EQ(Stored("Settings/sampler.xml"),
            kBankHead + zero + "\n" + nine + "\n" + none + "\n" + word + "\n" + kBankEnd)
      << "the cleared slots are written no more, the entry whose slot the second one took "
         "neither; what has no slot stays in its place";
}

// A slot whose entries in sampler.xml are several, as an older tool wrote them: the last one
// takes the slot, the others are kept. The DJ clears the slot with its X in its strip, closes,
// and starts again: the slot is empty, and the file holds none of the slot's entries, while the
// entries of the other slots and those of no slot are kept byte for byte in their places.
struct ClearedSlot {
  const char* name;
  // The slot's entries, in the file's order: true for a sample that is there, false for one on
  // a drive not plugged in.
  std::vector<bool> there;
};

void PrintTo(const ClearedSlot& slot, std::ostream* out) { *out << slot.name; }

class SamplerSlotClearScreen : public WaitingEntriesScreen,
                               public testing::WithParamInterface<ClearedSlot> {};

TEST_P(SamplerSlotClearScreen, TheSlotStaysEmptyAtTheNextStart) {
  kova::test::TempDir drives;
  std::vector<std::string> slotEntries;
  std::string lastPath;
  for (size_t i = 0; i < GetParam().there.size(); ++i) {
    const std::string name = "third-" + std::to_string(i + 1) + ".wav";
    lastPath = GetParam().there[i] ? drives.file(name) : "/media/usb/" + name;
    if (GetParam().there[i]) {
      ASSERT_TRUE(kova::test::WriteWav(lastPath, kova::test::MakeSine(330, 0.5, 0.3)));
    }
    slotEntries.push_back(SampleLine(3, lastPath, 80 + static_cast<int>(i)));
  }
  const bool takenByOneThere = GetParam().there.back();
  // Kept through it all: an entry of no slot, a waiting slot 5, and slot 6 whose first entry
  // the second one, which waits, takes.
  const std::string zero = "<sample index=\"0\" file=\"/media/usb/zero.wav\" volume=\"3\"/>\n";
  const std::string kept = "<sample index=\"5\" file=\"/media/usb/five.wav\" volume=\"50\" />\n"
                           "<sample index=\"6\"  file='/media/usb/six old.wav'/>\n"
                           "<sample index=\"6\" file=\"/media/usb/six.wav\" pitch=\"-3\"/>\n";
  std::string bank = kBankHead + zero;
  for (const std::string& entry : slotEntries) bank += entry;
  Stores stores;
  stores.files["Settings/sampler.xml"] = bank + kept + kBankEnd;
  WriteStores(DataFolder(), stores);

  {
    DjAtTheMessages dj;
    StartAndReadTheNotice(dj);
    CSamplerGui* strip = CSamplerGui::Samplers[2];
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(Sampler[2]->IsLoaded() != 0, takenByOneThere);
    ASSERT_EQ(strip->IsWaiting(), !takenByOneThere);
    ASSERT_NO_FATAL_FAILURE(ShowTheSamplesPage());
    ASSERT_NO_FATAL_FAILURE(ClickOnTheStrip(strip->Button(CSamplerGui::kClear)));
    EXPECT_TRUE(
        kova::test::PumpUntil([&] { return !strip->IsWaiting() && !Sampler[2]->IsLoaded(); }));
    ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  }
  const std::string written = kBankHead + zero + kept + kBankEnd;
  EXPECT_EQ(Stored("Settings/sampler.xml"), written)
      << "no entry of the cleared slot; the others byte for byte";

  DjAtTheMessages dj;
  const std::string notice = StartAndReadTheNotice(dj);
  EXPECT_EQ(notice.find("third-"), std::string::npos) << notice;
  CSamplerGui* strip = CSamplerGui::Samplers[2];
  ASSERT_NE(strip, nullptr);
  EXPECT_FALSE(Sampler[2]->IsLoaded()) << Sampler[2]->GetFileName();
  EXPECT_FALSE(strip->IsWaiting());
  EXPECT_EQ(strip->Text(CSamplerGui::kName)->GetCaption(), "-");
  EXPECT_TRUE(CSamplerGui::Samplers[4]->IsWaiting());
  EXPECT_TRUE(CSamplerGui::Samplers[5]->IsWaiting());
  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  EXPECT_EQ(Stored("Settings/sampler.xml"), written) << "and so at every close after";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SamplerSlotClearScreen,
    testing::Values(ClearedSlot{"OneThereThenOneAway", {true, false}},
                    ClearedSlot{"OneAwayThenTwoThere", {false, true, true}},
                    ClearedSlot{"OneAway", {false}},
                    ClearedSlot{"TwoAway", {false, false}}),
    [](const testing::TestParamInfo<ClearedSlot>& info) { return std::string(info.param.name); });

// An entry whose slot a later entry takes, after the entry of a later slot in the file: the
// close writes the slots in their order, and the slot's own entry still comes after it, so the
// next start gives the slot to the same entry as this one did.
TEST_F(WaitingEntriesScreen, AnEntryWhoseSlotALaterOneTakesNeverTakesItAtTheNextStart) {
  kova::test::TempDir drives;
  const std::string five = drives.file("five.wav");
  const std::string older = drives.file("older.wav");
  for (const std::string& path : {five, older}) {
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(441, 0.5, 0.3)));
  }
  const std::string away = "/media/usb/third.wav";
  Stores stores;
  stores.files["Settings/sampler.xml"] = kBankHead + SampleLine(5, five, 70) +
                                         SampleLine(3, older, 60) + SampleLine(3, away, 50) +
                                         kBankEnd;
  WriteStores(DataFolder(), stores);
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    DjAtTheMessages dj;
    const std::string notice = StartAndReadTheNotice(dj);
    EXPECT_NE(notice.find(Line("in the sampler", away, "waits for its file")), std::string::npos)
        << notice;
    EXPECT_NE(notice.find(Line("in sampler.xml", older, kSlotTakenLater)), std::string::npos)
        << notice;
    CSamplerGui* strip = CSamplerGui::Samplers[2];
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->IsWaiting());
    EXPECT_FALSE(Sampler[2]->IsLoaded()) << Sampler[2]->GetFileName();
    EXPECT_TRUE(Sampler[4]->IsLoaded());
    ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
    const std::string bank = Stored("Settings/sampler.xml");
    EXPECT_LT(bank.find("file=\"" + older + "\""), bank.find("file=\"" + away + "\"")) << bank;
  }
}

// Run alone by the case below: the threads the program starts while the rights are dropped keep
// them dropped after the case.
TEST_F(WaitingEntriesScreen, DISABLED_ASampleTheDjMayNotReadIsToldAsNotOpening) {
  kova::test::TempDir drives;
  const std::string locked = drives.file("locked.wav");
  ASSERT_TRUE(kova::test::WriteWav(locked, kova::test::MakeSine(441, 0.5, 0.3)));
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  kova::test::OrdinaryFileRights rights;
  ASSERT_TRUE(rights.active());
  const int fd = open(locked.c_str(), O_RDONLY);
  if (fd >= 0) close(fd);
  ASSERT_LT(fd, 0) << "the sample is there and does not open";
  const std::string away = drives.file("usb/kick.wav");
  Stores stores;
  stores.files["Settings/sampler.xml"] =
      kBankHead + SampleLine(3, locked, 100) + SampleLine(4, away, 100) + kBankEnd;
  WriteStores(DataFolder(), stores);
  DjAtTheMessages dj;
  const std::string notice = StartAndReadTheNotice(dj);
  EXPECT_EQ(notice, Notice("\n" + Line("in the sampler", locked, "waits for its file to open") +
                           "\n" + Line("in the sampler", away, "waits for its file")));
  EXPECT_EQ(CSamplerGui::Samplers[2]->Text(CSamplerGui::kName)->GetCaption(), "Waits: locked");
  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButton());
  EXPECT_EQ(Stored("Settings/sampler.xml"), stores.files.at("Settings/sampler.xml"));
  chmod(locked.c_str(), 0600);
}

TEST_F(WaitingEntriesScreen, ASampleTheDjMayNotReadIsToldAsNotOpening) {
  const kova::test::ChildTestCaseRun run = kova::test::RunDisabledTestCaseAlone(
      "WaitingEntriesScreen.DISABLED_ASampleTheDjMayNotReadIsToldAsNotOpening");
  EXPECT_TRUE(run.ran) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
}

// ---- The program binary, closed by a termination signal --------------------------------------

// The program binary reads the language file its first start copied beside it, not the one the
// build ships: a copy older than a text shows it empty. A note for a failure's message when
// that copy is not the file the titles here come from.
std::string NoteOnTheBinarysLanguage() {
  const std::string copied = std::string(KOVA_BINARY_DIR) + "/Resources/language.xml";
  const std::string shipped = kova::test::InstallationRig::EnglishLanguageFile();
  if (!fs::exists(copied) ||
      kova::test::ReadFileBytes(copied) == kova::test::ReadFileBytes(shipped)) {
    return std::string();
  }
  return "\nThe program binary shows the texts of " + copied + ", which are not those of " +
         shipped + " (a copy an earlier start made?): removed, the next start copies it again.";
}

class WaitingEntriesSignalScreen : public kova::test::ChildProgramFixture {
 protected:
  // Several users' programs, side by side, each on its own home folder.
  struct Run {
    std::unique_ptr<kova::test::TempDir> dir;
    Stores stores;
    // LD_LIBRARY_PATH for this program, when it has one of its own.
    std::string libraryPath;
    // The dynamic loader's cache for this program, when it has one of its own.
    std::string loaderCache;
    // The titles of the dialogs the start shows, in order, the notice of the entries that
    // wait last.
    std::vector<std::string> expected;
    std::unique_ptr<ChildProgramRig> program;
    bool toldTheWaitingEntries = false;
    bool signalled = false;
    // The titles of the dialogs that showed, each once, in the order they came.
    std::vector<std::string> shown;
    std::set<kova::test::XWindow> seen;
    // The notice last answered with Return, and when: a notice takes its key a moment later.
    kova::test::XWindow answered = 0;
    std::chrono::steady_clock::time_point answeredAt{};
    std::string DataFolder() const { return dir->file("home/Documents/KOVA-SOR/"); }
    std::string Stored(const std::string& name) const {
      return kova::test::ReadFileBytes(DataFolder() + name);
    }
    std::string Told() const {
      std::string text = "pid " + std::to_string(program->pid()) + " showed:";
      for (const std::string& title : shown) text += " '" + title + "'";
      return text + "\n";
    }
  };

  // The stores have a main list with a line (WriteStores), so no start asks for songs; the
  // sound device is the "Null output" one, so none tells there is no sound device. What else
  // the start shows before the notice of the entries that wait are the notices of stores
  // kept aside, whose titles the caller names.
  Run& Prepare(Stores stores, std::vector<std::string> noticesBefore) {
    runs_.emplace_back();
    Run& run = runs_.back();
    run.dir = std::make_unique<kova::test::TempDir>();
    run.stores = std::move(stores);
    run.expected = std::move(noticesBefore);
    run.expected.push_back(WaitingEntriesTitle());
    WriteStores(run.DataFolder(), run.stores);
    return run;
  }

  static std::string WaitingEntriesTitle() {
    return GetTextByName("txt_waiting_entries_title").utf8_string();
  }
  static std::string StoreNoticeTitle() {
    return GetTextByName("txt_store_notice_title").utf8_string();
  }

  // Each program starts; the DJ answers each notice of a store kept aside with Return and
  // nothing else, and the program gets SIGTERM while the notice of the entries that wait
  // shows, found by its title among the program's dialogs. A dialog of any other title stops
  // the test: typed at, its key could do anything; left alone, it holds the start.
  void StartEachAndSignalWhileTheNoticeShows() {
    const std::string notice = WaitingEntriesTitle();
    const std::string storeNotice = StoreNoticeTitle();
    ASSERT_FALSE(notice.empty());
    ASSERT_FALSE(storeNotice.empty());
    for (Run& run : runs_) {
      // The program takes the environment as it starts.
      std::optional<kova::test::ScopedEnv> libraryPath;
      if (!run.libraryPath.empty()) {
        libraryPath.emplace("LD_LIBRARY_PATH", run.libraryPath.c_str());
      }
      run.program = std::make_unique<ChildProgramRig>(*run.dir, kova::test::Audio::kNullOutput,
                                                      run.loaderCache);
      ASSERT_TRUE(run.program->started());
    }
    kova::test::Screen screen;
    ASSERT_TRUE(screen.ok());
    std::string unexpected;
    const bool all = PollUntil([&] {
      bool done = true;
      for (Run& run : runs_) {
        if (run.signalled) continue;
        done = false;
        if (run.program->Ended()) {
          run.signalled = true;
          continue;
        }
        for (const kova::test::ShownDialog& dialog : screen.DialogsOf(run.program->pid())) {
          if (run.seen.insert(dialog.window).second) run.shown.push_back(dialog.title);
          if (dialog.title == notice) {
            run.toldTheWaitingEntries = true;
            run.program->Signal(SIGTERM);
            run.signalled = true;
            break;
          }
          if (dialog.title != storeNotice) {
            unexpected += run.Told();
            break;
          }
          const auto now = std::chrono::steady_clock::now();
          if (dialog.window != run.answered || now - run.answeredAt > 2s) {
            screen.KeyIntoDialog(XK_Return, dialog);
            run.answered = dialog.window;
            run.answeredAt = now;
          }
        }
      }
      return done || !unexpected.empty();
    });
    std::string told;
    for (const Run& run : runs_) told += run.Told();
    ASSERT_TRUE(unexpected.empty()) << "a dialog the DJ does not answer\n"
                                    << unexpected << NoteOnTheBinarysLanguage();
    ASSERT_TRUE(all) << "a program showed no notice\n"
                     << told << NoteOnTheBinarysLanguage() << "\n"
                     << runs_.front().program->Log();
    for (Run& run : runs_) {
      EXPECT_TRUE(run.toldTheWaitingEntries) << run.program->Log();
      EXPECT_EQ(run.shown, run.expected) << "what the start showed";
      ASSERT_NO_FATAL_FAILURE(kova::test::ExpectEndedByItsOwnClose(
          *run.program, ChildProgramRig::CloseTime::kAfterStartUp));
    }
  }

  // A deque: a run prepared stays where it is while the next is added.
  std::deque<Run> runs_;
};

TEST_F(WaitingEntriesSignalScreen, EveryEntryThatWaitsIsKeptByteForByte) {
  if (!EqInstalled()) GTEST_SKIP() << kEqPath << " missing (dpf-plugins-vst)";
  ASSERT_EQ(
      LoadLanguage(wxString::FromUTF8(kova::test::InstallationRig::EnglishLanguageFile().c_str())),
      1);
  kova::test::TempDir drives;
  const std::string there = drives.file("hat.wav");
  ASSERT_TRUE(kova::test::WriteWav(there, kova::test::MakeSine(441, 0.5, 0.3)));
  Stores cut = CutPluginList();
  const Stores slots = SlotOnADriveAway(drives.file("usb/kick.wav"), there);
  cut.files.insert(slots.files.begin(), slots.files.end());
  // The cut plug-in list is kept aside and told first.
  Run& cutRun = Prepare(cut, {StoreNoticeTitle()});
  Run& goneRun = Prepare(GoneEqBesideTheEq(), {});

  ASSERT_NO_FATAL_FAILURE(StartEachAndSignalWhileTheNoticeShows());

  EXPECT_EQ(cutRun.Stored("Settings/fx_scanned.xml.damaged-1"), kCutPluginList);
  for (const auto& [name, bytes] : cut.files) {
    if (name == "Settings/fx_scanned.xml") continue;
    EXPECT_EQ(cutRun.Stored(name), bytes) << name << " byte for byte";
  }
  ExpectTheEqAndGoneEqKept(goneRun.Stored("Settings/fx_decka.tfx"), "SIGTERM");
}

// The program binary on a set whose plug-in on deck B is now a copy cut short, at several
// places of the file, one program each side by side: each starts (no bus error), tells the
// entry that waits, and its close writes the entry back byte for byte.
TEST_F(WaitingEntriesSignalScreen, ACutCopyOfAListedPluginLetsEveryStartGoOn) {
  if (!kova::test::RealPluginInstalled()) {
    GTEST_SKIP() << kova::test::kRealPluginFile << " missing (dpf-plugins-vst)";
  }
  ASSERT_EQ(
      LoadLanguage(wxString::FromUTF8(kova::test::InstallationRig::EnglishLanguageFile().c_str())),
      1);
  std::vector<kova::test::PluginCut> cuts;
  for (const kova::test::PluginCut& cut : kova::test::CutsOf(kova::test::kRealPluginFile)) {
    if (cut.name == "20000 bytes" || cut.name == "in the middle of loadable segment 2" ||
        cut.name == "one byte short of the last loadable segment") {
      cuts.push_back(cut);
    }
  }
  ASSERT_EQ(cuts.size(), 3u);
  for (const kova::test::PluginCut& cut : cuts) {
    Run& run = Prepare(Stores(), {});
    const std::string plugin = run.dir->file("stick/MaGigaverb-vst.so");
    ASSERT_TRUE(kova::test::WriteCutCopy(kova::test::kRealPluginFile, cut.bytes, plugin));
    run.stores = RealPluginOnDeckB(plugin);
    WriteStores(run.DataFolder(), run.stores);
  }

  ASSERT_NO_FATAL_FAILURE(StartEachAndSignalWhileTheNoticeShows());

  for (size_t i = 0; i < cuts.size(); ++i) {
    SCOPED_TRACE(cuts[i].name);
    EXPECT_EQ(runs_[i].Stored("Settings/fx_deckb.tfx"),
              runs_[i].stores.files.at("Settings/fx_deckb.tfx"))
        << "byte for byte";
  }
}

// The program binary on sets whose plug-in on deck B brings a library of its own, now a copy cut
// short at several places: found beside the plug-in through its DT_RUNPATH or its DT_RPATH of
// $ORIGIN, or through the program's LD_LIBRARY_PATH; named by a path holding the loader's
// tokens; brought by a library between; on LD_LIBRARY_PATH ahead of a whole one beside a
// plug-in with a run path; beside a plug-in whose dynamic section's file offsets point at
// zeroes; beside a plug-in whose run path holds many of the loader's tokens before its $ORIGIN;
// beside a plug-in with a decoy dynamic header before its own; in a folder the loader's cache
// names (the program given a cache of its own). One program each, side by side: each starts (no bus
// error), says which library does not load, tells the entry that waits, and its close writes the
// entry back byte for byte.
enum class Arranged {
  kAsTheLoaderFindsIt,
  // The cut copy on LD_LIBRARY_PATH, a whole one beside the plug-in, which has a run path.
  kCutAheadOnTheLibraryPath,
  // The plug-in's dynamic section offsets pointing at zeroes.
  kDynamicOffsetsAtZeroes,
  // The plug-in's run path (of the long run path plug-in) written over by kManyTokens.
  kManyTokensInItsRunpath,
  // A PT_DYNAMIC header that needs nothing before the plug-in's own, which the loader keeps.
  kADecoyDynamicHeaderFirst,
  // The library in a folder the loader's cache names (as /usr/local/lib), found only there.
  kThroughTheLoadersCache,
};

// Entries of 18 $LIB and 18 $PLATFORM tokens before the folder that holds the library.
std::string ManyTokens() {
  std::string runpath;
  for (int i = 0; i < 18; ++i) runpath += "$ORIGIN/$LIB/";
  runpath += ":";
  for (int i = 0; i < 18; ++i) runpath += "$ORIGIN/$PLATFORM/";
  return runpath + ":$ORIGIN";
}

struct LibraryRun {
  kova::test::FindsItsLibrary how;
  const char* cut;
  Arranged arranged = Arranged::kAsTheLoaderFindsIt;
};

const char* const kLibraryRunNames[] = {
    "BesideThroughItsRunpath", "ThroughItsRpathOrTheLibraryPath", "NamedWithTheLoadersTokens",
    "TwoLevelsDownAheadOnThePathOrBehindMovedOffsets",
    "ThroughManyTokensBehindADecoyDynamicHeaderOrTheLoadersCache"};

class WaitingEntriesLibrarySignalScreen
    : public WaitingEntriesSignalScreen,
      public testing::WithParamInterface<std::vector<LibraryRun>> {};

TEST_P(WaitingEntriesLibrarySignalScreen, ACutLibraryOfAListedPluginLetsEveryStartGoOn) {
  ASSERT_EQ(
      LoadLanguage(wxString::FromUTF8(kova::test::InstallationRig::EnglishLanguageFile().c_str())),
      1);
  std::vector<kova::test::BesideCopy> copies;
  for (const LibraryRun& wanted : GetParam()) {
    Run& run = Prepare(Stores(), {});
    const std::string plugin = run.dir->file("stick/Beside/Beside.so");
    if (wanted.arranged == Arranged::kThroughTheLoadersCache) {
      if (!ChildProgramRig::OwnLoaderCachePossible()) {
        GTEST_SKIP() << "no mount namespace for a loader cache of the program's own";
      }
      copies.push_back(kova::test::CopyBesidePluginCutAt(wanted.cut, wanted.how, plugin,
                                                         run.dir->file("usr/local/lib")));
      ASSERT_FALSE(copies.back().plugin.empty()) << wanted.cut;
      run.loaderCache = run.dir->write(
          "ld.so.cache", kova::test::WrittenLoaderCache(
                             {{kova::test::LibraryNameOf(wanted.how), copies.back().library}}));
    } else if (wanted.arranged == Arranged::kCutAheadOnTheLibraryPath) {
      run.libraryPath = run.dir->file("libs");
      copies.push_back(kova::test::CopyBesidePlugin(wanted.how, plugin));
      ASSERT_FALSE(copies.back().plugin.empty());
      copies.back().library = run.libraryPath + "/" + kova::test::LibraryNameOf(wanted.how);
      ASSERT_TRUE(kova::test::WriteCutCopy(kova::test::BuiltLibraryOf(wanted.how),
                                           kova::test::LibraryCut(wanted.cut, wanted.how).bytes,
                                           copies.back().library));
    } else {
      const bool alongThePath = wanted.how == kova::test::FindsItsLibrary::kLibraryPath;
      if (alongThePath) run.libraryPath = run.dir->file("libs");
      copies.push_back(
          kova::test::CopyBesidePluginCutAt(wanted.cut, wanted.how, plugin, run.libraryPath));
      ASSERT_FALSE(copies.back().plugin.empty()) << wanted.cut;
    }
    if (wanted.arranged == Arranged::kDynamicOffsetsAtZeroes) {
      ASSERT_TRUE(kova::test::PointTheDynamicOffsetsAtZeroes(plugin));
    }
    if (wanted.arranged == Arranged::kManyTokensInItsRunpath) {
      ASSERT_TRUE(kova::test::WriteOverTheRunpath(plugin, ManyTokens()));
    }
    if (wanted.arranged == Arranged::kADecoyDynamicHeaderFirst) {
      ASSERT_TRUE(kova::test::PutADecoyDynamicHeaderFirst(plugin));
    }
    run.stores = RealPluginOnDeckB(copies.back().plugin, "Beside");
    WriteStores(run.DataFolder(), run.stores);
  }

  ASSERT_NO_FATAL_FAILURE(StartEachAndSignalWhileTheNoticeShows());

  for (size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(std::string(kova::test::NameOf(GetParam()[i].how)) + ", " + GetParam()[i].cut);
    EXPECT_EQ(runs_[i].Stored("Settings/fx_deckb.tfx"),
              runs_[i].stores.files.at("Settings/fx_deckb.tfx"))
        << "byte for byte";
    EXPECT_NE(runs_[i].program->Log().find("plug-in library not loaded: " + copies[i].plugin +
                                           " (its library " + copies[i].library + ": "),
              std::string::npos)
        << runs_[i].program->Log();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, WaitingEntriesLibrarySignalScreen,
    testing::Values(
        std::vector<LibraryRun>{
            {kova::test::FindsItsLibrary::kRunpath, "64 bytes"},
            {kova::test::FindsItsLibrary::kRunpath, "the ELF header and program headers alone"},
            {kova::test::FindsItsLibrary::kRunpath, "90 %"}},
        std::vector<LibraryRun>{
            {kova::test::FindsItsLibrary::kRpath, "in the middle of loadable segment 1"},
            {kova::test::FindsItsLibrary::kLibraryPath, "in the middle of loadable segment 0"}},
        std::vector<LibraryRun>{
            {kova::test::FindsItsLibrary::kNamedWithOrigin, "in the middle of loadable segment 0"},
            {kova::test::FindsItsLibrary::kNamedWithLib, "90 %"},
            {kova::test::FindsItsLibrary::kNamedWithPlatform, "64 bytes"}},
        std::vector<LibraryRun>{
            {kova::test::FindsItsLibrary::kThroughALibraryBetween, "90 %"},
            {kova::test::FindsItsLibrary::kRunpath, "in the middle of loadable segment 1",
             Arranged::kCutAheadOnTheLibraryPath},
            {kova::test::FindsItsLibrary::kRunpath, "in the middle of loadable segment 0",
             Arranged::kDynamicOffsetsAtZeroes}},
        std::vector<LibraryRun>{
            {kova::test::FindsItsLibrary::kLongRunpath, "90 %", Arranged::kManyTokensInItsRunpath},
            {kova::test::FindsItsLibrary::kRunpath, "in the middle of loadable segment 1",
             Arranged::kADecoyDynamicHeaderFirst},
            {kova::test::FindsItsLibrary::kLibraryPath, "90 %",
             Arranged::kThroughTheLoadersCache}}),
    [](const testing::TestParamInfo<std::vector<LibraryRun>>& info) {
      return std::string(kLibraryRunNames[info.index]);
    });

}  // namespace
