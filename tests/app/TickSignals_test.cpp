// What other layers tell the display tick, from their own side up to the tick's answer: a
// recording whose disk refuses it, a screen mode change, the jog scratch mode behind
// "deck_scratch", and the loading message of a language text that is no safe format.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <wx/app.h>

#include "common/QZLanguages.h"
#include "fixtures/DisplayTickFixture.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZRecorder.h"

namespace {

using kova::platform::DisplayMode;
using kova::test::DisplayTickFixture;

// Raises each signal from the side that owns it, the recorder's writer thread, the display or a
// deck, and then runs the display tick by hand with Pass() to see its answer. The recorder and
// display signals are atomic flags that one pass takes and clears; the scratch mode is a state
// that the pass copies to a button. Since nothing ticks by itself here, a test can count passes
// exactly.
class TickSignalsScreen : public DisplayTickFixture {};

TEST_F(TickSignalsScreen, ARecordingTheDiskRefusesIsStoppedAndTheUserToldOnce) {
  ASSERT_NE(audioOutput, nullptr);
  CQZRecorder* recorder = audioOutput->GetRecorder();
  ASSERT_NE(recorder, nullptr);
  // A disk with no room left: every write of the recording fails.
  const std::string path = tmp_.file("full.aif");
  // Linux's /dev/full accepts being opened but fails each write with "no space left", so the
  // recording starts normally and breaks at its first write to the disk.
  ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
  // Queued before the click, because the recording button asks for a file name at once.
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(path.c_str())});
  CQZButton* button = Control<CQZButton>("recording", -1);
  ASSERT_NE(button, nullptr);
  Click("recording", -1);
  ASSERT_EQ(recorder->IsRecording(), 1);
  EXPECT_EQ(button->GetSwitched(), 1);

  // The writer thread meets the full disk (bounded wait: the test fails on what it finds).
  const auto device = devices_->DeviceIds().front();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Audio has to be pumped for the recorder to have something to write, and the short sleep gives
  // its thread time to do so.
  while (!diskRecWriteErrorSignal.load() && std::chrono::steady_clock::now() < end) {
    devices_->Pump(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  devices_->ClearCapturedOutput(device);
  ASSERT_EQ(diskRecWriteErrorSignal.load(), 1) << "the recorder raised the tick's signal";

  Pass();
  EXPECT_EQ(diskRecWriteErrorSignal.load(), 0);
  EXPECT_EQ(recorder->IsRecording(), 0) << "the recording was stopped";
  EXPECT_EQ(button->GetSwitched(), 0);
  // The message comes once the pass has returned to the main loop.
  EXPECT_TRUE(kova::test::PumpUntil(
      [&] { return MessagesSaying("txt_not_enough_disk_space_rec") > 0; }, 30000));
  for (int pass = 0; pass < 5; ++pass) Pass();
  wxTheApp->ProcessPendingEvents();  // a second message would be queued behind the first
  EXPECT_EQ(MessagesSaying("txt_not_enough_disk_space_rec"), 1) << "told once";
}

TEST_F(TickSignalsScreen, AScreenModeChangeRefitsTheWindowToTheSkinSixtyPassesLater) {
  const wxSize skin(MainFrame->skinWidth, MainFrame->skinHeight);
  ASSERT_GT(skin.x, 0);
  const wxSize shrunk(skin.x - 100, skin.y - 80);
  MainFrame->SetClientSize(shrunk);
  ASSERT_EQ(MainFrame->GetClientSize(), shrunk);

  // The display is already in this mode, so setting it again must not raise the signal.
  display_->SetMode(DisplayMode{1440, 900, 24, 60});
  EXPECT_EQ(FScreenResolutionChanged.load(), 0) << "the same mode is no change";
  display_->SetMode(DisplayMode{1680, 1050, 24, 60});
  ASSERT_EQ(FScreenResolutionChanged.load(), 1) << "the display raised the tick's signal";
  Pass();
  EXPECT_EQ(FScreenResolutionChanged.load(), 0);
  // The pass that takes the signal counts as the first of the sixty.
  EXPECT_EQ(FScreenResolutionChangedCounter, 1);
  // Runs passes 2 to 59, after which the window is still at the shrunken size; the single pass
  // below is the sixtieth and refits it. The counter then rests at -1, which means no refit is
  // pending.
  for (int pass = 2; pass < 60; ++pass) Pass();
  EXPECT_EQ(MainFrame->GetClientSize(), shrunk) << "the mode is left to settle";
  Pass();
  EXPECT_EQ(FScreenResolutionChangedCounter, -1);
  EXPECT_EQ(MainFrame->GetClientSize(), skin);

  // A mode switch of the program's own is a change too.
  ASSERT_TRUE(kova::platform::GetDisplays().ChangeMode(MainFrame, DisplayMode{1440, 900, 24, 60}));
  EXPECT_EQ(FScreenResolutionChanged.load(), 1);
}

TEST_F(TickSignalsScreen, TheScratchButtonShowsTheDecksJogScratchMode) {
  CSoundSource& deck = SwapInDeck(0);
  Load(deck, WriteTone("scratch.wav", 3.0, 440.0), "A", "T");
  RunDiskStep(deck);
  ASSERT_EQ(deck.IsLoaded(), 1);
  CQZButton* button = Control<CQZButton>("deck_scratch", 0);
  ASSERT_NE(button, nullptr);

  const struct {
    const char* step;
    // A plain function pointer, so the steps can capture nothing and get the deck as an argument.
    void (*act)(CSoundSource&);
    int mode;
  } rows[] = {
      {"a click on a paused deck does nothing", [](CSoundSource&) { Click("deck_scratch", 0); }, 0},
      {"play", [](CSoundSource& d) { d.PlayPause(1); }, 0},
      {"a click on a playing deck scratches", [](CSoundSource&) { Click("deck_scratch", 0); }, 1},
      {"a second click bends again", [](CSoundSource&) { Click("deck_scratch", 0); }, 0},
      {"a third click scratches", [](CSoundSource&) { Click("deck_scratch", 0); }, 1},
      {"pausing the deck ends the scratch mode", [](CSoundSource& d) { d.PlayPause(0); }, 0},
  };
  // The rows are one continuous story and their order matters: each step starts from the mode the
  // one before it left. The last row needs the third click, since only a deck in scratch mode can
  // show that pausing ends it.
  for (const auto& row : rows) {
    row.act(deck);
    Pass();
    EXPECT_EQ(deck.jogScratchMode.load(), row.mode) << row.step;
    EXPECT_EQ(button->GetSwitched(), row.mode) << row.step;
  }
  EXPECT_EQ(Control<CQZButton>("deck_scratch", 1)->GetSwitched(), 0) << "deck B's stays dark";
}

TEST_F(TickSignalsScreen, TheLoadingMessageNeverUsesALanguageTextAsAFormat) {
  CSoundSource& deck = SwapInDeck(0);
  CQZSoundDisplay* waveform = SoundDisplay(0);
  ASSERT_NE(waveform, nullptr);
  Load(deck, WriteTone("progress.wav", 3.0, 440.0), "A", "T");
  RunDiskStep(deck);
  Pass();
  // Read once for all rows: no further disk step runs, so the progress stays where it is.
  const int percent = deck.GetLoadingProgressPercent();
  ASSERT_GT(percent, 0);

  // The first %d or %s gives way to the number and the rest is shown as it stands. At 40 percent,
  // "%n%x %d%%" becomes "%n%x 40%%", with the double percent sign kept, and "%s%s%n" becomes
  // "40%s%n".
  const struct {
    const char* text;
    std::string shown;
  } rows[] = {
      {"Loading %d percent", "Loading " + std::to_string(percent) + " percent"},
      {"%n%x %d%%", "%n%x " + std::to_string(percent) + "%%"},
      {"%s%s%n", std::to_string(percent) + "%s%n"},
      {"Loading", "Loading"},
  };
  for (const auto& row : rows) {
    // The row's text goes into an XML attribute unescaped, so a new row must not contain a quote,
    // an ampersand or a less-than sign.
    const std::string path = tmp_.write(
        "hostile.xml",
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<languagestrings language=\"hostile\" locale=\"Hostile\" "
                    "targetversion=\"252\">\n  <string action=\"txt_loading_progress_ram\" "
                    "value=\"") +
            row.text + "\"/>\n</languagestrings>\n");
    ASSERT_EQ(LoadLanguage(wxString::FromUTF8(path.c_str())), 1);
    // Signals a decoded block again, so that the next pass writes the caption anew from the text
    // just loaded.
    deck.eventWord.store(kDeckEventBlockDecoded);
    Pass();
    EXPECT_EQ(waveform->GetCaption().utf8_string(), row.shown) << row.text;
  }
}

}  // namespace
