#ifndef QZ_GUI_CEFFECTPARAMSGUI_H
#define QZ_GUI_CEFFECTPARAMSGUI_H

// The parameter panel of one hosted effect on its mixer channel's page: a dry/wet slider,
// the header buttons ("E" for the plug-in's editor, "<" and ">" to move it in the chain,
// "X" to remove it), a title and one slider with a label per parameter. An entry of the
// chain's file that waits (its plug-in not listed, not loading or refused) has a panel of its
// own in its place: a word that it waits, the "X" that removes it, and its name. Every
// control lives in the shared control table at the first free entry from kFirstRuntimeControl
// on; its entry index is its tag, and its owner fields carry the linked label (ownerValues[0])
// and the header kind or parameter index (ownerValues[1]). The handlers find the panel of a
// control through the entry index.
//
// The mixer channel reaches the panels through its panel hooks, which the application fills
// with CreateEffectPanel, CreateWaitingEntryPanel, DestroyEffectPanel, ArrangeEffectPanel and
// ShowEffectPageScroll.
//
// Threads: main thread only. The hosts hand a plug-in's own parameter changes to the main
// thread, which calls the automation hook at idle.

#include <wx/string.h>

#include "common/QZWaitingEntries.h"

class CEffect;
class CQZMixerChannel;
class CQZParameterList;
class QZMainWindow;
class wxWindow;

class CEffectParamsGui {
 public:
  // Entries of each id table; entry kTableEntry holds the dry/wet slider and the title, so a
  // panel shows parameters 0 .. kTableEntry - 1.
  static constexpr int kIds = 128;
  static constexpr int kTableEntry = 127;
  // Header button kinds.
  static constexpr int kKindEditor = 1;
  static constexpr int kKindTowardsFront = 2;
  static constexpr int kKindTowardsBack = 3;
  static constexpr int kKindRemove = 4;
  // Layout gaps in pixels.
  static constexpr int sizeBetweenColumns = 5;
  static constexpr int sizeBetweenLines = 4;
  // The control-table entries that controls made at run time take.
  static constexpr int kFirstRuntimeControl = 374;
  static constexpr int kLastRuntimeControl = 1999;

  // Builds every control on parent, hidden until arranged, and installs the automation
  // hook in the effect.
  CEffectParamsGui(CEffect* effect, wxWindow* parent);
  // The panel of the channel's waiting entry, built the same way.
  CEffectParamsGui(CQZMixerChannel* channel, const QZWaitingEntries::Shown& entry,
                   wxWindow* parent);
  ~CEffectParamsGui();
  CEffectParamsGui(const CEffectParamsGui&) = delete;
  CEffectParamsGui& operator=(const CEffectParamsGui&) = delete;

  // Places and shows the panel with its top left at (x, y); its width.
  int ArrangeOrMoveControlsGroupTo(int x, int y, int maxHeight);
  // Destroys every control of the panel and clears their table entries.
  void DestroyAllGUIControls();
  // One header button at table index id.
  void AddHeaderButton(int id, int kind, int isSwitch, const wxString& text, int onRelease,
                       int switched);
  // Shows a parameter's value (0..1000) on its slider without firing it, and its text.
  void ShowParameter(int parameter, int value);

  // Null for the panel of a waiting entry.
  CEffect* GetEffect() const { return effect_; }
  // The waiting entry a panel shows, and its channel; 0 and null for an effect's panel.
  QZWaitingEntries::Id GetWaitingEntry() const { return waitingEntry_; }
  CQZMixerChannel* GetWaitingChannel() const { return waitingChannel_; }
  // The label of a waiting entry's panel that says it waits; 0 for none.
  int GetWaitingLabelId() const { return effect_ ? 0 : labelIds_[kWaitingLabel]; }
  wxWindow* GetParent() const { return parent_; }
  // Table indexes; 0 for none.
  int GetSliderId(int i) const { return InTable(i) ? sliderIds_[i] : 0; }
  int GetLabelId(int i) const { return InTable(i) ? labelIds_[i] : 0; }
  int GetHeaderId(int i) const { return InTable(i) ? headerIds_[i] : 0; }
  // The number of parameters the panel shows.
  int GetShownParameters() const { return shownParameters_; }
  // Unique in the process; a deferred removal finds its panel by it.
  long GetSerial() const { return serial_; }

  // The panel whose control sits at table index, or null.
  static CEffectParamsGui* OfControl(int index);
  // The live panel of the effect, or null.
  static CEffectParamsGui* OfEffect(CEffect* effect);
  // The live panel with that serial, or null.
  static CEffectParamsGui* WithSerial(long serial);

 private:
  // The label table's entry of the word that a waiting entry waits (it has no parameters).
  static constexpr int kWaitingLabel = 0;
  static bool InTable(int i) { return i >= 0 && i < kIds; }
  // Empty id tables, and the panel among the live ones.
  void StartEmpty();
  int ArrangeWaitingEntry(int x, int y);
  int NewSlider(int kind, int position);
  int NewLabel(const CQZParameterList& look, const wxString& caption);
  void Register(int index, int linked, int kind);
  void ShowParameterText(int parameter);

  int sliderIds_[kIds];
  int labelIds_[kIds];
  int headerIds_[kIds];
  CEffect* effect_;
  CQZMixerChannel* waitingChannel_ = nullptr;
  QZWaitingEntries::Id waitingEntry_ = 0;
  wxWindow* parent_;
  int shownParameters_ = 0;
  long serial_;
};

// The text of parameter i as a panel shows it: name, value and unit (the unit left out when
// it equals the name), in capitals.
wxString EffectParameterText(CEffect* effect, int i);

// The skin's templates that every panel control is drawn from (the lists are copied; null
// is ignored). A new slider template lays out the panels of every channel again once the
// main window is known.
void EffectSetTemplateButton(CQZParameterList* params);
void EffectSetTemplateSlider(CQZParameterList* params);
void EffectSetTemplateTextArea(CQZParameterList* params);
// The main window: parent of the plug-in hosts' editor windows.
void EffectSetMainFrame(QZMainWindow* window);
// Fills the hosts' editor-button switch and the way their editor windows float.
void InstallEffectParamsGui();

// The panel hooks of the mixer channels. A channel without a page, or no running toolkit,
// gives an effect no panel (null); arranging no panel takes no width.
CEffectParamsGui* CreateEffectPanel(CQZMixerChannel* channel, CEffect* effect);
CEffectParamsGui* CreateWaitingEntryPanel(CQZMixerChannel* channel,
                                          const QZWaitingEntries::Shown& entry);
void DestroyEffectPanel(CEffectParamsGui* gui);
int ArrangeEffectPanel(CEffectParamsGui* gui, int x, int y, int maxHeight);
// The panel hook that scrolls a channel's page sideways: a horizontal scroll bar along the
// page's foot while the row of panels (contentWidth wide) is wider than the page, hidden
// otherwise; while it shows, the wheel over the page or its controls scrolls the row too. The
// height the bar takes (0 without one).
int ShowEffectPageScroll(CQZMixerChannel* channel, int contentWidth, int scrollX);

// Control callbacks; the tag is the control's table index.
void FOnEffectButtonPress(int value, int tag, int deck);
void FOnEffectParamTrack(int value, int tag, int deck);
void FOnEffectDryWetTrack(int value, int tag, int deck);
// The automation hook a panel installs in its effect (main thread).
void effect_callback_parameter_automate(CEffect* effect, int parameter, int value);

#endif  // QZ_GUI_CEFFECTPARAMSGUI_H
