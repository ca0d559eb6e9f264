#ifndef QZ_GUI_QZSAMPLERGUI_H
#define QZ_GUI_QZSAMPLERGUI_H

// The control strip of one sampler slot: play, loop and auto-sync switches, a load button, a
// position bar, volume and pitch faders with their read-outs, the sample's name with a clear
// button ("X") beside it, its tempo and a list that sets its length in beats. The strips place
// themselves in pixels and take their look from three skin templates; their controls live in the
// shared control table, each carrying its slot and kind in its owner values.
//
// Threads: main thread, except FSamplerCallback, which the slot player calls on the audio
// thread: it only stores the slot's end event, an atomic the display tick reads.

#include <wx/string.h>

#include <atomic>

class wxWindow;
class CQZButton;
class CQZDropDownList;
class CQZMixer;
class CQZParameterList;
class CQZSlider;
class CQZStaticText;
class CSamplerPlayer;
class QZCustomControl;

// What the strips need from the application core, which sits above this layer: the slot
// players, the mixer and the Samples folder. The application fills every entry in one place
// at start-up, and the start-up check proves it; no entry has a default. A filled entry may
// still answer null: a strip whose slot has no player, or no mixer yet, changes nothing in
// the engine.
struct QZSamplerPanelServices {
  CSamplerPlayer* (*player)(int slot);
  CQZMixer* (*mixer)();
  wxString (*samplesFolder)();
  // The DJ cleared the slot with its strip's clear button: what the slot held, or the entry
  // that waited in it, is not kept for the next run.
  void (*slotCleared)(int slot);
};
QZSamplerPanelServices& SamplerPanelServices();

// 0 until a sample file has been chosen through a file dialog in this run; while 0 the
// sampler's load dialogs start in the Samples folder. Main thread.
extern int FDeck_ZaravuzezFX_SamplesDefaultDirAlreadyUsed;
// The folder a sample file dialog (a strip's or an effect bank's) starts in: samplesFolder
// until a sample file has been chosen through one, then the folder of the last file chosen,
// which the dialog left as the working folder. Passed to the dialog by name, so the start
// does not hang on the process's working folder. Main thread.
wxString SampleDialogStartFolder(const wxString& samplesFolder);
// A sample file dialog ended with path chosen. Main thread.
void NoteSampleFileChosen(const wxString& path);

class CSamplerGui {
 public:
  static constexpr int kMaxStrips = 8;
  // The strips' controls take the first free entries of the control table from here on.
  static constexpr int kFirstControlIndex = 374;
  static constexpr int kLastControlIndex = 1999;
  // Strip s stands at x + kStripSpacing x s.
  static constexpr int kStripSpacing = 111;
  // Entries of the beats list: the title, 1 to 16 beats and, last, 32 beats.
  static constexpr int kBeatsEntries = 18;
  static constexpr int kBeats32Entry = 17;

  // Kinds, kept in each control's owner value 1 (the slot in owner value 0).
  enum ButtonKind { kPlay = 0, kLoop = 1, kLoad = 2, kSync = 3, kClear = 4 };
  enum SliderKind { kPositionBar = 0, kVolume = 1, kPitch = 2 };
  enum TextKind { kName = 0, kVolumeReadOut = 1, kPitchReadOut = 2, kTempoReadOut = 3, kBeats = 4 };

  CSamplerGui(wxWindow* parent, int x, int y, int width, int height, int spare);
  ~CSamplerGui();
  CSamplerGui(const CSamplerGui&) = delete;
  CSamplerGui& operator=(const CSamplerGui&) = delete;

  static void SetTemplateSlider(CQZParameterList* params);
  static void SetTemplateButton(CQZParameterList* params);
  static void SetTemplateTextArea(CQZParameterList* params);

  // Every display tick: a one-shot end turns play off; the position bar follows the slot.
  void DispatchSamplerEvents();
  void SetPlayingButtonState(int on);
  void LoadFileAndSetDetails(wxString path, int volume, int pitch, int beats, int sync, int loop);
  void LoadAudioAndSetDetails(short* frames, int count, int volume, int pitch, int beats, int sync,
                              int loop);
  int GetVolume() const;
  int GetPitch() const;
  // The slot's sample, at path, does not load and its entry is kept until it does, the DJ
  // clears the slot or puts another sample in it: the name shows the file's name and that it
  // waits. Anything loaded into the slot ends it.
  void ShowWaiting(const wxString& path);
  bool IsWaiting() const { return waiting_; }

  // The slot player's end callback (audio thread): with value 0 the slot's end event is set.
  static void FSamplerCallback(int value, int slot, int deck);
  static void FOnSamplerButton(int value, int tag, int deck);
  static void FOnSamplerSliderTrack(int value, int tag, int deck);
  static void FOnSamplerSelectorBeforeChange(int value, int tag, int deck);
  static void FOnSamplerSelectorChange(int value, int tag, int deck);

  // The texts the read-outs show.
  static wxString VolumeReadOut(int value);
  static wxString PitchReadOut(int value);
  // The file-open dialog's wildcard: the language's description and the patterns in lower
  // and upper case (the toolkit's filters tell case apart here).
  static wxString SampleWildcard();

  int GetSlot() const { return slot_; }
  int GetEndEvent() const;
  CQZButton* Button(ButtonKind kind) const;
  CQZSlider* Slider(SliderKind kind) const;
  CQZStaticText* Text(TextKind kind) const;
  CQZDropDownList* BeatsList() const;

  static CSamplerGui* Samplers[kMaxStrips];
  static int TotalSamplers;
  static CQZParameterList* FButtonTemplateParamList;
  static CQZParameterList* FSliderTemplateParamList;
  static CQZParameterList* FTextareaTemplateParamList;

 private:
  // The strip and the kind of the control at a table index, null when it is none of a
  // strip's.
  static CSamplerGui* StripOfControl(int tag, int& kind);
  CSamplerPlayer* Player() const;
  // Enters the control into the control table (its index is its tag): the index, or -1
  // when the table is full.
  int Register(QZCustomControl* control, int kind);
  CQZDropDownList* MakeBeatsList(int dx, int dy, int w);
  CQZButton* MakeButton(int dx, int dy, int w, int h, const wxString& label, bool isSwitch);
  CQZSlider* MakeSlider(int dx, int dy, int w, int h, int cursor, int minimum, int maximum,
                        int value);
  CQZStaticText* MakeText(int dx, int dy, int w, const wxString& caption);
  void SetDetails(bool loaded, const wxString& name, int volume, int pitch, int beats, int sync,
                  int loop);
  static void ShowEveryStrip(int which);
  void ShowName(bool loaded, const wxString& success);
  void ShowTempo();
  void LoadChosenFile(const wxString& path);
  // The clear button: the slot stops and empties, and what it held or waited for goes.
  void ClearSlot();
  void SetSwitchAndApply(ButtonKind kind, int on);
  void ShowControls(int which);

  int x_, y_;
  int width_, height_, spare_;
  int slot_;
  wxWindow* parent_;
  int sliderIds_[10];
  int textIds_[10];
  int buttonIds_[10];
  bool waiting_ = false;
};

#endif  // QZ_GUI_QZSAMPLERGUI_H
