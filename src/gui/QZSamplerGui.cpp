/*
 * Builds and runs a row of sampler strips, each a column of controls for one sample slot. The
 * control callbacks are static and receive just a tag: StripOfControl turns it into the control,
 * the control's ownerValues into slot and kind, and the slot into the strip, whose player or mixer
 * channel is then driven. The audio thread reports a finished play through endEvents, which
 * DispatchSamplerEvents collects on the display tick. Loading a sample opens it in the player
 * first and sets the controls afterwards, so that their handlers act on the new sample. Skin
 * templates are read while a strip is built, so they must be set before that to shape it.
 */
#include "gui/QZSamplerGui.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/QZMixer.h"
#include "dsp/QZSamplerPlayer.h"
#include "gui/QZAppServices.h"
#include "gui/QZButton.h"
#include "gui/QZDropDownList.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/RealtimeCheck.h"
#include "platform/UiHooks.h"

// While this is 0, lastSampleFolder has not been filled, so the file dialog starts in the samples
// folder.
int FDeck_ZaravuzezFX_SamplesDefaultDirAlreadyUsed = 0;

namespace {
wxString lastSampleFolder;
}  // namespace

wxString SampleDialogStartFolder(const wxString& samplesFolder) {
  return FDeck_ZaravuzezFX_SamplesDefaultDirAlreadyUsed ? lastSampleFolder : samplesFolder;
}

// To be called after a file was really chosen: picking /a/b/kick.wav makes the next dialog start
// in /a/b.
void NoteSampleFileChosen(const wxString& path) {
  FDeck_ZaravuzezFX_SamplesDefaultDirAlreadyUsed = 1;
  lastSampleFolder = wxFileName(path).GetPath();
}

// Indexed by slot, null where there is no strip. The static callbacks find their strip here; the
// table does not own it.
CSamplerGui* CSamplerGui::Samplers[CSamplerGui::kMaxStrips] = {};
// Serves as the next slot number too, so strips have to go last first, or all together, before new
// ones are built: with three strips, removing slot 0 alone would make the next strip take slot 2,
// which is still in use.
int CSamplerGui::TotalSamplers = 0;
// The three templates are kept as pointers, not copies, so the lists must stay alive as long as
// strips may be built from them.
CQZParameterList* CSamplerGui::FButtonTemplateParamList = nullptr;
CQZParameterList* CSamplerGui::FSliderTemplateParamList = nullptr;
CQZParameterList* CSamplerGui::FTextareaTemplateParamList = nullptr;

namespace {

// The mixer channel of slot 0: channels 0 to 2 are the decks and the preview.
constexpr int kFirstSamplerChannel = 3;
// The pitch fader counts in 1/100 percent.
constexpr double kPitchScale = 10000.0;
constexpr int kVolumeMax = 127;
// The fader's reach in either direction: 5000 / 10000 is 50 percent, so the speed runs from 0.5 at
// the top value to 1.5 at the bottom one.
constexpr int kPitchRange = 5000;
constexpr int kPositionBarMax = 100;
constexpr int kNoEndEvent = -1;
// The name's width; the clear button takes the rest of the strip's 72 pixels beside it.
constexpr int kNameWidth = 56;

// The slot's end event: -1 idle, 0 once a one-shot play has ended. Written on the audio
// thread, so it lives with the slot, not with a strip that the main window may destroy.
std::atomic<int> endEvents[CSamplerGui::kMaxStrips] = {{kNoEndEvent}, {kNoEndEvent}, {kNoEndEvent},
                                                       {kNoEndEvent}, {kNoEndEvent}, {kNoEndEvent},
                                                       {kNoEndEvent}, {kNoEndEvent}};

// Which of a strip's controls a template shows again.
enum TemplateClass { kButtons, kSliders, kTexts };

// Accepts the -1 that stands for an unregistered control and answers null, so the code that uses a
// control can simply skip a missing one.
QZCustomControl* ControlAt(int index) {
  if (index < 0 || index >= kQZMaxControls) return nullptr;
  return QZBaseWindow::Controls[index];
}

// The strips share one range of the window-wide control table, in which a null entry is free. -1
// when the range is full.
int FirstFreeControlIndex() {
  for (int i = CSamplerGui::kFirstControlIndex; i <= CSamplerGui::kLastControlIndex; ++i) {
    if (!QZBaseWindow::Controls[i]) return i;
  }
  return -1;
}

wxString BeatsEntry(int beats) {
  return wxString::Format(beats == 1 ? "%d beat" : "%d beats", beats);
}

// A control's skin attributes: the template's, with the strip's place and size.
CQZParameterList PlacedTemplate(const CQZParameterList* templ, int x, int y, int w, int h) {
  // Works on a copy, since the template is shared by all strips and must not take on the place of
  // one of them. Without a template the list starts empty.
  CQZParameterList params = templ ? *templ : CQZParameterList();
  params.SetInt("posx", x);
  params.SetInt("posy", y);
  params.SetInt("width", w);
  params.SetInt("height", h);
  return params;
}

}  // namespace

QZSamplerPanelServices& SamplerPanelServices() {
  static QZSamplerPanelServices services;
  return services;
}

// ---- Construction ---------------------------------------------------------------------------

CSamplerGui::CSamplerGui(wxWindow* parent, int x, int y, int width, int height, int spare)
    : x_(x),
      y_(y),
      width_(width),
      height_(height),
      spare_(spare),
      slot_(TotalSamplers),
      parent_(parent) {
  // Lookups made before a control is registered must find nothing, hence -1 in every place.
  for (int i = 0; i < 10; ++i) sliderIds_[i] = textIds_[i] = buttonIds_[i] = -1;
  // A strip beyond kMaxStrips still gets its controls, but no table entry, player or end event;
  // StripOfControl rejects its slot, so its controls do nothing.
  if (slot_ < kMaxStrips) Samplers[slot_] = this;
  ++TotalSamplers;
  // The flag outlives strips, so an end left over from an earlier strip of this slot is dropped
  // before the callback is set.
  if (slot_ < kMaxStrips) endEvents[slot_].store(kNoEndEvent);
  // The callback is static and touches nothing but the slot's flag, so it may stay installed when
  // this strip is destroyed.
  if (CSamplerPlayer* player = Player()) player->endCallback.store(&CSamplerGui::FSamplerCallback);

  // Created in the order of the strip, top to bottom.
  auto button = [this](ButtonKind kind, int dy, const wxString& label, bool isSwitch) {
    buttonIds_[kind] = Register(MakeButton(0, dy, 72, 16, label.Upper(), isSwitch), kind);
  };
  auto slider = [this](SliderKind kind, int dx, int dy, int w, int h, int cursor, int minimum,
                       int maximum, int value) {
    sliderIds_[kind] = Register(MakeSlider(dx, dy, w, h, cursor, minimum, maximum, value), kind);
  };
  auto text = [this](TextKind kind, int dx, int dy, int w, const wxString& caption) {
    textIds_[kind] = Register(MakeText(dx, dy, w, caption), kind);
  };
  button(kPlay, 0, GetLabelByName("deck_play_pause"), true);
  slider(kPositionBar, 0, 18, 72, 6, 6, 0, kPositionBarMax, 0);
  // The name leaves room at its right for the clear button, as an effect panel's title
  // leaves room for its "X".
  text(kName, 0, 26, kNameWidth, "-");
  // Starts at 56 + 2 = 58 and is 72 - 56 - 2 = 14 wide, so it ends at 72 like the full-width
  // buttons. The button helper above cannot make it, as it fixes the left edge and the width.
  buttonIds_[kClear] =
      Register(MakeButton(kNameWidth + 2, 26, 72 - kNameWidth - 2, 14, "X", false), kClear);
  slider(kVolume, 12, 44, 12, 64, 12, 0, kVolumeMax, kVolumeMax);
  slider(kPitch, 48, 44, 12, 64, 12, -kPitchRange, kPitchRange, 0);
  // The starting captions match the faders' starting values: VolumeReadOut(127) gives "100" and
  // PitchReadOut(0) gives "0 %".
  text(kVolumeReadOut, 0, 110, 35, "100");
  text(kPitchReadOut, 37, 110, 35, "0 %");
  button(kLoop, 128, GetLabelByName("label_loop"), true);
  button(kSync, 148, GetTextByName("txt_auto_sync"), true);
  text(kTempoReadOut, 0, 168, 35, "--- BPM");
  // The list is kept among the text ids, so it must be fetched with BeatsList, which casts to the
  // list's class, and is shown along with the texts.
  textIds_[kBeats] = Register(MakeBeatsList(37, 168, 35), kBeats);
  button(kLoad, 186, GetTextByName("txt_load_sample"), false);
}

CQZDropDownList* CSamplerGui::MakeBeatsList(int dx, int dy, int w) {
  auto* beats = new CQZDropDownList(parent_, 0, -1);
  CQZParameterList params =
      PlacedTemplate(FTextareaTemplateParamList, x_ + kStripSpacing * slot_ + dx, y_ + dy, w, 14);
  beats->RefreshCoordinates(&params);
  // The order of the entries is a contract with FOnSamplerSelectorChange and SetDetails: entry 0
  // is the prompt, entries 1 to 16 equal their beat count, and 32 beats follow as entry 17, which
  // kBeats32Entry has to name.
  beats->AddItem(GetTextByName("txt_sampler_select"));
  for (int n = 1; n <= 16; ++n) beats->AddItem(BeatsEntry(n));
  beats->AddItem(BeatsEntry(32));
  beats->SetSelected(0, 0);
  // Attached after the starting selection is made, so building the list cannot run the handlers
  // before the control is registered.
  beats->OnBeforeSelect = &CSamplerGui::FOnSamplerSelectorBeforeChange;
  beats->OnSelect = &CSamplerGui::FOnSamplerSelectorChange;
  return beats;
}

CSamplerGui::~CSamplerGui() {
  --TotalSamplers;
  // The controls belong to their page; the table entry must not outlive the strip.
  if (slot_ < kMaxStrips && Samplers[slot_] == this) Samplers[slot_] = nullptr;
}

int CSamplerGui::Register(QZCustomControl* control, int kind) {
  // Slot and kind travel with the control and are what StripOfControl reads back from a tag.
  control->ownerValues[0] = slot_;
  control->ownerValues[1] = kind;
  // The strip lays its controls out on its own page; a skin load must not take them off it.
  control->mayBeReparented = 0;
  const int index = FirstFreeControlIndex();
  // With the table full the control stays on its page without a tag, and the returned -1 makes the
  // strip treat it as missing.
  if (index >= 0) {
    QZBaseWindow::Controls[index] = control;
    control->SetTag(index);
  }
  return index;
}

CQZButton* CSamplerGui::MakeButton(int dx, int dy, int w, int h, const wxString& label,
                                   bool isSwitch) {
  auto* button = new CQZButton(parent_, 0, -1);
  // x_ is the left edge of the whole row, not of this strip: the slot number times the spacing
  // moves the control to its own column, so every strip is to be given the same x.
  CQZParameterList params =
      PlacedTemplate(FButtonTemplateParamList, x_ + kStripSpacing * slot_ + dx, y_ + dy, w, h);
  params.SetStr("isswitch", isSwitch ? "yes" : "no");
  button->RefreshCoordinates(&params);
  button->SetSwitchMode(isSwitch ? 1 : 0);
  button->SetLabel(label);
  button->SetTotalShortcutsKB(1);
  button->SetTotalShortcutsMIDI(1);
  button->OnLeftClick = &CSamplerGui::FOnSamplerButton;
  return button;
}

CQZSlider* CSamplerGui::MakeSlider(int dx, int dy, int w, int h, int cursor, int minimum,
                                   int maximum, int value) {
  auto* slider = new CQZSlider(parent_, 0, -1);
  CQZParameterList params =
      PlacedTemplate(FSliderTemplateParamList, x_ + kStripSpacing * slot_ + dx, y_ + dy, w, h);
  params.SetInt("cursorwidth", cursor);
  params.SetInt("cursorheight", cursor);
  slider->RefreshCoordinates(&params);
  // The range is set before the position, so that the starting value is placed within the slider's
  // own limits.
  slider->SetMin(minimum);
  slider->SetMax(maximum);
  slider->SetPos(value, 0);
  slider->SetTotalShortcutsKB(2);
  slider->SetTotalShortcutsMIDI(1);
  slider->OnChange = &CSamplerGui::FOnSamplerSliderTrack;
  return slider;
}

CQZStaticText* CSamplerGui::MakeText(int dx, int dy, int w, const wxString& caption) {
  auto* text = new CQZStaticText(parent_, 0, -1);
  CQZParameterList params =
      PlacedTemplate(FTextareaTemplateParamList, x_ + kStripSpacing * slot_ + dx, y_ + dy, w, 14);
  text->RefreshCoordinates(&params);
  text->SetCaption(caption);
  return text;
}

// ---- Templates ------------------------------------------------------------------------------

void CSamplerGui::ShowControls(int which) {
  auto show = [](int index) {
    if (QZCustomControl* c = ControlAt(index)) c->Show();
  };
  if (which == kButtons) {
    for (int k : {kPlay, kLoop, kLoad, kSync, kClear}) show(buttonIds_[k]);
  } else if (which == kSliders) {
    for (int k : {kPositionBar, kVolume, kPitch}) show(sliderIds_[k]);
  } else {
    for (int k : {kName, kVolumeReadOut, kPitchReadOut, kTempoReadOut, kBeats}) show(textIds_[k]);
  }
}

void CSamplerGui::ShowEveryStrip(int which) {
  // Before there is a main window nothing is shown, but the setter has already kept the template,
  // so strips built later use it.
  if (!GetAppServices().getApplicationMainWindow()) return;
  for (CSamplerGui* strip : Samplers) {
    if (strip) strip->ShowControls(which);
  }
}

void CSamplerGui::SetTemplateSlider(CQZParameterList* params) {
  // Strips that already exist are shown again but not restyled, since the template is read in
  // MakeSlider alone. The button and text setters work the same way.
  FSliderTemplateParamList = params;
  ShowEveryStrip(kSliders);
}

void CSamplerGui::SetTemplateButton(CQZParameterList* params) {
  FButtonTemplateParamList = params;
  ShowEveryStrip(kButtons);
}

void CSamplerGui::SetTemplateTextArea(CQZParameterList* params) {
  FTextareaTemplateParamList = params;
  ShowEveryStrip(kTexts);
}

// ---- Lookups --------------------------------------------------------------------------------

CSamplerPlayer* CSamplerGui::Player() const {
  // Null for a strip beyond the last slot; callers test the result before use.
  if (slot_ >= kMaxStrips) return nullptr;
  return SamplerPanelServices().player(slot_);
}

// Null when the tag has no control, the owner's slot is out of range or the strip is gone. kind is
// written once the slot is valid, and must be read as a button, slider or text kind according to
// the callback that asked.
CSamplerGui* CSamplerGui::StripOfControl(int tag, int& kind) {
  QZCustomControl* control = ControlAt(tag);
  if (!control) return nullptr;
  const int slot = control->ownerValues[0];
  if (slot < 0 || slot >= kMaxStrips) return nullptr;
  kind = control->ownerValues[1];
  return Samplers[slot];
}

// The control is looked up in the table at each call instead of being kept as a pointer. An empty
// entry or a control of another class gives null, so the result has to be tested.
CQZButton* CSamplerGui::Button(ButtonKind kind) const {
  return dynamic_cast<CQZButton*>(ControlAt(buttonIds_[kind]));
}
CQZSlider* CSamplerGui::Slider(SliderKind kind) const {
  return dynamic_cast<CQZSlider*>(ControlAt(sliderIds_[kind]));
}
CQZStaticText* CSamplerGui::Text(TextKind kind) const {
  return dynamic_cast<CQZStaticText*>(ControlAt(textIds_[kind]));
}
CQZDropDownList* CSamplerGui::BeatsList() const {
  return dynamic_cast<CQZDropDownList*>(ControlAt(textIds_[kBeats]));
}

int CSamplerGui::GetEndEvent() const {
  // Acquire pairs with the release store in FSamplerCallback. Reading leaves the event in place;
  // DispatchSamplerEvents is what clears it.
  return slot_ < kMaxStrips ? endEvents[slot_].load(std::memory_order_acquire) : kNoEndEvent;
}

int CSamplerGui::GetVolume() const {
  const CQZSlider* s = Slider(kVolume);
  return s ? s->GetPos() : 0;
}

int CSamplerGui::GetPitch() const {
  const CQZSlider* s = Slider(kPitch);
  return s ? s->GetPos() : 0;
}

// ---- Read-outs ------------------------------------------------------------------------------

wxString CSamplerGui::VolumeReadOut(int value) {
  // Fader steps as a rounded percentage: 64 * 100 / 127 is 50.4 and shows as "50".
  return wxString::Format("%d", static_cast<int>(std::lrint(value * 100.0 / kVolumeMax)));
}

wxString CSamplerGui::PitchReadOut(int value) {
  if (value == 0) return "0 %";
  // The digits are taken from the magnitude, because the remainder of a negative number is
  // negative in C++. 1234 gives 12 and 123 % 10 = 3, shown as "-12.3 %"; -250 shows as "2.5 %".
  // Hundredths are cut, not rounded.
  const int magnitude = std::abs(value);
  const int percent = magnitude / 100;
  const wxString tenth = wxString::Format("%d", (magnitude / 10) % 10);
  // Upward fader values slow the sample down.
  return wxString::Format(value > 0 ? "-%d.%s %%" : "%d.%s %%", percent, tenth);
}

wxString CSamplerGui::SampleWildcard() {
  // Both letter cases are listed because file patterns are case-sensitive on some platforms.
  return GetTextByName("txt_all_supported_files") +
         "|*.mp3;*.wav;*.aif;*.m4a;*.wma;*.ogg;*.MP3;*.WAV;*.AIF;*.M4A;*.WMA;*.OGG";
}

void CSamplerGui::ShowName(bool loaded, const wxString& success) {
  waiting_ = false;
  if (CQZStaticText* name = Text(kName)) name->SetCaption(loaded ? success : wxString("error"));
}

void CSamplerGui::ShowWaiting(const wxString& path) {
  // Stays set until ShowName reports a load or ClearSlot empties the slot.
  waiting_ = true;
  if (CQZStaticText* name = Text(kName)) {
    name->SetCaption(SubstituteLanguageValue(GetTextByName("txt_sampler_slot_waits"),
                                             wxFileName(path).GetName()));
  }
}

void CSamplerGui::ShowTempo() {
  CQZStaticText* tempo = Text(kTempoReadOut);
  CSamplerPlayer* player = Player();
  if (!tempo) return;
  const float bpm = player ? player->GetCurrentBPM() : 0.0f;
  // A missing player counts as 0 and shows dashes; otherwise the fraction is cut, so 127.9 shows
  // as "127 BPM".
  tempo->SetCaption(bpm < 1 ? wxString("--- BPM")
                            : wxString::Format("%d BPM", static_cast<int>(bpm)));
}

// ---- Handlers -------------------------------------------------------------------------------

void CSamplerGui::FSamplerCallback(int value, int slot, int) {
  KOVA_AUDIO_THREAD_CODE();
  // Runs on the audio thread, so it does no more than store an atomic: no window, strip or player
  // is touched. Values other than 0 are not an end and are ignored.
  if (value == 0 && slot >= 0 && slot < kMaxStrips) {
    endEvents[slot].store(0, std::memory_order_release);
  }
}

// value is the new switch state for play, loop and sync; load and clear ignore it.
// SetSwitchAndApply calls this directly as well, to apply a stored state.
void CSamplerGui::FOnSamplerButton(int value, int tag, int) {
  int kind = -1;
  CSamplerGui* strip = StripOfControl(tag, kind);
  if (!strip) return;
  CSamplerPlayer* player = strip->Player();
  switch (kind) {
    case kPlay:
      if (!player) return;
      player->SetPlaying(value);
      if (value) {
        // An auto-synced speed shows on the fader.
        if (CQZSlider* pitch = strip->Slider(kPitch)) {
          // Inverse of the speed formula in FOnSamplerSliderTrack: a speed of 1.05 gives 10000 -
          // 10500 = -500. It is read after SetPlaying, since starting is what may change the
          // speed.
          pitch->SetPos(
              static_cast<int>(kPitchScale - std::lrint(player->GetSpeed() * kPitchScale)), 0);
        }
      }
      break;
    case kLoop:
      if (player) player->SetLooping(value);
      break;
    case kSync:
      if (player) player->SetAutoSync(value);
      break;
    case kLoad: {
      wxWindow* main = GetAppServices().getApplicationMainWindow();
      const wxString samples = SamplerPanelServices().samplesFolder();
      std::vector<wxString> paths;
      if (!kova::platform::GetUiHooks().ChooseFiles(
              main, GetTextByName("txt_load_sample_title"), SampleDialogStartFolder(samples),
              SampleWildcard(),
              wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR, LanguageButtonLabels(), paths) ||
          paths.empty()) {
        // A cancelled dialog leaves the slot's sample and the remembered folder as they were.
        return;
      }
      NoteSampleFileChosen(paths.front());
      strip->LoadChosenFile(paths.front());
      break;
    }
    case kClear:
      strip->ClearSlot();
      break;
    default:
      break;
  }
}

void CSamplerGui::LoadChosenFile(const wxString& path) {
  CSamplerPlayer* player = Player();
  bool loaded = false;
  if (player) {
    player->SetPlaying(0);
    player->Close();
    // The old sample is closed before the new one is opened, so after a failure the slot has lost
    // its former sample and the name reads "error".
    loaded = player->Open(path) != 0;
  }
  ShowName(loaded, wxFileName(path).GetName());
  if (CQZSlider* bar = Slider(kPositionBar)) bar->SetPos(0, 0);
  if (CQZSlider* pitch = Slider(kPitch)) pitch->SetPos(0, 0);
  SetPlayingButtonState(0);
  // The switch follows what the player holds after the load, so the button and the looping state
  // agree.
  if (CQZButton* loop = Button(kLoop)) loop->SetSwitched(player ? player->GetLooping() : 0, 0);
  // Fired, unlike the settings above, so the handler sets the player's beats to 0 and refreshes
  // the tempo read-out.
  if (CQZDropDownList* beats = BeatsList()) beats->SetSelected(0, 1);
}

void CSamplerGui::ClearSlot() {
  if (CSamplerPlayer* player = Player()) {
    player->SetPlaying(0);
    player->Close();
  }
  waiting_ = false;
  if (CQZStaticText* name = Text(kName)) name->SetCaption("-");
  if (CQZSlider* bar = Slider(kPositionBar)) bar->SetPos(0, 0);
  SetPlayingButtonState(0);
  // Fired: the empty slot's beats and tempo read-out go back to none.
  if (CQZDropDownList* beats = BeatsList()) beats->SetSelected(0, 1);
  // Reported last, when the player is closed and the strip already shows an empty slot. Volume,
  // pitch, loop and sync keep their settings.
  if (slot_ < kMaxStrips) SamplerPanelServices().slotCleared(slot_);
}

void CSamplerGui::FOnSamplerSliderTrack(int value, int tag, int) {
  int kind = -1;
  CSamplerGui* strip = StripOfControl(tag, kind);
  if (!strip) return;
  switch (kind) {
    case kVolume: {
      if (CQZMixer* mixer = SamplerPanelServices().mixer()) {
        // Slot 0 drives channel 3, slot 2 channel 5. The cue fader gets the same value, so the
        // headphone level follows the strip's volume.
        mixer->SetFaderPosition(strip->slot_ + kFirstSamplerChannel, value);
        mixer->SetCuePFLFaderPosition(strip->slot_ + kFirstSamplerChannel, value);
      }
      if (CQZStaticText* text = strip->Text(kVolumeReadOut)) text->SetCaption(VolumeReadOut(value));
      break;
    }
    case kPitch: {
      if (CSamplerPlayer* player = strip->Player()) {
        // 2500 gives 1 - 0.25 = 0.75 of normal speed, -2500 gives 1.25. Multiplying by the
        // player's direction keeps a reversed sample reversed when the fader moves.
        player->SetSpeed(player->GetDirection() * (1.0 - value / kPitchScale));
      }
      if (CQZStaticText* text = strip->Text(kPitchReadOut)) text->SetCaption(PitchReadOut(value));
      break;
    }
    // The position bar ends here: moving it does not seek, and the next display tick sets it back
    // to the player's position.
    default:
      break;
  }
}

void CSamplerGui::FOnSamplerSelectorBeforeChange(int, int, int) {}

void CSamplerGui::FOnSamplerSelectorChange(int value, int tag, int) {
  int kind = -1;
  CSamplerGui* strip = StripOfControl(tag, kind);
  if (!strip || kind != kBeats) return;
  // Turns a list entry into beats: entry 8 is 8, the last entry is 32, and the prompt or no
  // selection is 0. ShowTempo comes after SetTotalBeats so that it reads the tempo for the new
  // count.
  const int beats = value == kBeats32Entry ? 32 : value < 0 ? 0 : value;
  if (CSamplerPlayer* player = strip->Player()) player->SetTotalBeats(beats);
  strip->ShowTempo();
}

// ---- Display tick and banks -----------------------------------------------------------------

void CSamplerGui::DispatchSamplerEvents() {
  if (slot_ < kMaxStrips) {
    // A failed exchange overwrites this with the current flag, so it has to start at 0 on every
    // call.
    int ended = 0;
    // Tests and clears the flag in one step, so each end resets the button once and an end that
    // arrives just afterwards waits for the next tick.
    if (endEvents[slot_].compare_exchange_strong(ended, kNoEndEvent)) SetPlayingButtonState(0);
  }
  CQZSlider* bar = Slider(kPositionBar);
  if (!bar) return;
  CSamplerPlayer* player = Player();
  // Length 0 covers both a missing player and an empty slot, and keeps the division and the player
  // pointer below from being used. Position 30 of 120 gives 25 on the bar.
  const int length = player ? player->GetLength() : 0;
  const int position =
      length > 0 ? static_cast<int>(std::lrint(player->GetPosition() * kPositionBarMax / length))
                 : 0;
  bar->SetPos(position, 0);
}

void CSamplerGui::SetPlayingButtonState(int on) {
  // Changes the button alone; the player is stopped by the callers or has ended by itself.
  if (CQZButton* play = Button(kPlay)) play->SetSwitched(on, 0);
}

void CSamplerGui::SetSwitchAndApply(ButtonKind kind, int on) {
  CQZButton* button = Button(kind);
  if (!button) return;
  button->SetSwitched(on, 0);
  // Runs the click handler by hand with the button's own tag, so a restored state reaches the
  // player by the same path as a click. If the button is missing, the state is not applied.
  FOnSamplerButton(button->GetSwitched(), button->GetTag(), -1);
}

void CSamplerGui::SetDetails(bool loaded, const wxString& name, int volume, int pitch, int beats,
                             int sync, int loop) {
  // The player must have been opened or closed before this, because the loop, sync and beats set
  // below are passed on to it. They are applied after a failed load too.
  ShowName(loaded, name);
  if (CQZSlider* bar = Slider(kPositionBar)) bar->SetPos(0, 0);
  if (CQZSlider* v = Slider(kVolume)) v->SetPos(volume, 1);
  if (CQZSlider* p = Slider(kPitch)) p->SetPos(pitch, 1);
  SetPlayingButtonState(0);
  SetSwitchAndApply(kLoop, loop);
  SetSwitchAndApply(kSync, sync);
  // The reverse of the mapping in FOnSamplerSelectorChange: 8 selects entry 8 and 32 the last one.
  // beats should therefore be 0 to 16 or 32.
  if (CQZDropDownList* list = BeatsList())
    list->SetSelected(beats == 32 ? kBeats32Entry : beats, 1);
}

void CSamplerGui::LoadFileAndSetDetails(wxString path, int volume, int pitch, int beats, int sync,
                                        int loop) {
  // Unlike LoadChosenFile, this applies the given fader, beat and switch values instead of
  // resetting them, and leaves the file dialog's start folder alone.
  CSamplerPlayer* player = Player();
  bool loaded = false;
  if (player) {
    player->SetPlaying(0);
    player->Close();
    loaded = player->Open(path) != 0;
  }
  SetDetails(loaded, wxFileName(path).GetName(), volume, pitch, beats, sync, loop);
}

void CSamplerGui::LoadAudioAndSetDetails(short* frames, int count, int volume, int pitch, int beats,
                                         int sync, int loop) {
  CSamplerPlayer* player = Player();
  bool loaded = false;
  if (player) {
    player->SetPlaying(0);
    player->Close();
    loaded = player->Open(frames, count) != 0;
  }
  // Audio from memory has no file name to show, so the strip is given a fixed one.
  SetDetails(loaded, "loop", volume, pitch, beats, sync, loop);
}
