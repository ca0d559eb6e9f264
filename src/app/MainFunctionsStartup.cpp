// Start-up and shut-down: the language check, the main window, the creation of every
// long-lived object in its order, and the saving and freeing of them when the main window
// closes. Main thread only; the objects made here start their own threads (decks, preview
// player, audio device, timers), which shut-down stops before it frees what they use.
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/sysopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/MainFunctions.h"
#include "app/PluginScan.h"
#include "app/StartupParts.h"
#include "controllers/ControllerDrivers.h"
#include "app/MainFunctionsTickControls.h"
#include "gui/QZModalWindows.h"
#include "gui/CEffectParamsGui.h"
#include "common/QZActions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "app/SeamCheck.h"
#include "app/Tarnvale_wdr.h"
#include "codecs/QZDecoderVideo.h"
#include "common/QZCommonUtils.h"
#include "common/QZLanguages.h"
#include "common/QZMultiTasking.h"
#include "common/QZPointerList.h"
#include "common/QZScreenSaver.h"
#include "common/QZStore.h"
#include "common/QZWaitingEntries.h"
#include "common/QZXmlUtils.h"
#include "controllers/Controllers.h"
#include "dsp/CEffect.h"
#include "dsp/CAUEffect.h"
#include "dsp/CEffectDynamics.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZAccelerate.h"
#include "dsp/QZBatchAudioDetection.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZPreviewPlayer.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZAnalysisQueue.h"
#include "gui/QZButton.h"
#include "dsp/QZDataBase.h"
#include "gui/QZGraphicsSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferences.h"
#include "gui/QZSlider.h"
#include "gui/QZSpecialControls.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/AudioDevices.h"
#include "platform/DialogPlace.h"
#include "platform/DisplayErrors.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioIO.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZMidi.h"
#include "tags/QZTags.h"


QZMainWindow* MainFrame = nullptr;
CQZTimerThread* afisThread = nullptr;
CQZTimerThread* scratchThread = nullptr;
CQZTimerThread* analyzeThread = nullptr;
long the_app_start_time = static_cast<long>(std::time(nullptr));

namespace {

// The id of the language chooser's list.
constexpr int kLanguageChoiceId = 10081;
// The smallest display the skins are made for.
constexpr int kMinDisplayWidth = 900;
constexpr int kMinDisplayHeight = 600;
// Fixed-point scale of the effect sliders (0..1000 for 0..1).
constexpr float kEffectSliderScale = 1000.0f;

// Whether this run got as far as reading its stores: a start-up that stopped before (the
// screen check) knows nothing of the DJ's files and writes none of them. A store the start
// did not reach is looked at when it is saved (QZStore.h): one that is there is kept.
bool storesOpened = false;

wxString SettingsFile(const char* name) { return theSettingsDir + name; }

// Where the close keeps the store notices a signal kept it from telling, for the next start.
std::string UntoldNoticesPath() {
  return std::string(SettingsFile("store_notices.xml").utf8_str().data());
}

bool CopyOver(const wxString& from, const wxString& to) {
  wxLogNull quiet;  // a failed copy is handled by the caller, not by a log window
  return !from.empty() && wxFileExists(from) && wxCopyFile(from, to, true);
}

// The language chooser: the path of the chosen file, or "" when it was cancelled.
bool ChooseLanguage(wxString& chosen) {
  wxDialog dialog(nullptr, wxID_ANY, kQZApplicationTitle, wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE);
  LanguageDialogFunc(&dialog, true, true);
  auto* choice = dynamic_cast<wxChoice*>(dialog.FindWindow(kLanguageChoiceId));
  ScanForLanguages(GetAppDir() + "/languages", choice);
  // No window of the program's shows yet: the middle of the work area.
  kova::platform::FitAndCentreOver(&dialog, nullptr);
  const int answer = kova::platform::GetUiHooks().RunModalDialog(&dialog);
  if (answer != wxID_OK && answer != wxID_YES) return false;
  chosen = GetLanguageFilename(choice ? choice->GetSelection() : -1);
  return true;
}

void CreateEngine(QZMainWindow* window) {
  MasterLimiter = new CEffectDynamics(window, nullptr);
  MasterLimiter->setparam(0, 2);  // the limiter variant

  for (CSoundSource*& deck : decks) deck = nullptr;
  for (int d = 0; d < 2; ++d) decks[d] = new CSoundSource(d, theAppDataDir);
  for (int i = 0; i < kDeckSlots; ++i) DeckLiveIn[i] = new CLiveInputSource(decks[i], 4410);
  MicrophoneLiveIn = new CLiveInputSource(nullptr, 4410);

  InitializeMixerChannels();
  QZCustomGroup* mainGroup = QZBaseWindow::Groups[0];
  auto panel = [mainGroup](int n) -> wxWindow* {
    return mainGroup ? mainGroup->GetPanel(n) : nullptr;
  };
  for (int d = 0; d < 2; ++d) MixerChannelDeck[d] = new CQZMixerChannel(decks[d], panel(d + 1), 0);
  MixerChannelMicrophone = new CQZMixerChannel(MicrophoneLiveIn, panel(3), 0);
  MasterFxChannel = new CQZMixerChannel(nullptr, panel(4), 1);

  PreviewPlayer = new CQZPreviewPlayer(0, 1, 0);
  PreviewPlayer->eventCallback = FPreviewEnded;

  mixer = new CQZMixer(22050);
  audioOutput = new QZAudioMultiOutput(mixer, DeckLiveIn, MicrophoneLiveIn);

  mixer->AddMixerChannel(MixerChannelDeck[0]);
  mixer->AddMixerChannel(MixerChannelDeck[1]);
  mixer->AddMixerChannel(PreviewPlayer);
  mixer->AddMixerMicrophoneChannel(MixerChannelMicrophone);
  mixer->SetMasterFXChannel(MasterFxChannel);

  for (int s = 0; s < kSamplerSlots; ++s) {
    Sampler[s] = new CSamplerPlayer(s);
    const int channel = mixer->AddMixerChannel(Sampler[s]);
    mixer->SetVetoPgmMix(channel, 1);
    mixer->SetFaderPosition(channel, 127);
    mixer->SetCuePFLFaderPosition(channel, 110);
  }
}

// The preview player is heard in the headphones only; decks A and B sit on the two sides of
// the crossfader at full volume.
void SetMixerStartValues() {
  mixer->SetVetoPgmMix(2, 1);
  mixer->SetFadersTotalPositions(128);
  mixer->SetCrossfaderTotalPositions(128);
  mixer->SetCrossfaderCurveStartPoint(50);
  mixer->SetCrossfaderChannel(1, 0);
  mixer->SetCrossfaderChannel(0, 1);
  mixer->SetCuePFLFaderPosition(2, 127);
  mixer->SetFaderPosition(0, 127);
  mixer->SetFaderPosition(1, 127);
  auto* cueMix = dynamic_cast<CQZSlider*>(
      QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex("cue_pfl_mix"), -1)]);
  if (cueMix) cueMix->SetPos(63, 0);
}

// The built-in effect sliders of both decks show their channel's values.
void ShowDeckEffectValues() {
  struct EffectSliders {
    int slot;
    const char* name;
  };
  static const EffectSliders kEffects[] = {{1, "pan"},    {4, "flanger"}, {10, "phaser"},
                                           {8, "reverb"}, {9, "echo"},    {7, "delay"},
                                           {0, "beatwaw"}};
  for (int d = 0; d < 2; ++d) {
    CQZMixerChannel* channel = MixerChannelDeck[d];
    if (!channel) continue;
    for (const EffectSliders& effect : kEffects) {
      const float values[3] = {channel->GetFxDryWet(effect.slot), channel->GetFxParam1(effect.slot),
                               channel->GetFxParam2(effect.slot)};
      const char* suffixes[3] = {"_drywet", "_param1", "_param2"};
      for (int k = 0; k < 3; ++k) {
        const wxString action = wxString("deck_fx_") + effect.name + suffixes[k];
        auto* slider = dynamic_cast<CQZSlider*>(QZBaseWindow::Controls[GetActionControlIndex(
            GetActionIndex(action.utf8_str()), d)]);
        if (slider) slider->SetPos(static_cast<int>(lrintf(values[k] * kEffectSliderScale)), 0);
      }
    }
  }
}

// whereTextId: how the notice of the entries that wait names the channel.
void LoadEffectChain(CQZMixerChannel* channel, const char* file, const char* whereTextId) {
  if (!channel) return;
  channel->LoadEffectsAndParameters(SettingsFile(file));
  channel->waitingEntries.Tell(whereTextId);
}

void LoadEffectChains() {
  LoadEffectChain(MixerChannelDeck[0], "fx_decka.tfx", "txt_waiting_on_deck_a");
  LoadEffectChain(MixerChannelDeck[1], "fx_deckb.tfx", "txt_waiting_on_deck_b");
  LoadEffectChain(MixerChannelSampler, "fx_sampler.tfx", "txt_waiting_in_sampler");
  LoadEffectChain(MixerChannelMicrophone, "fx_mic.tfx", "txt_waiting_on_microphone");
  LoadEffectChain(MasterFxChannel, "fx_master.tfx", "txt_waiting_on_master");
}

void SaveEffectChains() {
  if (MixerChannelDeck[0]) MixerChannelDeck[0]->SaveEffectsAndParameters(SettingsFile("fx_decka.tfx"));
  if (MixerChannelDeck[1]) MixerChannelDeck[1]->SaveEffectsAndParameters(SettingsFile("fx_deckb.tfx"));
  if (MixerChannelSampler) MixerChannelSampler->SaveEffectsAndParameters(SettingsFile("fx_sampler.tfx"));
  if (MixerChannelMicrophone) MixerChannelMicrophone->SaveEffectsAndParameters(SettingsFile("fx_mic.tfx"));
  if (MasterFxChannel) MasterFxChannel->SaveEffectsAndParameters(SettingsFile("fx_master.tfx"));
}

void SetDeckMonitorsOn() {
  for (int d = 0; d < 2; ++d) {
    auto* monitor = dynamic_cast<CQZButton*>(
        QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex("deck_monitor"), d)]);
    if (monitor) monitor->SetSwitched(1, 0);
  }
  FDeck_Monitor(1, 0, 0);
  FDeck_Monitor(1, 0, 1);
}

// Nothing of the deck handlers carries over from an earlier run in this process: no slow
// pitch return, no start after loading, no auto-mix slide.
void ClearDeckHandlerFlags() {
  for (int d = 0; d < 2; ++d) {
    slow_reset_pitch[d] = 0;
    PlayAfterLoading[d] = 0;
  }
  ResetAutoMixState();
}

// No cue-point or saved-loop button is held at start: a hold timer left counting by an
// earlier run would clear a cue or loop of this one at the display tick.
void IdleHoldTimers() {
  for (int d = 0; d < 2; ++d) {
    std::fill(std::begin(cuePointTimer[d]), std::end(cuePointTimer[d]), -1);
    std::fill(std::begin(loopTimer[d]), std::end(loopTimer[d]), -1);
  }
}

template <typename T>
void DeleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

void StopTimerThreads() {
  try {
    DeleteAndClear(analyzeThread);
  } catch (...) {
    analyzeThread = nullptr;
    showMessageDialog("app closing error", "");
  }
  DeleteAndClear(scratchThread);
  DeleteAndClear(afisThread);
}

void FreeEngine() {
  DeleteAndClear(PreviewPlayer);
  DeleteAndClear(MixerChannelDeck[0]);
  DeleteAndClear(MixerChannelDeck[1]);
  DeleteAndClear(MixerChannelMicrophone);
  DeleteAndClear(MasterFxChannel);
  for (CSamplerPlayer*& slot : Sampler) DeleteAndClear(slot);
  DeinitializeMixerChannels();
  DeleteAndClear(MicrophoneLiveIn);
  for (int i = 0; i < kDeckSlots; ++i) {
    DeleteAndClear(DeckLiveIn[i]);
    DeleteAndClear(decks[i]);
  }
  DeleteAndClear(MasterLimiter);
}

// One message names every store of the close that kept its old file (the shortcut files, the
// plug-in list, the sampler banks, the effect chains, the song database, the lists): each would
// otherwise go on unchanged without a word. However many there are and however long their
// names, the box keeps to the screen; a list is named as the DJ knows it beside its file.
void TellStoresNotSaved(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::vector<wxString> lines;
  for (const std::string& path : paths) {
    const std::string known = QZStore::KnownAsOf(path);
    const wxString file = wxString::FromUTF8(path.c_str());
    lines.push_back(known.empty() ? file
                                  : SubstituteLanguageValue(GetTextByName("txt_store_list_file"),
                                                            wxString::FromUTF8(known.c_str())) +
                                        " " + file);
  }
  kova::platform::GetUiHooks().ShowMessageList(GetTextByName("txt_stores_not_saved"), lines,
                                               wxString(), kQZApplicationTitle, nullptr);
}

// The settings that describe the window state at the close.
void StoreClosingSettings(QZPreferences* store, bool haveVideoGeometry, const int geometry[5]) {
  store->setValue("UserInterfaceFontAdjust",
                  MainListFontAdjust(), 0, 0);
  store->setValue("VideoEnabled", cfg_enable_video_mixing_window, 0, 0);
  if (!haveVideoGeometry) return;
  store->setValue("VideoFullScreen", geometry[4], 0, 0);
  store->setValue("VideoX", geometry[0], 0, 0);
  store->setValue("VideoY", geometry[1], 0, 0);
  store->setValue("VideoW", geometry[2], 0, 0);
  store->setValue("VideoH", geometry[3], 0, 0);
}

// The play-live buttons and the jog wheels start at rest.
void ResetDeckWidgets() {
  for (int d = 0; d < 2; ++d) {
    if (auto* playLive = dynamic_cast<CSpecialWQButton*>(
            QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex("deck_playlive"), d)])) {
      playLive->UpdatePosition(0);
    }
    if (auto* wheel = dynamic_cast<CSpecialWheel*>(
            QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex("deck_wheel"), d)])) {
      wheel->UpdatePosition(0.0, 33);
    }
  }
}

// The skin placed a video preview and video mixing is on.
int VideoPreviewShown() { return videoPreviewScreenShow && cfg_enable_video_mixing_window ? 1 : 0; }

}  // namespace

int LoadLanguageFileOrShowLanguageSelector() {
  const wxString path = GetResourcesDir() + "language.xml";
  CheckLanguageFile(path, 1);
  wxString loadFrom = path;
  if (!wxFileExists(path)) {
    const wxString shipped = GetAppDir() + "/languages/language.xml";
    wxString source;
    if (wxFileExists(shipped)) {
      source = shipped;
    } else if (!ChooseLanguage(source)) {
      return 0;
    }
    // A resources folder that cannot take the copy still gets the language: straight
    // from where it lies.
    if (!CopyOver(source, path)) loadFrom = source;
  }
  if (LoadLanguage(loadFrom)) return 1;
  kova::platform::UiMessageBox("Can not load language file '" + loadFrom + "'",
                               wxMessageBoxCaptionStr, wxOK | wxCENTRE);
  return 0;
}

bool RunApplicationStart() {
  // Before the first window: another program may destroy any of them from then on.
  kova::platform::OutliveWindowsDestroyedFromOutside();
  wxHandleFatalExceptions(false);
  wxSystemOptions::SetOption("window-default-variant", 1);
  // Idle and interface-update events go only to the windows flagged for them (the main
  // window takes the idle events): sent to every one of the window's controls after each
  // event, they would cost more than everything else the window does while it rests.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  // Before the first box the start may show (a language file not found, no audio output).
  KeepModalWindowsInSight();
  InitializeApplicationFolders();
  InstallApplicationServices();
#if defined(KOVA_RT_CHECK) && KOVA_RT_CHECK
  kova::app::RunWiringAmendments();
#endif
  if (kova::app::kSeamCheckAtStartup) kova::app::CheckSeamsFilled();
  if (!LoadLanguageFileOrShowLanguageSelector()) return false;
  StartSkinPictureDecodeAhead();
  auto* window = new QZMainWindow(kQZApplicationTitle, 100, 100, 400, 400,
                                  UninitializeApplication, 1);
  if (wxTheApp) wxTheApp->SetTopWindow(window);
  WatchTheMainWindowOnTheDesktop(window);
  BindApplicationKeys();
  InitializeApplication(window);
  EndSkinPictureDecodeAhead();
  return true;
}

void InitializeApplication(QZMainWindow* window) {
  ACC_DetectCPU();
  decks[0] = decks[1] = nullptr;
  mixer = nullptr;
  ClearDeckHandlerFlags();
  storesOpened = false;
  initQZGraphicsSystem();
  MainFrame = window;
  EffectSetMainFrame(window);
  SetMidiProcessWindow(window);
  VSTSetMainFrame(window);
  AUSetMainFrame(window);
  the_app_start_time = static_cast<long>(std::time(nullptr));
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  const kova::platform::DisplayMode display = kova::platform::GetDisplays().CurrentMode(window);
  if (display.width < kMinDisplayWidth || display.height < kMinDisplayHeight) {
    showMessageDialog(GetTextByName("txt_screenres_low"), "");
    window->Close(true);
    return;
  }

  storesOpened = true;
  // What an earlier run could not tell is told before what this run finds.
  ReadUntoldStoreNotices(UntoldNoticesPath());
  InitSongDatabase(theDatabaseDir + "db.twx");
  initFonts();
  InitVideoDecoder();
  screenSaverInit();
  InitGenresDatabase();

  BindGlobalAndDeckHandlers();
  BindControlTexts();
  BindMainPlaylist();
  IdleHoldTimers();

  ResetShortcutTables();
  MIDI_init(1, nullptr);

  CreateEngine(window);
  SetMixerStartValues();
  ShowDeckEffectValues();

  scanAudioDevices();
  // The stand-in for missing sound hardware counts as a device but plays to nobody.
  if (getAudioDeviceTotal() == 0 ||
      kova::platform::IsNoSoundHardwareStandIn(kova::platform::SystemAudioDevices())) {
    showMessageDialog(GetTextByName("txt_no_audio"), "");
  }

  // Reading the settings opens the audio device and loads and shows the skin.
  createPreferencesSystem(window, SettingsFile("preferences.xml").utf8_str());

  FLoadShortcuts_KB(SettingsFile("shortcuts_kb.xml").utf8_str());
  FLoadShortcuts_MIDI(SettingsFile("shortcuts_midi.xml").utf8_str());

  ShowVideoPreviewControl(VideoPreviewShown());
  initControllers();
  ReInitializeMIDI();

  batchAudioDetection = new QZBatchAudioDetection(FAnalyzeSongAddToDoneList);
  analyzeFifoListNext = new CQZPointerList(1);
  analyzeFifoListDone = new CQZPointerList(1);

  LoadBrowserLists(theAppDataDir);
  ResetDeckWidgets();
  window->SetOnFileDrop(FMainWindowDropFiles);
  // A library that could not be read is reported before the add dialog asks for songs.
  ShowStoreNotices();
  if (MainListIsEmpty()) FAddDialog(0, 100, -1);

  BindRemainingHandlers();
  window->SetOnActivate(OnWindowActivatedEvent);
  ShowControllerStartLights();
  SetDeckMonitorsOn();

  LoadPluginsList(SettingsFile("fx_scanned.xml"));
  UpdatePluginsListMenu();
  LoadEffectChains();

  afisThread = new CQZTimerThread(afis_thread_function, nullptr, 3, 38);
  scratchThread = new CQZTimerThread(scratch_thread_function, nullptr, 4, 25);
  analyzeThread = new CQZTimerThread(analyze_thread_function, nullptr, 0, 950);

  wxWindow* samplerPanel = QZBaseWindow::Groups[0] ? QZBaseWindow::Groups[0]->GetPanel(5) : nullptr;
  CreateSamplerPanels(samplerPanel);
  LoadSamplerBanks(SettingsFile("sampler.xml"));
  CreateVideoWindow();
  StartVideoWindowPlacement();

  // Stores kept aside while they were read can be reported now that the window exists.
  ShowStoreNotices();
  // Then, in one message, the entries of the stores read whole that wait for what they name.
  ShowWaitingEntries();
}

namespace {

// Every door's close: the main window's (its close box, the close buttons, a signal's forced
// close) and the end of the display connection under the program. Without the display
// (displayThere false) nothing may touch the display or the toolkit's windows: the steps that
// only hide, draw, or free what the end of the process frees anyway are left out, the stores are
// written all the same and the recording is closed whole, each step within the bound of the
// display's end (DisplayGoneCloseStepDone).
void CloseTheApplication(bool displayThere) {
  const auto stepDone = [] { kova::platform::DisplayGoneCloseStepDone(); };
  // A close whose every step has a bound ends the set first: a store whose folder hangs then
  // costs the stores after it, never the recording.
  if (!displayThere && audioOutput) {
    audioOutput->stopRecording();
    stepDone();
  }
  // A scan's results would come into a list that is about to be saved and freed. Without the
  // display no result comes in: the main loop never turns again.
  if (displayThere) CancelPluginScan();
  // The video window's place is what the next start restores: read it while it exists. Only a
  // place the DJ gave it is stored; a run closed before the window was placed keeps the place
  // stored before it.
  int videoGeometry[5] = {0, 0, 0, 0, 0};
  const bool haveVideoGeometry =
      displayThere && VideoWindowPlacedThisRun() && VideoWindowPlaceIsTheDjs() &&
      VideoWindowGeometry(videoGeometry[0], videoGeometry[1], videoGeometry[2], videoGeometry[3],
                          videoGeometry[4]);
  if (displayThere) {
    UnbindApplicationKeys();
    CloseVideoWindow();
    if (MainFrame) MainFrame->Hide();
    deinitControllers();
  }
  StopMainListSearch(displayThere);
  // Stores that failed earlier in the run were told then.
  QZStore::TakeNotSaved();
  if (storesOpened) {
    SaveBrowserLists(theAppDataDir);
    stepDone();
    FSaveShortcuts_KB(SettingsFile("shortcuts_kb.xml").utf8_str());
    stepDone();
    FSaveShortcuts_MIDI(SettingsFile("shortcuts_midi.xml").utf8_str());
    stepDone();
  }
  std::vector<std::string> notSaved = QZStore::TakeNotSaved();

  if (preferences) {
    StoreClosingSettings(preferences, haveVideoGeometry, videoGeometry);
    savePreferencesAtExit();
    stepDone();
  }
  // The settings dialog is a window: without the display it stays, as everything the end of
  // the process takes with it.
  if (displayThere) destroyPreferencesSystem();
  // The settings tell their own failure.
  QZStore::TakeNotSaved();

  if (storesOpened) SavePluginsList(SettingsFile("fx_scanned.xml"));
  stepDone();

  StopTimerThreads();
  stepDone();
  DeleteAndClear(analyzeFifoListNext);
  DeleteAndClear(analyzeFifoListDone);
  MainFrame = nullptr;
  EffectSetMainFrame(nullptr);
  SetMidiProcessWindow(nullptr);
  DeleteAndClear(batchAudioDetection);
  // The device stops before any source it reads is freed.
  DeleteAndClear(audioOutput);
  stepDone();
  if (storesOpened) SaveSamplerBanks(SettingsFile("sampler.xml"));
  stepDone();
  if (displayThere) DeleteSamplerPanels();
  DeleteAndClear(mixer);
  if (storesOpened) SaveEffectChains();
  stepDone();
  // The channels' effect panels are windows.
  if (displayThere) FreeEngine();
  freeScanAudioDevices();
  DeinitSongDatabase(theDatabaseDir + "db.twx");
  stepDone();
  // A store first looked at by its save (one the start did not reach) may have been kept
  // aside just now.
  ShowStoreNotices();
  if (storesOpened) KeepUntoldStoreNotices(UntoldNoticesPath());
  for (std::string& path : QZStore::TakeNotSaved()) notSaved.push_back(std::move(path));
  TellStoresNotSaved(notSaved);
  storesOpened = false;
  if (!displayThere) return;
  deinitQZGraphicsSystem();
  screenSaverDeinit();
  // The preview's place named a window of the main window, which goes now.
  videoPreviewScreenShow = 0;
  previewVideoParentWindow = nullptr;
  currentSkinIndex = -1;
  ForgetWindowsBeforeFullScreen();
  ForgetTheScreensSkinChanges();
  FRefitMainFrameToSkinPasses = 0;
  // The main window goes in the toolkit's next idle pass, and its going ends the main loop.
  // A yield in this close (an effect editor's closing) takes that pass off the loop, and a
  // close a signal asked for has no input behind it to bring the pass back.
  wxWakeUpIdle();
}

}  // namespace

void UninitializeApplication(int, int, int) {
  if (!MainFrame) return;
  CloseTheApplication(true);
}

void CloseApplicationWithoutTheDisplay() {
  // Nothing was opened yet, or the close has run to its end.
  if (!MainFrame && !storesOpened) return;
  CloseTheApplication(false);
}
