// The display tick: one pass on the main thread every 38 ms that moves everything the user
// sees move and runs what depends on time passing (hold timers, slow pitch return, fast
// search, auto-mix, controller lights). Work not needed every pass is spread over the ten
// tick numbers.
//
// A request the main thread has not taken a while after it was posted is posted again, so
// one event lost on its way stalls nothing; one pass answers each request however many of
// its events arrive. A message the pass raises is shown once the pass has returned, so the
// passes go on under it.
//
// Threads: afis_thread_function runs on the display timer thread and only sets the request
// flag, notes when it posted and queues events; everything else here runs on the main thread.
// Deck state is read without locks (plain atomics of the deck), the waveform stripe only
// under the deck's display lock.
#include <wx/datetime.h>
#include <wx/display.h>
#include <wx/event.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "app/MainFunctions.h"
#include "app/MainFunctionsTickControls.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZCommonUtils.h"
#include "common/QZCpuUsage.h"
#include "common/QZLanguages.h"
#include "common/QZScreenSaver.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/Controllers.h"
#include "controllers/QZControllerNotifications.h"
#include "controllers/QZControllersBehringer.h"
#include "controllers/QZControllersHercules.h"
#include "controllers/QZMidiQueue.h"
#include "dsp/QZMixer.h"
#include "dsp/QZPreviewPlayer.h"
#include "dsp/QZSoundCore.h"
#include "dsp/QZTrackMarker.h"
#include "gui/QZAbstractList.h"
#include "gui/QZAnalysisQueue.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "gui/QZMustNotWaitForTheUser.h"
#include "gui/QZPictureFlow.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSlider.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZSpecialControls.h"
#include "gui/QZStaticText.h"
#include "gui/QZVUMeter.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/DisplayModes.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZRecorder.h"

using kova::app::TickControl;

std::atomic<int> moreUpdateGUI_MessageAlreadySignaled{0};
int internal_afis_counter = 0;
std::atomic<int> FScreenResolutionChanged{0};
int FScreenResolutionChangedCounter = -1;
std::atomic<int> diskRecWriteErrorSignal{0};
int cfg_perceptual_auto_gain_level = 0;

namespace {

// Tenth-tick passes between screen-saver heart beats, and passes after a screen mode
// change before the window is fitted to the skin again.
constexpr int kScreenSaverPasses = 40;
constexpr int kScreenModeSettlePasses = 59;
// Passes of the video window placement after its first one.
constexpr int kVideoPlacementPasses = 4;

int screenSaverPassCount = 0;
int videoPlacementState = 0;
bool videoWindowPlaced = false;

// A request still unanswered this long after its event was posted is taken for lost. Long
// enough that a pass slowed by a loaded machine is not asked for again and again; the events
// asked again for one that was only late are answered by no second pass.
constexpr int64_t kLostRequestMs = 250;
// When the outstanding request's event was last posted (display timer thread only).
std::atomic<int64_t> requestPostedMs{0};
// A pass is under way on the main thread: events that a loop inside it takes wait for it.
bool passRunning = false;

// A question opened inside the pass waits for the user: the pass is as good as over, and the
// next one runs in the question's loop.
void LetThePassGo() {
  passRunning = false;
  moreUpdateGUI_MessageAlreadySignaled.store(0);
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PostDisplayRequest(QZMainWindow* window, int64_t now) {
  requestPostedMs.store(now);
  wxQueueEvent(window, new wxCommandEvent(wxEVT_MENU, kQZCommandDisplayTick));
}

CQZCpuUsage& CpuUsage() {
  static CQZCpuUsage usage;
  return usage;
}


bool IsDeckPlaying(int deck) { return decks[deck] && decks[deck]->playing.load(); }

void GoFullScreen(QZMainWindow* window) { window->ShowFullScreen(true, wxFULLSCREEN_ALL); }

void ShowProcessorLoad() {
  float reserved = 0.0f;
  float usage = 0.0f;
  CpuUsage().getUsage(reserved, usage);
  const int percent = static_cast<int>(std::lrint(usage * 100.0f));
  static const TickControl meters[] = {{"vm_cpu"}, {"vm_cpu2"}};
  for (const TickControl& meter : meters) {
    if (CQZVUMeter* vu = meter.Get<CQZVUMeter>(-1)) vu->SetValue(percent);
  }
}

// Where the columns a DJ cannot hide (number, artist and title: where a track just added is
// found) end, from the track list's left edge, as the list lays them out.
int AlwaysShownColumnsEnd(const CQZPlaylist& view) {
  const CQZAbstractList* list = view.GetCurrentList();
  if (!list) return 0;
  // One pixel of frame, and one of gap after each column at most.
  int end = 1;
  const int count = std::clamp(list->columnCount, 0, kListColumnSlots);
  for (int i = 0; i < count && !list->columns[i].hideable; ++i) {
    if (list->columns[i].visible) end += list->columns[i].width + 1;
  }
  return end;
}

// Before the user has a place for the video window its default one lies over deck A: the
// window goes over the track list's right-hand columns instead, in the corner above the
// list's horizontal scroll bar and left of its vertical one, no larger than that room, so the
// decks, the list's always-shown columns and its scroll bars stay in view. Answers whether it
// was placed.
bool PlaceVideoWindowBesideTrackTitles() {
  constexpr int kWidth = 400, kHeight = 370;
  auto* list = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  if (!videoGLFrame || !list || !list->IsShownOnScreen()) return false;
  const wxRect library = list->GetScreenRect();
  const int bar = list->GetBarSize();
  const int left = library.x + AlwaysShownColumnsEnd(*list);
  const int right = library.GetRight() - bar;
  const int bottom = library.GetBottom() - bar;
  if (right <= left || bottom <= library.y) return false;
  SetVideoWindowSize(std::min(kWidth, right - left), std::min(kHeight, bottom - library.y));
  int x = 0, y = 0, width = 0, height = 0, fullScreen = 0;
  GetVideoWindowPos(x, y, width, height, fullScreen);
  // A window that cannot be made as small as the room leaves the titles in view all the same.
  SetVideoWindowPos(std::max(left, right - width), std::max(0, bottom - height), 0, 0, 0);
  return true;
}

// The screen the main window shows on: where that display begins, as large as its mode.
wxRect MainWindowScreen() {
  const int index = MainFrame ? wxDisplay::GetFromWindow(MainFrame) : wxNOT_FOUND;
  const wxRect geometry =
      wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
  const kova::platform::DisplayMode mode = kova::platform::GetDisplays().CurrentMode(MainFrame);
  return wxRect(geometry.GetPosition(), wxSize(mode.width, mode.height));
}

// The stored place, and the stored size with it: the window is saved with the size it was
// given, so it comes back as it was left. A place stored on a larger screen is taken onto this
// one, the window made smaller where the screen is, so its picture, button and fader show.
void PlaceVideoWindowAsStored() {
  // Without a stored place the window keeps the one it was made with.
  if (!videoWindowPlaceWasStored()) return;
  const int fullScreen = getIntPreference("VideoFullScreen", 0);
  int width = getIntPreference("VideoW", 0), height = getIntPreference("VideoH", 0);
  int x = getIntPreference("VideoX", 0), y = getIntPreference("VideoY", 0);
  const wxRect screen = MainWindowScreen();
  // A window saved in full screen was saved with the screen's size.
  if (!fullScreen && !screen.IsEmpty()) {
    SetVideoWindowSize(std::min(width, screen.width), std::min(height, screen.height));
    int placedX = 0, placedY = 0, fullNow = 0;
    GetVideoWindowPos(placedX, placedY, width, height, fullNow);
    x = std::clamp(x, screen.x, std::max(screen.x, screen.GetRight() + 1 - width));
    y = std::clamp(y, screen.y, std::max(screen.y, screen.GetBottom() + 1 - height));
  } else if (!fullScreen) {
    SetVideoWindowSize(width, height);
  }
  SetVideoWindowPos(x, y, width, height, fullScreen);
}

void PlaceVideoWindow() {
  if (cfg_video_screen_set.load() <= kVideoPlacementPasses) return;
  if (videoPlacementState == 0) {
    if (videoWindowPlaceWasStored() || !PlaceVideoWindowBesideTrackTitles()) {
      PlaceVideoWindowAsStored();
    }
    videoWindowPlaced = true;
  }
  if (videoPlacementState >= kVideoPlacementPasses) {
    videoPlacementState = 0;
    cfg_video_screen_set.store(-1);
  } else {
    ++videoPlacementState;
  }
}

void ShowBackgroundSignals() {
  static const TickControl status{"status_background_processing"};
  if (theBackgroundProcessingMessageSignal.exchange(0)) {
    // The analysis thread hands the text over under its lock.
    if (CQZStaticText* text = status.Get<CQZStaticText>(-1))
      text->SetCaption(GetBackgroundProcessingMessage());
  }
  if (theBackgroundProcessingAnalyzeSignal.exchange(0)) FAnalyzeSongProcessDoneList1Item();
}

void AnswerRecorderDiskFull() {
  if (!diskRecWriteErrorSignal.load()) return;
  static const TickControl recording{"recording"};
  if (CQZButton* button = recording.Get<CQZButton>(-1)) button->SetSwitched(0, 0);
  // Read before the stop clears it: the true cause is told.
  CQZRecorder* recorder = audioOutput ? audioOutput->GetRecorder() : nullptr;
  const bool fileFull = recorder && recorder->GetWriteFailed() == CQZRecorder::kNoNextFile;
  FRecording(0, -1, -1);
  diskRecWriteErrorSignal.store(0);
  showMessageDialog(
      GetTextByName(fileFull ? "txt_recording_file_full" : "txt_not_enough_disk_space_rec"),
      wxEmptyString);
}

// A change of the work area or of the window manager's frame is answered as a change of the
// screen: the size rule runs again once it has settled. Looked for once every ten passes.
void FollowScreenMode(QZMainWindow* window, int tick) {
  if (tick == 3 && TheDesktopAroundTheSkinChanged(window)) FScreenResolutionChanged.store(1);
  if (FScreenResolutionChanged.exchange(0)) {
    FScreenResolutionChangedCounter = 1;
    return;
  }
  if (FScreenResolutionChangedCounter == -1) return;
  if (++FScreenResolutionChangedCounter > kScreenModeSettlePasses) {
    FScreenResolutionChangedCounter = -1;
    FitTheSkinToTheScreenAgain(window);
  }
}

// After the window left full screen, the window manager may still hand it its old outer size
// and another place: for a few passes the client area is brought back to the skin's size, and
// the skin with the menu bar inside the work area. A window that went full screen as the screen
// changed is fitted too: the toolkit keeps a window that is not resizable at the size its
// content asked for before full screen hid the menu bar, and the window manager's full screen
// keeps to that size, the skin's bottom rows cut.
void KeepMainFrameFittedToSkin(QZMainWindow* window) {
  if (FRefitMainFrameToSkinPasses <= 0) return;
  --FRefitMainFrameToSkinPasses;
  const bool shown = !window->IsIconized() && window->IsShown();
  if (shown && window->GetClientSize() != wxSize(currentSkinWidth, currentSkinHeight))
    window->SetWindowSizeToFitSkin();
  KeepTheSkinWindowInsideTheWorkArea(window);
}

void TurnDeckWidgets() {
  static const TickControl playLive{"deck_playlive"};
  static const TickControl wheel{"deck_wheel"};
  for (int deck = 0; deck < 2; ++deck) {
    CSoundSource* source = decks[deck];
    if (!source) continue;
    if (CSpecialWQButton* button = playLive.Get<CSpecialWQButton>(deck))
      button->UpdatePosition(source->playing.load());
    if (CSpecialWheel* w = wheel.Get<CSpecialWheel>(deck))
      w->UpdatePosition(source->GetPosition() / 44100.0, 33);
  }
  static const TickControl flowControl{"flow"};
  if (CSpecialWQFlow* flow = flowControl.Get<CSpecialWQFlow>(-1)) flow->UpdatePosition(0);
}

void DrawWaveforms(int deck) {
  CSoundSource* source = decks[deck];
  if (!source) return;
  static const TickControl displays[] = {{"sd_deck"}, {"sd_deck_alt"}};
  CQZSoundDisplay* shown[2] = {displays[0].Get<CQZSoundDisplay>(deck),
                               displays[1].Get<CQZSoundDisplay>(deck)};
  if (!shown[0] && !shown[1]) return;
  const int loopStart = source->GetActiveLoopStart();
  const int loopEnd = source->GetActiveLoopEnd();
  source->StartUseDisplayData();
  for (CQZSoundDisplay* display : shown) {
    if (!display) continue;
    display->updatePos(source->GetStripeData(), source->GetCurrentPos() / 100,
                       source->GetLength() / 100, std::fabs(source->GetTargetSpeed()),
                       source->GetCurrentCuePosition() / 100, source->loopActive.load(),
                       source->loopArmed.load(), loopStart / 100, loopEnd / 100);
  }
  source->StopUseDisplayData();
}

void ShowClock() {
  static const TickControl clock{"time"};
  CQZStaticText* text = clock.Get<CQZStaticText>(-1);
  if (!text) return;
  char buffer[32];
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  if (strftime(buffer, sizeof(buffer), "%I:%M%p", &local) > 0) text->SetCaption(buffer);
}

// The running recording's length beside its button, in the decks' time format; blank when
// nothing records.
void ShowRecordingTime() {
  static const TickControl recordTime{"record_time"};
  CQZStaticText* text = recordTime.Get<CQZStaticText>(-1);
  if (!text) return;
  CQZRecorder* recorder = audioOutput ? audioOutput->GetRecorder() : nullptr;
  wxString shown;
  if (recorder && recorder->IsRecording()) {
    const int64_t frames = std::min<int64_t>(recorder->GetElapsedFrames(), INT32_MAX);
    char digits[32];
    convert_sample_time_to_digits(static_cast<int>(frames), kEngineSampleRate, digits,
                                  dontUseLabelsOnTimePitch ? 1 : 0);
    shown = digits;
  }
  if (text->GetCaption() != shown) text->SetCaption(shown);
}

void ShowTrackMarkers() {
  static const TickControl display{"sd_deck"};
  static const TickControl position{"deck_pos"};
  for (int deck = 0; deck < 2; ++deck) {
    CSoundSource* source = decks[deck];
    CQZSlider* slider = position.Get<CQZSlider>(deck);
    if (!source || !slider) continue;
    CQZSoundDisplay* colours = display.Get<CQZSoundDisplay>(deck);
    TTrackMarker* markers = nullptr;
    int count = 0;
    source->GetTrackMarkers(&markers, count);
    for (int i = 0; i < count && colours; ++i) {
      TTrackMarker& marker = markers[i];
      switch (marker.flags) {
        case 1:
        case 2:
          marker.colour = colours->GetCursorColour();
          marker.penWidth = 1;
          break;
        case kMarkerCuePoint:
        case kMarkerCurrentCue:
          marker.colour = colours->GetCueColour();
          marker.penWidth = marker.flags == kMarkerCurrentCue ? 2 : 1;
          break;
        case kMarkerSavedLoopStart:
        case kMarkerSavedLoopEnd:
        case kMarkerLoopStart:
        case kMarkerLoopEnd:
          marker.colour = colours->GetLoopColour();
          marker.penWidth = 1;
          break;
        default:
          break;
      }
    }
    slider->UpdateMarkersDisplayData(markers, count);
  }
}

// A slow return moves the slider SLOW_PITCH_MOD towards 0 per step, the slider's change
// handler applying the pitch; once it did not move, FDeck_ResetPitch ends the return. Each
// deck's return ends on its own slider alone.
void StepSlowPitchReturn() {
  static const TickControl pitch{"deck_pitch"};
  for (int deck = 0; deck < 2; ++deck) {
    if (!slow_reset_pitch[deck]) continue;
    bool moved = false;
    if (CQZSlider* slider = pitch.Get<CQZSlider>(deck)) {
      if (slider->GetPos() > SLOW_PITCH_MOD) {
        slider->SetPos(slider->GetPos() - SLOW_PITCH_MOD, 0);
        moved = true;
      }
      if (slider->GetPos() < -SLOW_PITCH_MOD) {
        slider->SetPos(slider->GetPos() + SLOW_PITCH_MOD, 0);
        moved = true;
      }
    }
    if (!moved) FDeck_ResetPitch(0, -1, deck);
  }
}

void ScrollSongNames() {
  static const TickControl songName{"deck_songname"};
  for (int deck = 0; deck < 2; ++deck) {
    if (CQZStaticText* text = songName.Get<CQZStaticText>(deck)) text->ScrollTimerTick();
  }
}

void ShowPreviewPosition() {
  static const TickControl preview{"preview"};
  if (!PreviewPlayer) return;
  // GetCurrentPos also delivers the player's end event.
  const int position = PreviewPlayer->GetCurrentPos();
  if (CQZSlider* slider = preview.Get<CQZSlider>(-1)) slider->SetPos(position / 100, 0);
}

void ShowLevels() {
  if (!mixer) return;
  static const TickControl masterLeft{"vm_masterl"}, masterRight{"vm_masterr"},
      microphone{"vm_microphone"}, deckMeter{"vm_deck"}, deckLeft{"vm_deckl"},
      deckRight{"vm_deckr"}, volume{"deck_volume"};
  const auto show = [](const TickControl& control, int deck, float dB) {
    if (CQZVUMeter* meter = control.Get<CQZVUMeter>(deck)) meter->SetValueDB(dB);
  };
  float left = 0.0f;
  float right = 0.0f;
  mixer->VUGetMasterRms(left, right);
  show(masterLeft, -1, left);
  show(masterRight, -1, right);
  mixer->VUGetMicrophoneRms(left, right);
  show(microphone, -1, std::max(left, right));
  for (int deck = 0; deck < 2; ++deck) {
    mixer->VUGetChannelRms(deck, left, right);
    show(deckMeter, deck, std::max(left, right));
    show(deckLeft, deck, left);
    show(deckRight, deck, right);
    if (CQZSlider* slider = volume.Get<CQZSlider>(deck)) slider->SetValueDB(left, right);
  }
}

int CrossfaderPosition() {
  if (!MainFrame) return 0;
  static const TickControl crossfader{"crossfader"};
  CQZSlider* slider = crossfader.Get<CQZSlider>(-1);
  return slider ? slider->GetPos() : 0;
}

void BehringerLight(int led, int on) { BehringerBCD2000_SetLedOnOff(static_cast<uint8_t>(led), on); }

void ShowControllerLights(int tick, int beatOffset, int crossfader) {
  const bool blinkOn = tick % 3 == 0;
  const bool offBeat = std::abs(beatOffset) >= 4;
  static const int kLoopLights[2] = {21, 13};
  static const int kJogLights[2] = {19, 11};
  static const int kCueLights[2] = {18, 10};
  for (int deck = 0; deck < 2; ++deck) {
    CSoundSource* source = decks[deck];
    if (!source) continue;
    const bool loop = source->loopArmed.load() ? blinkOn : source->loopActive.load() != 0;
    BehringerLight(kLoopLights[deck], loop ? 1 : 0);
    bool jog = false;
    if (source->IsJogHeld()) {
      jog = true;
    } else if (source->jogScratchMode.load()) {
      jog = blinkOn;
    }
    BehringerLight(kJogLights[deck], jog ? 1 : 0);
    const int cueSet = source->GetCurrentCuePosition() != 0 ? 1 : 0;
    BehringerLight(kCueLights[deck], cueSet);
    Hercules_SetLedOnOff(4, deck, cueSet);
  }
  BehringerLight(20, offBeat && crossfader >= 64 && blinkOn ? 1 : 0);
  BehringerLight(12, offBeat && crossfader < 64 && blinkOn ? 1 : 0);
  if (mixer) BehringerLight(25, mixer->GetMonitorSplitMode() ? 1 : 0);
}

void DispatchSamplerPanels() {
  for (CSamplerGui* panel : CSamplerGui::Samplers) {
    if (panel) panel->DispatchSamplerEvents();
  }
}

}  // namespace

void* afis_thread_function(void*) {
  QZMainWindow* window = MainFrame;
  if (!window) return nullptr;
  // MIDI batches are asked again from here too: no other thread wakes while MIDI is quiet.
  RepostLostMidiRequest();
  const int64_t now = SteadyMs();
  int expected = 0;
  if (moreUpdateGUI_MessageAlreadySignaled.compare_exchange_strong(expected, 1)) {
    PostDisplayRequest(window, now);
  } else if (now - requestPostedMs.load() >= kLostRequestMs) {
    PostDisplayRequest(window, now);
  }
  return nullptr;
}

void AnswerDisplayRequest(QZMainWindow* window) {
  // An event of a request already answered, or one that a loop inside the pass took.
  if (!moreUpdateGUI_MessageAlreadySignaled.load() || passRunning) return;
  UpdatingGUICallback(window);
}

void UpdatingGUICallback(QZMainWindow* window) {
  if (!window) {
    moreUpdateGUI_MessageAlreadySignaled.store(0);
    return;
  }
  passRunning = true;
  const CQZMustNotWaitForTheUser noWaitingInThePass(LetThePassGo);
  if (shouldSetWindowFullScreen) {
    shouldSetWindowFullScreen = 0;
    GoFullScreen(window);
  }
  if (internal_afis_counter % 2 == 1) HandleControllerNotifications();
  if (++internal_afis_counter > 9) {
    internal_afis_counter = 0;
    SendControllerTick();
    ShowProcessorLoad();
    if (FStartMainFrameFullScreen) {
      FStartMainFrameFullScreen = 0;
      GoFullScreen(window);
    }
  }
  const int tick = internal_afis_counter;

  if (CQZPlaylist* playlist = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]))
    playlist->TimerCallback();
  if (tick == 6) {
    if (CQZBrowser* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]))
      browser->UpdateTimerCallback();
  }
  PlaceVideoWindow();
  ShowBackgroundSignals();
  AnswerRecorderDiskFull();
  ShowRecordingTime();
  FollowScreenMode(window, tick);
  KeepMainFrameFittedToSkin(window);
  TurnDeckWidgets();
  ShowJogScratchModes();

  for (int deck = 0; deck < 2; ++deck) {
    Afis_TIME(deck);
    if (IsDeckPlaying(deck) || deck == tick % 2) DrawWaveforms(deck);
  }
  CQZHardwareController::SendTickToAll();

  if (tick == 6) {
    ShowClock();
    AdvanceCueAndLoopHoldTimers();
    ShowTrackMarkers();
  }
  if (tick == 7 && ++screenSaverPassCount > kScreenSaverPasses) {
    screenSaverPassCount = 0;
    screenSaverHeartBeat();
  }
  if (tick == 2) StepSlowPitchReturn();
  ScrollSongNames();
  if (tick == 0) ShowPreviewPosition();
  ShowLevels();
  for (int deck = 0; deck < 2; ++deck) StepFastSearch(deck);

  const int crossfader = CrossfaderPosition();
  int beatOffset = 0;
  if (tick % 2 == 1) processAutoMix(beatOffset);
  ShowControllerLights(tick, beatOffset, crossfader);
  if (tick == 7) DispatchSamplerPanels();

  // The controls have invalidated what they changed; the toolkit paints it all at once when
  // the event queue is empty.
  passRunning = false;
  if (!noWaitingInThePass.LetGoOfItsTurn()) moreUpdateGUI_MessageAlreadySignaled.store(0);
}

void StartVideoWindowPlacement() {
  // A run that ended during the passes after its placement leaves none of them to this start.
  videoPlacementState = 0;
  videoWindowPlaced = false;
  cfg_video_screen_set.store(0);
}

bool VideoWindowPlacedThisRun() { return videoWindowPlaced; }

void ResetDisplayTick() {
  moreUpdateGUI_MessageAlreadySignaled.store(0);
  passRunning = false;
  internal_afis_counter = 0;
  FScreenResolutionChanged.store(0);
  FScreenResolutionChangedCounter = -1;
  diskRecWriteErrorSignal.store(0);
  screenSaverPassCount = 0;
  videoPlacementState = 0;
  videoWindowPlaced = false;
  for (int deck = 0; deck < 2; ++deck) {
    slow_reset_pitch[deck] = 0;
    searchLeftDeck[deck] = -1;
    searchRightDeck[deck] = -1;
    std::fill(std::begin(cuePointTimer[deck]), std::end(cuePointTimer[deck]), -1);
    std::fill(std::begin(loopTimer[deck]), std::end(loopTimer[deck]), -1);
  }
  ResetAutoMixState();
  ResetDeckDisplayState();
}

void InstallDisplayTick() {
  InstallTickSignals();
}
