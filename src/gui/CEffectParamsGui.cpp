/*
 * Builds and serves the control panels of a channel's effect rack: a dry/wet slider, header
 * buttons, a title and a slider with label per shown parameter, or a reduced panel for an entry
 * that waits. The controls live in the shared table QZBaseWindow::Controls; a panel keeps only
 * their indexes, and g_panelOfControl leads from an index back to the panel. Callbacks get that
 * index as their tag, find the panel and act on its effect or channel, while changes made by the
 * effect return through its automate callback. Skin templates are read as controls are created, so
 * they have to be set first. New controls stay hidden until an arrange call places them.
 */
#include "gui/CEffectParamsGui.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/QZCommonUtils.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CAUEffect.h"
#include "dsp/CEffect.h"
#include "dsp/CEffectEditorDialog.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "gui/QZButton.h"
#include "gui/QZFloatingWindows.h"
#include "gui/QZGuiCore.h"
#include "gui/QZScrollBarLook.h"
#include "gui/QZSkinAttributes.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"

namespace {

// Sizes the panels impose on the skin's templates.
constexpr int kButtonWidth = 31;
constexpr int kButtonHeight = 16;
constexpr int kTextWidth = 124;
constexpr int kTextHeight = 10;
constexpr int kDryWetWidth = 53;
constexpr int kDryWetHeight = 14;
constexpr int kDryWetCursor = 14;
constexpr int kParamSliderWidth = 62;
constexpr int kParamSliderHeight = 8;
constexpr int kParamSliderCursor = 8;
constexpr int kParamFontSize = 2;
// Header buttons are looked up by kind up to this one.
constexpr int kHeaderKinds = 10;
// Owner fields of a panel control.
constexpr int kOwnerLinked = 0;
// Holds the parameter index on a parameter slider, the button kind on a header button, and kNoKind
// on labels and the dry/wet slider.
constexpr int kOwnerKind = 1;
constexpr int kNoKind = -1;

// Own copies of the skin's templates. The panel constructors write sizes and alignment into them
// and leave those values behind, so code creating a control has to set the entries it depends on
// first.
CQZParameterList g_buttonTemplate;
CQZParameterList g_sliderTemplate;
CQZParameterList g_textTemplate;
// Until this is set, a new slider template does not rearrange the channels.
QZMainWindow* g_mainFrame = nullptr;

// Which panel owns each control-table entry; kept beside the table because an effect
// pointer does not fit the controls' integer owner fields.
CEffectParamsGui* g_panelOfControl[kQZMaxControls] = {};
// Panels enter in StartEmpty and leave in the destructor. Lookups by effect or serial search this
// list, so a panel already deleted is simply not found.
std::vector<CEffectParamsGui*> g_livePanels;
// Serials count upwards and are not handed out again, unlike a panel's address, which a later
// panel may receive.
long g_nextSerial = 1;

// Finds the lowest empty entry of the runtime range but does not reserve it: the caller must store
// its control there before asking again, or it gets the same index twice.
int TakeFreeControlIndex() {
  for (int i = CEffectParamsGui::kFirstRuntimeControl; i <= CEffectParamsGui::kLastRuntimeControl;
       ++i) {
    if (!QZBaseWindow::Controls[i]) return i;
  }
  // 0 stands for "no control" throughout; ControlAt answers it with null.
  return 0;
}

// Accepts the 0 of a control that could not be made and the -1 of a missing link, so callers can
// pass stored indexes unchecked.
QZCustomControl* ControlAt(int index) {
  if (index <= 0 || index >= kQZMaxControls) return nullptr;
  return QZBaseWindow::Controls[index];
}

// Also null when the entry holds a control of another type.
template <typename T>
T* ControlAs(int index) {
  return dynamic_cast<T*>(ControlAt(index));
}

// A mix of 0.25 becomes position 250. Rounding to the nearest step lets a position survive the
// trip through FOnEffectDryWetTrack's division by 1000 and back.
int MixToPosition(float mix) {
  return static_cast<int>(std::lrint(mix * 1000.0f));
}

// Runs after the button's event has ended. A waiting panel has no effect, so its channel and entry
// id are tried first; an effect without an owner channel is left as it is.
void RemoveEffectOfPanel(long serial) {
  CEffectParamsGui* gui = CEffectParamsGui::WithSerial(serial);
  if (!gui) return;
  if (CQZMixerChannel* channel = gui->GetWaitingChannel()) {
    channel->RemoveWaitingEntry(gui->GetWaitingEntry());
    return;
  }
  CEffect* effect = gui->GetEffect();
  if (effect && effect->ownerChannel) effect->ownerChannel->RemoveExternalEffect(effect, -1);
}

// The word a waiting entry's panel shows: an entry refused for its channels is kept but never
// taken, any other waits for its plug-in.
wxString WaitingWord(QZWaitingEntries::Reason reason) {
  return GetTextByName(reason == QZWaitingEntries::Reason::kPluginRefused
                           ? "txt_waiting_in_rack_not_used"
                           : "txt_waiting_in_rack")
      .Upper();
}

// Target of the EffectEditorButtonSwitch hook. Index 0, which an effect's editorButton holds while
// it has no button, changes nothing.
void SwitchEditorButton(int index, int on) {
  if (CQZButton* button = ControlAs<CQZButton>(index)) button->SetSwitched(on ? 1 : 0, 0);
}

void RearrangeAllChannels() {
  if (!MixerChannelsList) return;
  void* ptr;
  int a, b;
  // StartEnum and EndEnum bracket the walk, so the loop must not be left by a return in between.
  MixerChannelsList->StartEnum(0);
  while (MixerChannelsList->GetNextElement(ptr, a, b, 0)) {
    if (ptr) static_cast<CQZMixerChannel*>(ptr)->RearrangeEffectsGuis();
  }
  MixerChannelsList->EndEnum(0);
}

}  // namespace

// ---- Panel -----------------------------------------------------------------------------------

void CEffectParamsGui::StartEmpty() {
  // The id tables must be zero before the first control is made: a slot is written only when a
  // control is created for it, and the destructor reads all of them.
  std::fill(std::begin(sliderIds_), std::end(sliderIds_), 0);
  std::fill(std::begin(labelIds_), std::end(labelIds_), 0);
  std::fill(std::begin(headerIds_), std::end(headerIds_), 0);
  g_livePanels.push_back(this);
}

// Needs a non-null effect. The slider template is used twice with different sizes, first for the
// dry/wet slider and then for the parameters, so the order of the blocks matters.
CEffectParamsGui::CEffectParamsGui(CEffect* effect, wxWindow* parent)
    : effect_(effect), parent_(parent), serial_(g_nextSerial++) {
  StartEmpty();

  g_buttonTemplate.SetInt("width", kButtonWidth);
  g_buttonTemplate.SetInt("height", kButtonHeight);
  g_textTemplate.SetInt("width", kTextWidth);
  g_textTemplate.SetInt("height", kTextHeight);
  g_sliderTemplate.SetInt("width", kDryWetWidth);
  g_sliderTemplate.SetInt("height", kDryWetHeight);
  g_sliderTemplate.SetInt("cursorwidth", kDryWetCursor);
  g_sliderTemplate.SetInt("cursorheight", kDryWetCursor);

  // The slot kTableEntry lies behind the parameter slots: the slider table keeps the dry/wet
  // slider there, the label table the title.
  sliderIds_[kTableEntry] = NewSlider(kNoKind, MixToPosition(effect_->getdrywetmix()));
  if (QZCustomControl* dryWet = ControlAt(sliderIds_[kTableEntry])) {
    static_cast<CQZSlider*>(dryWet)->OnChangeFired = FOnEffectDryWetTrack;
  }
  headerIds_[0] = 0;

  const int hasEditor = effect_->haseditor();
  // Cleared first, so an effect without an editor, or one that finds the control table full, does
  // not keep the index of some earlier control.
  effect_->editorButton = 0;
  if (hasEditor) {
    const int id = TakeFreeControlIndex();
    if (id) {
      // A switch that acts on the press. It starts switched on, and the arranging later sets it
      // from geteditorvisible.
      AddHeaderButton(id, kKindEditor, 1, "E", 0, 1);
      // Read back from the table instead of using id: if AddHeaderButton refuses, the slot is
      // still 0.
      effect_->editorButton = headerIds_[kKindEditor];
    }
  }
  // The texts follow the order of the kinds from kKindTowardsFront to kKindRemove, which must stay
  // consecutive because the kind's offset is the array index.
  const char* const arrows[] = {"<", ">", "X"};
  for (int kind = kKindTowardsFront; kind <= kKindRemove; ++kind) {
    const int id = TakeFreeControlIndex();
    if (id) AddHeaderButton(id, kind, 0, arrows[kind - kKindTowardsFront], 1, 0);
  }

  // The title spans the header row: dry/wet slider and buttons.
  CQZParameterList titleLook(g_textTemplate);
  // titleLook was copied before this line, so both lists need the entry. The parameter labels copy
  // g_textTemplate further down and are centred through it.
  g_textTemplate.SetStr("fontalign", "center");
  titleLook.SetStr("fontalign", "center");
  // With an editor button this gives 4 * 31 + 53 = 177 pixels plus two column gaps, without one
  // 146 plus the gaps. The gaps are those after the dry/wet slider and before the "<" button.
  titleLook.SetInt("width",
                   kButtonWidth * (hasEditor ? 4 : 3) + 2 * sizeBetweenColumns + kDryWetWidth);
  char name[kEffectTextSize] = {};
  effect_->geteffectname(name);
  // Terminates the text even if the effect filled the whole buffer, before str_uppercase reads it.
  name[kEffectTextSize - 1] = '\0';
  str_uppercase(name);
  labelIds_[kTableEntry] = NewLabel(titleLook, wxString::FromUTF8(name));

  g_sliderTemplate.SetInt("width", kParamSliderWidth);
  g_sliderTemplate.SetInt("height", kParamSliderHeight);
  g_sliderTemplate.SetInt("cursorwidth", kParamSliderCursor);
  g_sliderTemplate.SetInt("cursorheight", kParamSliderCursor);
  g_textTemplate.SetInt("width", kTextWidth);
  g_textTemplate.SetInt("height", kTextHeight);
  CQZParameterList labelLook(g_textTemplate);
  labelLook.SetInt("fontsize", kParamFontSize);

  // An effect with more parameters than there are slots shows only the first ones; the upper limit
  // also keeps them off the slot of the dry/wet slider and title.
  shownParameters_ = std::clamp(effect_->getparams(), 0, kTableEntry);
  for (int i = 0; i < shownParameters_; ++i) {
    // Parameter values are used as slider positions without conversion, on a scale of 0 to 1000.
    sliderIds_[i] = NewSlider(i, effect_->getparam(i));
    if (CQZSlider* slider = ControlAs<CQZSlider>(sliderIds_[i])) {
      slider->OnChangeFired = FOnEffectParamTrack;
    }
    labelIds_[i] = NewLabel(labelLook, EffectParameterText(effect_, i));
    if (QZCustomControl* slider = ControlAt(sliderIds_[i])) {
      // Lets FOnEffectParamTrack reach the label from the slider's tag alone. Without a label the
      // link is -1, which ControlAt rejects.
      slider->ownerValues[kOwnerLinked] = labelIds_[i] ? labelIds_[i] : -1;
    }
  }

  // Hooked up last, when the sliders and labels that an automate call updates exist.
  effect_->automateCallback = effect_callback_parameter_automate;
}

// A null effect_ is what marks a waiting panel; the arranging and the callbacks branch on it. Of
// the entry only the id is kept, for the later removal.
CEffectParamsGui::CEffectParamsGui(CQZMixerChannel* channel, const QZWaitingEntries::Shown& entry,
                                   wxWindow* parent)
    : effect_(nullptr),
      waitingChannel_(channel),
      waitingEntry_(entry.id),
      parent_(parent),
      serial_(g_nextSerial++) {
  StartEmpty();
  g_buttonTemplate.SetInt("width", kButtonWidth);
  g_buttonTemplate.SetInt("height", kButtonHeight);
  // Made before the labels, so with a single free control entry left the waiting entry can still
  // be removed.
  if (const int id = TakeFreeControlIndex()) AddHeaderButton(id, kKindRemove, 0, "X", 1, 0);

  // The word spans the header row up to the remove button, where an effect's dry/wet slider
  // and arrows are; the name spans the row below, as an effect's title does.
  const int headerWidth = kButtonWidth * 3 + 2 * sizeBetweenColumns + kDryWetWidth;
  g_textTemplate.SetStr("fontalign", "center");
  CQZParameterList wordLook(g_textTemplate);
  // Leaves 115 pixels plus two column gaps; with the 31 pixel button beside it the row is as wide
  // as the title below.
  wordLook.SetInt("width", headerWidth - kButtonWidth);
  wordLook.SetInt("height", kButtonHeight);
  labelIds_[kWaitingLabel] = NewLabel(wordLook, WaitingWord(entry.reason));
  CQZParameterList titleLook(g_textTemplate);
  titleLook.SetInt("width", headerWidth);
  titleLook.SetInt("height", kTextHeight);
  labelIds_[kTableEntry] = NewLabel(titleLook, wxString::FromUTF8(entry.name.c_str()).Upper());
}

CEffectParamsGui::~CEffectParamsGui() {
  DestroyAllGUIControls();
  if (effect_) {
    // The effect may outlive its panel: it must not call into it or switch an entry that
    // another control may take next.
    if (effect_->automateCallback == effect_callback_parameter_automate) {
      // Only this panel code's own callback is taken out; a different one set in the meantime
      // stays.
      effect_->automateCallback = nullptr;
    }
    effect_->editorButton = 0;
  }
  // From here on a removal still queued with this panel's serial finds nothing.
  g_livePanels.erase(std::remove(g_livePanels.begin(), g_livePanels.end(), this),
                     g_livePanels.end());
}

// The control must already be in the table. Its tag is set to its own index, which is how
// callbacks find the way back to the panel.
void CEffectParamsGui::Register(int index, int linked, int kind) {
  QZCustomControl* control = QZBaseWindow::Controls[index];
  control->SetTag(index);
  control->mayBeReparented = 0;
  control->ownerValues[kOwnerLinked] = linked;
  control->ownerValues[kOwnerKind] = kind;
  g_panelOfControl[index] = this;
}

// The size comes from g_sliderTemplate as it stands at the call. Returns 0 when no entry is free,
// and callers store that as "no slider".
int CEffectParamsGui::NewSlider(int kind, int position) {
  const int index = TakeFreeControlIndex();
  if (!index) return 0;
  CQZSlider* slider = new CQZSlider(parent_, index, -1);
  // Stored before Register, which reads the entry, and before the next search for a free index.
  QZBaseWindow::Controls[index] = slider;
  Register(index, -1, kind);
  slider->SetTotalShortcutsKB(2);
  slider->SetTotalShortcutsMIDI(1);
  slider->RefreshCoordinates(&g_sliderTemplate);
  slider->SetMin(0);
  slider->SetMax(1000);
  slider->SetPos(position, 0);
  slider->Hide();
  return index;
}

int CEffectParamsGui::NewLabel(const CQZParameterList& look, const wxString& caption) {
  const int index = TakeFreeControlIndex();
  if (!index) return 0;
  CQZStaticText* label = new CQZStaticText(parent_, index, -1);
  QZBaseWindow::Controls[index] = label;
  Register(index, -1, kNoKind);
  // A private copy, so nothing RefreshCoordinates does to the list can reach the caller's look.
  CQZParameterList params(look);
  label->RefreshCoordinates(&params);
  label->SetCaption(caption);
  label->Hide();
  return index;
}

void CEffectParamsGui::AddHeaderButton(int id, int kind, int isSwitch, const wxString& text,
                                       int onRelease, int switched) {
  // An occupied entry is refused, since overwriting it would lose the control there. In either
  // refusal headerIds_ keeps its old value.
  if (id <= 0 || id >= kQZMaxControls || QZBaseWindow::Controls[id]) return;
  if (kind < 0 || kind >= kHeaderKinds) return;
  CQZButton* button = new CQZButton(parent_, id, -1);
  QZBaseWindow::Controls[id] = button;
  Register(id, -1, kind);
  button->SetTotalShortcutsKB(1);
  button->SetTotalShortcutsMIDI(1);
  // Written for both cases because the template is shared: a "yes" from an editor button would
  // otherwise carry over to the next plain button.
  g_buttonTemplate.SetStr("isswitch", isSwitch ? "yes" : "no");
  button->RefreshCoordinates(&g_buttonTemplate);
  if (isSwitch) button->SetSwitched(switched ? 1 : 0, 0);
  // The arrows and the remove button act when the mouse button is released, the editor switch
  // already when it is pressed.
  if (onRelease) {
    button->OnLeftUnClick = FOnEffectButtonPress;
  } else {
    button->OnLeftClick = FOnEffectButtonPress;
  }
  button->SetLabel(text);
  button->Hide();
  headerIds_[kind] = id;
}

// Places the word, the remove button to its right and the title below the taller of the two. A
// control that could not be made takes no room. Returns the width used.
int CEffectParamsGui::ArrangeWaitingEntry(int x, int y) {
  int cx = x;
  int h = 0;
  if (QZCustomControl* word = ControlAt(labelIds_[kWaitingLabel])) {
    word->Move(x, y);
    word->Show();
    cx += word->GetWidth();
    h = word->GetHeight();
  }
  if (CQZButton* remove = ControlAs<CQZButton>(headerIds_[kKindRemove])) {
    remove->Move(cx, y);
    remove->Show();
    cx += remove->GetWidth();
    h = std::max(h, remove->GetHeight());
  }
  int width = cx - x;
  if (QZCustomControl* title = ControlAt(labelIds_[kTableEntry])) {
    title->Move(x, y + h);
    title->Show();
    width = std::max(width, title->GetWidth());
  }
  return width;
}

// Places and shows all controls and returns the width the panel takes. Dry/wet position and editor
// switch are refreshed from the effect on the way; parameter sliders are only moved.
int CEffectParamsGui::ArrangeOrMoveControlsGroupTo(int x, int y, int maxHeight) {
  if (!effect_) return ArrangeWaitingEntry(x, y);
  int cx = x;
  if (CQZSlider* dryWet = ControlAs<CQZSlider>(sliderIds_[kTableEntry])) {
    dryWet->Move(x, y + 1);
    dryWet->Show();
    dryWet->SetPos(MixToPosition(effect_->getdrywetmix()), 0);
    cx = x + dryWet->GetWidth() + sizeBetweenColumns;
  }

  int h = 0;
  for (int kind = 0; kind < kHeaderKinds; ++kind) {
    CQZButton* button = ControlAs<CQZButton>(headerIds_[kind]);
    if (!button) continue;
    // Separates the moving and removing buttons from what stands left of them.
    if (kind == kKindTowardsFront) cx += sizeBetweenColumns;
    button->Move(cx, y);
    button->Show();
    cx += button->GetWidth();
    h = std::max(h, button->GetHeight());
    if (kind == kKindEditor) button->SetSwitched(effect_->geteditorvisible() ? 1 : 0, 0);
  }

  if (QZCustomControl* title = ControlAt(labelIds_[kTableEntry])) {
    title->Move(x, y + h);
    title->Show();
    h += title->GetHeight();
  }

  // Offset from y to the first parameter row: buttons, title and a line gap.
  const int top = h + sizeBetweenLines + 1;
  int sliderWidth = 0;
  int sliderHeight = 0;
  int labelWidth = 0;
  int labelHeight = 0;
  // The first parameter with both slider and label is measured for all of them, since they were
  // created from the same templates.
  for (int i = 0; i < shownParameters_; ++i) {
    QZCustomControl* slider = ControlAt(sliderIds_[i]);
    QZCustomControl* label = ControlAt(labelIds_[i]);
    if (!slider || !label) continue;
    sliderWidth = slider->GetWidth();
    sliderHeight = slider->GetHeight();
    labelWidth = label->GetWidth();
    labelHeight = label->GetHeight();
    break;
  }
  const int row = std::max(sliderHeight, labelHeight) + sizeBetweenLines;
  // As many rows as fit, but at least one even when the height is used up. With 40 pixels left and
  // a row of 12 there are 3 rows, and parameter 4 goes to column 1, row 1.
  const int rows = std::max(1, (maxHeight - y - top) / row);
  const int columnWidth = labelWidth + sliderWidth;

  for (int i = 0; i < shownParameters_; ++i) {
    const int column = i / rows;
    const int sx = x + (columnWidth + sizeBetweenColumns) * column;
    const int sy = y + top + row * (i % rows);
    QZCustomControl* slider = ControlAt(sliderIds_[i]);
    // If the slider is missing, the label moves to the column's left edge.
    int right = sx;
    if (slider) {
      slider->Move(sx, sy);
      slider->Show();
      right = sx + slider->GetWidth();
    }
    if (QZCustomControl* label = ControlAt(labelIds_[i])) {
      label->Move(right + 1, sy - 1);
      label->Show();
    }
  }

  // Rounds up: 7 parameters in 3 rows need (7 + 2) / 3 = 3 columns. Without parameters it is 0,
  // and the header row alone decides the width.
  const int columns = (shownParameters_ + rows - 1) / rows;
  return std::max((columnWidth + sizeBetweenColumns) * columns, cx - x);
}

// Each index is zeroed and its table entry emptied before the control is destroyed, so code
// running during the destruction no longer finds it. A second call meets only zeros and does
// nothing.
void CEffectParamsGui::DestroyAllGUIControls() {
  for (int* table : {headerIds_, sliderIds_, labelIds_}) {
    for (int i = 0; i < kIds; ++i) {
      const int index = table[i];
      table[i] = 0;
      if (index <= 0 || index >= kQZMaxControls) continue;
      QZCustomControl* control = QZBaseWindow::Controls[index];
      QZBaseWindow::Controls[index] = nullptr;
      // The entry is cleared only while it still names this panel.
      if (g_panelOfControl[index] == this) g_panelOfControl[index] = nullptr;
      if (control) control->Destroy();
    }
  }
}

// Shows a value the effect reports. The slider position is limited to 0 to 1000, while the text is
// read from the effect itself and not made from the value.
void CEffectParamsGui::ShowParameter(int parameter, int value) {
  if (parameter < 0 || parameter >= shownParameters_) return;
  if (CQZSlider* slider = ControlAs<CQZSlider>(sliderIds_[parameter])) {
    slider->SetPos(std::clamp(value, 0, 1000), 0);
  }
  ShowParameterText(parameter);
}

// Does not check the index; ShowParameter has done so.
void CEffectParamsGui::ShowParameterText(int parameter) {
  if (CQZStaticText* label = ControlAs<CQZStaticText>(labelIds_[parameter])) {
    label->SetCaption(EffectParameterText(effect_, parameter));
  }
}

// A non-null result also means that Controls[index] is occupied; the callbacks rely on this when
// they read the control's owner values directly.
CEffectParamsGui* CEffectParamsGui::OfControl(int index) {
  if (index <= 0 || index >= kQZMaxControls || !QZBaseWindow::Controls[index]) return nullptr;
  return g_panelOfControl[index];
}

CEffectParamsGui* CEffectParamsGui::OfEffect(CEffect* effect) {
  // Needed because waiting panels have a null effect_ and would match a null argument.
  if (!effect) return nullptr;
  for (CEffectParamsGui* gui : g_livePanels) {
    if (gui->effect_ == effect) return gui;
  }
  return nullptr;
}

CEffectParamsGui* CEffectParamsGui::WithSerial(long serial) {
  for (CEffectParamsGui* gui : g_livePanels) {
    if (gui->serial_ == serial) return gui;
  }
  return nullptr;
}

wxString EffectParameterText(CEffect* effect, int i) {
  // Zeroed buffers make a null effect yield blank texts.
  char name[kEffectTextSize] = {};
  char value[kEffectTextSize] = {};
  char unit[kEffectTextSize] = {};
  if (effect) effect->getparamdetails(i, name, value, unit);
  name[kEffectTextSize - 1] = '\0';
  value[kEffectTextSize - 1] = '\0';
  unit[kEffectTextSize - 1] = '\0';
  // Large enough without cutting: three texts of at most kEffectTextSize - 1 characters, two
  // spaces and the terminator.
  char text[3 * kEffectTextSize + 2];
  // A unit equal to the name is not repeated: "Gain", "3", "dB" gives "GAIN 3 DB", but "dB", "3",
  // "dB" gives "DB 3".
  if (std::strcmp(name, unit) == 0) {
    std::snprintf(text, sizeof(text), "%s %s", name, value);
  } else {
    std::snprintf(text, sizeof(text), "%s %s %s", name, value, unit);
  }
  str_uppercase(text);
  return wxString::FromUTF8(text);
}

// ---- Templates, main window, hooks -----------------------------------------------------------

void EffectSetTemplateButton(CQZParameterList* params) {
  // Stores a copy; null keeps the template set before.
  if (params) g_buttonTemplate = *params;
}

void EffectSetTemplateSlider(CQZParameterList* params) {
  if (params) g_sliderTemplate = *params;
  // Of the three template setters only this one rearranges the channels.
  if (g_mainFrame) RearrangeAllChannels();
}

void EffectSetTemplateTextArea(CQZParameterList* params) {
  if (params) g_textTemplate = *params;
}

void EffectSetMainFrame(QZMainWindow* window) {
  g_mainFrame = window;
  VSTSetMainFrame(window);
  AUSetMainFrame(window);
}

// Fills the two hooks through which effect code switches an editor button and floats an editor's
// frame.
void InstallEffectParamsGui() {
  EffectEditorButtonSwitch = SwitchEditorButton;
  EffectEditorFloat = [](wxFrame* frame) { FloatOverTheProgram(frame); };
}

// The caller gets the panel to keep and ends it with DestroyEffectPanel. Null is a normal result,
// accepted by ArrangeEffectPanel and DestroyEffectPanel.
CEffectParamsGui* CreateEffectPanel(CQZMixerChannel* channel, CEffect* effect) {
  wxWindow* page = channel ? channel->GetPanel() : nullptr;
  // Controls need a window to live on and a running toolkit.
  if (!page || !effect || !wxTheApp) return nullptr;
  return new CEffectParamsGui(effect, page);
}

CEffectParamsGui* CreateWaitingEntryPanel(CQZMixerChannel* channel,
                                          const QZWaitingEntries::Shown& entry) {
  wxWindow* page = channel ? channel->GetPanel() : nullptr;
  if (!page || !wxTheApp) return nullptr;
  return new CEffectParamsGui(channel, entry, page);
}

void DestroyEffectPanel(CEffectParamsGui* gui) { delete gui; }

// ---- The page's sideways scroll ----------------------------------------------------------------

namespace {

// The name the bar of a channel's page goes by among the page's children.
const char kPageScrollBarName[] = "effect page scroll";
// How far a notch of the wheel scrolls the page, in pixels.
constexpr int kWheelStep = 100;

// Null until ShowEffectPageScroll has created the bar for this page.
wxScrollBar* PageScrollBar(wxWindow* page) {
  return page ? dynamic_cast<wxScrollBar*>(page->FindWindow(kPageScrollBarName)) : nullptr;
}

// The channel whose panels the page holds: found afresh each time, so that a bar or a wheel
// outliving its channel (the close) reaches none.
CQZMixerChannel* ChannelOfPage(wxWindow* page) {
  if (!MixerChannelsList || !page) return nullptr;
  CQZMixerChannel* found = nullptr;
  void* ptr;
  int a, b;
  MixerChannelsList->StartEnum(0);
  // Runs on after a match, so that EndEnum is reached in every case.
  while (MixerChannelsList->GetNextElement(ptr, a, b, 0)) {
    auto* channel = static_cast<CQZMixerChannel*>(ptr);
    if (channel && channel->GetPanel() == page) found = channel;
  }
  MixerChannelsList->EndEnum(0);
  return found;
}

// The wheel scrolls a page that has more than it shows: the usual wheel (towards the DJ goes
// right) as the sideways one does.
bool WheelOverEffectPage(QZCustomPanel* page, const wxMouseEvent& event) {
  wxScrollBar* bar = PageScrollBar(page);
  CQZMixerChannel* channel = ChannelOfPage(page);
  // False tells the page that the wheel was not used here, as when everything fits and the bar is
  // hidden.
  if (!bar || !bar->IsShown() || !channel) return false;
  // Falls back to the usual 120 per notch, which also keeps the division below from dividing by
  // zero.
  const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
  const int rotation = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL ? event.GetWheelRotation()
                                                                        : -event.GetWheelRotation();
  // One notch of 120 gives 100 pixels, a fine step of 30 gives 25. A rotation of 1 comes to 0 and
  // moves nothing, yet still counts as handled.
  const int step = rotation * kWheelStep / delta;
  if (step) channel->ScrollPanelsTo(channel->GetPanelsScroll() + step);
  return true;
}

void OnPageScrollBar(wxScrollEvent& event) {
  auto* bar = dynamic_cast<wxScrollBar*>(event.GetEventObject());
  if (CQZMixerChannel* channel = bar ? ChannelOfPage(bar->GetParent()) : nullptr) {
    // The bar's range is set in pixels, so the thumb position is the scroll offset itself.
    channel->ScrollPanelsTo(bar->GetThumbPosition());
  }
}

}  // namespace

// Returns the height the bar covers at the bottom of the page, 0 when none is shown. The bar is
// created the first time the content is too wide, then hidden and shown again as needed.
int ShowEffectPageScroll(CQZMixerChannel* channel, int contentWidth, int scrollX) {
  auto* page = dynamic_cast<QZCustomPanel*>(channel ? channel->GetPanel() : nullptr);
  if (!page || !wxTheApp) return 0;
  const wxSize size = page->GetClientSize();
  wxScrollBar* bar = PageScrollBar(page);
  if (contentWidth <= size.x) {
    if (bar) bar->Hide();
    return 0;
  }
  if (!bar) {
    bar = new wxScrollBar(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL,
                          wxDefaultValidator, kPageScrollBarName);
    // Bound to the whole set of scroll events, so arrows, page clicks, dragging and release all
    // move the panels.
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
          wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
      bar->Bind(type, OnPageScrollBar);
    }
    // Stays set when the bar is hidden later; the handler checks for that.
    page->takesWheel = WheelOverEffectPage;
  }
  // The bar looks like the panels' own sliders, in the skin's colours for them.
  DrawScrollBarInColours(bar, ReadSkinColour(g_sliderTemplate, "backcolor"),
                         ReadSkinColour(g_sliderTemplate, "slidercolor"),
                         ReadSkinColour(g_sliderTemplate, "slidercolorover"));
  const int height = bar->GetBestSize().y;
  bar->SetSize(0, size.y - height, size.x, height);
  // All in pixels: a page of 400 with content of 1000 gets a thumb of 400 and positions from 0 to
  // 600.
  bar->SetScrollbar(scrollX, size.x, contentWidth, size.x);
  bar->Show();
  // The panels' controls are children of the same page and could otherwise cover the bar.
  bar->Raise();
  return height;
}

int ArrangeEffectPanel(CEffectParamsGui* gui, int x, int y, int maxHeight) {
  return gui ? gui->ArrangeOrMoveControlsGroupTo(x, y, maxHeight) : 0;
}

// ---- Callbacks -------------------------------------------------------------------------------

void FOnEffectButtonPress(int /*value*/, int tag, int /*deck*/) {
  CEffectParamsGui* gui = CEffectParamsGui::OfControl(tag);
  if (!gui) return;
  const int kind = QZBaseWindow::Controls[tag]->ownerValues[kOwnerKind];
  CEffect* effect = gui->GetEffect();
  if (!effect) {
    // A waiting entry's panel has its remove button only; it goes the same way.
    const long serial = gui->GetSerial();
    if (kind == CEffectParamsGui::kKindRemove && wxTheApp) {
      wxTheApp->CallAfter([serial] { RemoveEffectOfPanel(serial); });
    }
    return;
  }
  CQZMixerChannel* channel = effect->ownerChannel;
  switch (kind) {
    case CEffectParamsGui::kKindEditor:
      effect->edit();
      break;
    case CEffectParamsGui::kKindTowardsFront:
      // The last argument gives the direction: 1 towards the front, 0 towards the back.
      if (channel) channel->MoveExternalEffect(effect, -1, 1);
      break;
    case CEffectParamsGui::kKindTowardsBack:
      if (channel) channel->MoveExternalEffect(effect, -1, 0);
      break;
    case CEffectParamsGui::kKindRemove: {
      // Removing destroys this very button while its handler runs: the main thread does it
      // once the event is over, and finds the panel again by its serial (a second press, or
      // a channel gone meanwhile, finds nothing).
      const long serial = gui->GetSerial();
      if (wxTheApp) wxTheApp->CallAfter([serial] { RemoveEffectOfPanel(serial); });
      break;
    }
    default:
      break;
  }
}

void FOnEffectParamTrack(int value, int tag, int /*deck*/) {
  CEffectParamsGui* gui = CEffectParamsGui::OfControl(tag);
  if (!gui || !gui->GetEffect()) return;
  const int parameter = QZBaseWindow::Controls[tag]->ownerValues[kOwnerKind];
  // Turns away the kNoKind of controls that stand for no parameter.
  if (parameter < 0 || parameter >= gui->GetShownParameters()) return;
  // Has to come before the caption, whose text is read back from the effect.
  gui->GetEffect()->setparam(parameter, value);
  const int label = QZBaseWindow::Controls[tag]->ownerValues[kOwnerLinked];
  if (CQZStaticText* text = ControlAs<CQZStaticText>(label)) {
    text->SetCaption(EffectParameterText(gui->GetEffect(), parameter));
  }
}

void FOnEffectDryWetTrack(int value, int tag, int /*deck*/) {
  CEffectParamsGui* gui = CEffectParamsGui::OfControl(tag);
  if (!gui || !gui->GetEffect()) return;
  // Slider positions 0 to 1000 become a mix of 0 to 1, so 250 sets 0.25.
  gui->GetEffect()->setdrywetmix(static_cast<float>(value) / 1000.0f);
}

void effect_callback_parameter_automate(CEffect* effect, int parameter, int value) {
  // An effect without a live panel is ignored.
  if (CEffectParamsGui* gui = CEffectParamsGui::OfEffect(effect))
    gui->ShowParameter(parameter, value);
}
