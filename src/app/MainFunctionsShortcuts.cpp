// Learned keyboard and MIDI shortcuts: the tables that map a key or a MIDI message to the
// control of an action and deck, the learn mode that fills them, the MIDI map behind the
// queue and the keyboard dispatch, and the two shortcut files.
//
// Threads: main thread only. MIDI reaches GUISynched_MIDICallback through the queue drain.
#include <wx/app.h>
#include <wx/event.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZCommonUtils.h"
#include "common/QZStore.h"
#include "common/QZXmlUtils.h"
#include "dsp/CEffectEditorDialog.h"
#include "gui/QZAppServices.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"

// Both MIDI tables are indexed by number first and channel second. An entry whose action is below
// 1 is free: ResetShortcutTables writes 0 and the cleared entries hold -1, and GetActionControl
// answers null for either.
TMidiActionEntry MIDI_ACTION_KEY[kMidiNumbers][kMidiChannels];
TMidiActionEntry MIDI_ACTION_CC[kMidiNumbers][kMidiChannels];
TKbActionEntry KB_ACTION_KEY[kKbCodes][kKbModifierSets];
int MIDI_LEARN_MODE = 0;
int LAST_MIDI_KEY = -1;
int LAST_MIDI_CHANNEL = -1;
int KB_CURRENT_INDEX = 0;

namespace {

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControllerChange = 0xB0;
constexpr int kActionSearchField = 367;  // et_search
constexpr TMidiActionEntry kClearedMidiEntry{-1, -1, 0, 0};
constexpr TKbActionEntry kClearedKbEntry{-1, -1};

QZMainWindow* MainWindow() {
  return GetAppServices().getApplicationMainWindow();
}

bool IsMidiNumber(int n) { return n >= 0 && n < kMidiNumbers; }
bool IsMidiChannel(int c) { return c >= 0 && c < kMidiChannels; }
bool IsKbCode(int code) { return code >= 0 && code < kKbCodes; }
bool IsKbModifierSet(int m) { return m >= 0 && m < kKbModifierSets; }
// Deck -1 stands for a global action, 0 and 1 for the two decks a shortcut can name.
bool IsShortcutDeck(int deck) { return deck >= -1 && deck <= 1; }

// Looks the control up at each use instead of storing a pointer in the table, so an entry outlives
// its control. The result is null for a free entry, and callers have to check it.
template <typename Entry>
QZCustomControl* MappedControl(const Entry& e) {
  return GetActionControl(e.action, e.deck);
}

bool MapsTo(const TMidiActionEntry& e, int action, int deck) {
  return e.action == action && e.deck == deck;
}

// The number -1 marks the shortcut as empty. If it is saved like this, FLoadShortcuts_MIDI drops
// it again, because -1 fails IsMidiNumber.
void ClearMidiShortcutOf(QZCustomControl* control) {
  if (control != nullptr) control->SetMIDIShortcut(0, 0, -1, 0);
}

void EmulateMidi(QZCustomControl* control, int status, int time, int channel, int number,
                 int value, int deck) {
  control->EmulateAction(kQZInputMidi, status, 0, 0, 0, -1, time, channel, number, value, L' ',
                         deck);
}

void ForEachControl(void (*f)(QZCustomControl*)) {
  for (QZCustomControl* c : QZBaseWindow::Controls) {
    if (c != nullptr) f(c);
  }
}

void FocusPlaylistView() {
  if (QZCustomControl* playlist = QZBaseWindow::Controls[kQZControlPlaylist]) playlist->SetFocus();
}

// A control answers to one MIDI message: every other entry naming it goes.
void ClearOtherMidiEntries(int action, int deck, const TMidiActionEntry* kept) {
  // The two tables share one type and size, so one loop serves both. The kept entry is told apart
  // by its address, since it names the same action and deck as the ones being cleared.
  for (auto* table : {MIDI_ACTION_KEY, MIDI_ACTION_CC}) {
    for (int n = 0; n < kMidiNumbers; ++n) {
      for (int c = 0; c < kMidiChannels; ++c) {
        TMidiActionEntry& e = table[n][c];
        if (&e != kept && MapsTo(e, action, deck)) e = kClearedMidiEntry;
      }
    }
  }
}

// Gives the message to the control that has the learning focus, and does nothing when there is
// none or when it takes no MIDI shortcut. The number and channel must already be in range, as they
// index the tables directly.
void LearnMidi(int status, int channel, int number, int value) {
  int action = -1;
  int deck = -1;
  QZCustomControl::GetFocusedControlId(action, deck);
  if (action < 0) return;
  QZCustomControl* focused = GetActionControl(action, deck);
  if (focused == nullptr || focused->GetTotalShortcutsMIDI() < 1) return;
  TMidiActionEntry* learned = nullptr;
  if (status == kControllerChange) {
    TMidiActionEntry& e = MIDI_ACTION_CC[number][channel];
    // The former owner is cleared before the new shortcut is set. If the former owner is the
    // focused control itself, the opposite order would wipe what it has just learned.
    ClearMidiShortcutOf(MappedControl(e));
    e = {action, deck, 0, 0};
    focused->SetMIDIShortcut(channel, 0, number, 0);
    learned = &e;
  } else if (status == kNoteOff || status == kNoteOn) {
    TMidiActionEntry& e = MIDI_ACTION_KEY[number][channel];
    ClearMidiShortcutOf(MappedControl(e));
    // A note-on with value 0 counts as a release, as MIDI devices commonly send it. A pad sending
    // 0x90 with 100 and then 0x90 with 0 sets noteOnSeen to 1 and then back to 0 with toggled 0. A
    // pad whose only message is a release finds noteOnSeen at 0 and becomes toggled.
    if (status == kNoteOn && value > 0) {
      LAST_MIDI_KEY = number;
      LAST_MIDI_CHANNEL = channel;
      e.noteOnSeen = 1;
    } else if (e.noteOnSeen == 0) {
      // An off without a learned on: the button sends one message per press.
      LAST_MIDI_KEY = number;
      LAST_MIDI_CHANNEL = channel;
      e.toggled = 1;
    } else {
      e.noteOnSeen = 0;
      e.toggled = 0;
    }
    // The fields are set one by one, because assigning a whole entry would reset noteOnSeen
    // between the press and its release, and the release would then look like a button that sends
    // one message.
    e.action = action;
    e.deck = deck;
    focused->SetMIDIShortcut(channel, 1, number, e.toggled);
    learned = &e;
  }
  if (learned != nullptr) ClearOtherMidiEntries(action, deck, learned);
}

// An untoggled note passes on with its own status and value, so press and release arrive as two
// calls. A toggled note turns every message, whatever its status or value, into a full press with
// 127 followed by a release with 0.
void DispatchMidi(int status, int channel, int number, int value, int time) {
  if (status == kNoteOff || status == kNoteOn) {
    const TMidiActionEntry& e = MIDI_ACTION_KEY[number][channel];
    QZCustomControl* control = MappedControl(e);
    if (control == nullptr) return;
    if (!e.toggled) {
      EmulateMidi(control, status, time, channel, number, value, e.deck);
      return;
    }
    // The press may run anything (a dialog, a skin reload): find the control again.
    const int action = e.action;
    // Action and deck are copied before the press because e refers to the live table. If the press
    // changed that entry, the release would otherwise go to a different control.
    const int deck = e.deck;
    EmulateMidi(control, kNoteOn, time, channel, number, 127, deck);
    if ((control = GetActionControl(action, deck)) != nullptr) {
      EmulateMidi(control, kNoteOff, time, channel, number, 0, deck);
    }
  } else if (status == kControllerChange) {
    const TMidiActionEntry& e = MIDI_ACTION_CC[number][channel];
    if (QZCustomControl* control = MappedControl(e)) {
      EmulateMidi(control, status, time, channel, number, value, e.deck);
    }
  }
}

bool SearchFieldHasFocus() {
  QZCustomControl* field = QZBaseWindow::Controls[kActionSearchField];
  if (field == nullptr) return false;
  // The focus may sit on a window inside the search field, so the walk climbs through the parents
  // until it meets the field or runs out.
  for (wxWindow* w = wxWindow::FindFocus(); w != nullptr; w = w->GetParent()) {
    if (w == field) return true;
  }
  return false;
}

// The window a key was typed into: the one the toolkit gave it to. A key made up by the
// program itself names none.
wxWindow* KeyWindow(const wxKeyEvent& event) {
  return dynamic_cast<wxWindow*>(event.GetEventObject());
}

// A plug-in's editor takes its own keys. Every other window of the program that passes keys
// on (the main window, the video window, in full screen too) leaves them to the shortcuts; a
// modal dialog keeps them by disabling the main window.
bool TypedIntoAPluginEditor(const wxKeyEvent& event) {
  return CEffectEditorDialog::HoldsWindow(KeyWindow(event));
}

// Keys typed into a text entry are its text.
bool TypedIntoText(const wxKeyEvent& event) {
  // wxTextEntry is not a wxWindow but a second base of the text controls, so only a dynamic cast
  // can find it. A null window gives null here.
  return dynamic_cast<wxTextEntry*>(KeyWindow(event)) != nullptr || SearchFieldHasFocus();
}

// Frees the entry only if it still names this control, since the key may have passed to another
// one. The range check is needed because the code and modifiers come from the control's slot and
// not from a checked key event.
void ClearKbEntryIfMapsTo(int code, int modifiers, int action, int deck) {
  if (!IsKbCode(code) || !IsKbModifierSet(modifiers)) return;
  TKbActionEntry& e = KB_ACTION_KEY[code][modifiers];
  if (e.action == action && e.deck == deck) e = kClearedKbEntry;
}

// Codes below 30 are refused except 8, 13 and 27: 9 cannot be learned, 32 can. For modifiers, one
// of the two named keys or none is accepted, but not both together.
bool LearnableKey(int code) { return code >= 30 || code == 8 || code == 13 || code == 27; }
bool LearnableModifiers(int m) { return m == 0 || m == kQZModShift || m == kQZModCommand; }

void LearnKey(int code, int modifiers, wchar_t character) {
  int action = -1;
  int deck = -1;
  QZCustomControl::GetFocusedControlId(action, deck);
  if (action < 0) return;
  QZCustomControl* focused = GetActionControl(action, deck);
  if (focused == nullptr || focused->GetTotalShortcutsKB() < 1) return;
  TKbActionEntry& e = KB_ACTION_KEY[code][modifiers];
  // The key is taken from its former control before the checks below, so a combination that cannot
  // be learned loses its old mapping too. Every slot of that control holding the combination is
  // emptied, which keeps RunKey from finding it there.
  if (e.action >= 1) {
    if (QZCustomControl* previous = MappedControl(e)) {
      for (int slot = 0; slot < previous->GetTotalShortcutsKB(); ++slot) {
        int c, m;
        wchar_t ch;
        previous->GetKBShortcut(slot, c, m, ch);
        if (c == code && m == modifiers) previous->SetKBShortcut(slot, 0, 0, L' ');
      }
    }
    e = kClearedKbEntry;
  }
  if (!LearnableKey(code) || !LearnableModifiers(modifiers)) return;
  const int slots = focused->GetTotalShortcutsKB();
  // The index is shared by all controls, so it may exceed this one's slots: index 2 on a control
  // with two slots becomes 0. The check for at least one slot above also keeps this from dividing
  // by zero.
  const int slot = KB_CURRENT_INDEX % slots;
  int oldCode, oldModifiers;
  wchar_t oldCharacter;
  focused->GetKBShortcut(slot, oldCode, oldModifiers, oldCharacter);
  // The key being replaced in this slot is freed before the new entry is written. If the slot
  // still held this same combination, the opposite order would erase the new mapping.
  ClearKbEntryIfMapsTo(oldCode, oldModifiers, action, deck);
  e = {action, deck};
  focused->SetKBShortcut(slot, code, modifiers, character);
  // Successive keys fill the slots in turn. With three slots, the fourth key learned replaces the
  // first.
  KB_CURRENT_INDEX = (slot + 1) % slots;
}

// Runs the key's shortcut; false when the key is to be passed on.
bool RunKey(int code, int modifiers) {
  // The table only names the control; which of its slots to run is found by comparing each with
  // the key. If no slot agrees with the table, the key counts as unmapped.
  const TKbActionEntry& e = KB_ACTION_KEY[code][modifiers];
  QZCustomControl* control = MappedControl(e);
  if (control == nullptr) return false;
  for (int slot = 0; slot < control->GetTotalShortcutsKB(); ++slot) {
    int c, m;
    wchar_t ch;
    control->GetKBShortcut(slot, c, m, ch);
    if (c == code && m == modifiers) {
      control->RunKBShortcut(slot);
      return true;
    }
  }
  return false;
}

}  // namespace

QZCustomControl* GetActionControl(int action, int deck) {
  // Controls made at run time (the sampler panel's) carry their table index as action.
  if (action < 1 || !IsShortcutDeck(deck)) return nullptr;
  const int index = GetActionControlIndex(action, deck);
  // Null comes back both for an index past the table and for a place where no control exists at
  // present.
  return index < kQZMaxControls ? QZBaseWindow::Controls[index] : nullptr;
}

// Resets the tables and the learning state only. The shortcuts the controls hold themselves stay
// as they are, and the save functions write those, not the tables.
void ResetShortcutTables() {
  std::fill(&MIDI_ACTION_KEY[0][0], &MIDI_ACTION_KEY[0][0] + kMidiNumbers * kMidiChannels,
            TMidiActionEntry{0, 0, 0, 0});
  std::fill(&MIDI_ACTION_CC[0][0], &MIDI_ACTION_CC[0][0] + kMidiNumbers * kMidiChannels,
            TMidiActionEntry{0, 0, 0, 0});
  std::fill(&KB_ACTION_KEY[0][0], &KB_ACTION_KEY[0][0] + kKbCodes * kKbModifierSets,
            TKbActionEntry{0, 0});
  MIDI_LEARN_MODE = 0;
  LAST_MIDI_KEY = -1;
  LAST_MIDI_CHANNEL = -1;
  KB_CURRENT_INDEX = 0;
}

// Turning the mode on needs the main window; turning it off does not. Both set the focused id to
// -1, which LearnMidi and LearnKey reject. Turning it off also forgets the last note, so
// CheckIfNoteShouldBeInToggledMode has to run before that to have any effect.
void FLearnKeysMidi(int value, int, int) {
  if (value != 0) {
    if (MainWindow() == nullptr) return;
    FocusPlaylistView();
    QZCustomControl::SetFocusedControlId(-1, -1);
    ForEachControl([](QZCustomControl* c) { c->SetLearnMode(1); });
    MIDI_LEARN_MODE = 1;
    return;
  }
  ForEachControl([](QZCustomControl* c) { c->SetLearnMode(0); });
  FocusPlaylistView();
  QZCustomControl::SetFocusedControlId(-1, -1);
  MIDI_LEARN_MODE = 0;
  LAST_MIDI_KEY = -1;
  LAST_MIDI_CHANNEL = -1;
}

int GetLearningModeActivated() { return MIDI_LEARN_MODE; }

// Settles the last learned note once no release can be expected. If note 36 sent only a note-on,
// noteOnSeen is still 1 and the entry becomes toggled; if its release came, noteOnSeen is 0 and
// just the memory of the note is dropped. A last key of -1 means there is nothing to settle.
void CheckIfNoteShouldBeInToggledMode() {
  if (!IsMidiNumber(LAST_MIDI_KEY) || !IsMidiChannel(LAST_MIDI_CHANNEL)) return;
  TMidiActionEntry& e = MIDI_ACTION_KEY[LAST_MIDI_KEY][LAST_MIDI_CHANNEL];
  if (e.noteOnSeen) {
    // A note-on never followed by its note-off: each message of the pad is a press.
    e.noteOnSeen = 0;
    e.toggled = 1;
    // The control keeps the same state, so that the shortcut file stores it.
    if (QZCustomControl* control = MappedControl(e)) {
      int channel, isNote, number, toggled;
      control->GetMIDIShortcut(channel, isNote, number, toggled);
      // The control may have learned another message since, so its own shortcut is changed only
      // while it still holds this note.
      if (isNote && number == LAST_MIDI_KEY && channel == LAST_MIDI_CHANNEL) {
        control->SetMIDIShortcut(channel, isNote, number, 1);
      }
    }
  }
  LAST_MIDI_KEY = -1;
  LAST_MIDI_CHANNEL = -1;
}

void GUISynched_MIDICallback(void*, int status, int channel, int number, int value, int time) {
  if (MainWindow() == nullptr) return;
  // Bytes a device made up never index the tables; a message without its value is no
  // shortcut either.
  if (!IsMidiNumber(number) || !IsMidiChannel(channel) || value < 0) return;
  // While learning, a message is never dispatched as well, so assigning a pad does not set off its
  // action.
  if (MIDI_LEARN_MODE) {
    LearnMidi(status, channel, number, value);
    return;
  }
  DispatchMidi(status, channel, number, value, time);
}

void KBCallback(int kind, wxKeyEvent& event) {
  QZMainWindow* main = MainWindow();
  // Kinds 1 and 2 are key down and key up; shortcuts run on the character event alone. The key
  // down must be skipped, because wxWidgets produces no character event for a key down that a
  // handler has consumed.
  if (main == nullptr || !main->IsEnabled() || kind == 1 || kind == 2) {
    event.Skip();
    return;
  }
  // Focus in a text entry does not hold keys back while learning, but a plug-in's editor keeps its
  // keys in either mode.
  if (TypedIntoAPluginEditor(event) || (!MIDI_LEARN_MODE && TypedIntoText(event))) {
    event.Skip();
    return;
  }
  int code = 0;
  int modifiers = 0;
  wchar_t character = L' ';
  QZCustomControl::DecodeKeyEvent(event, code, modifiers, 1, character);
  // LearnKey and RunKey index the table without a check of their own, so they rely on this one.
  if (!IsKbCode(code) || !IsKbModifierSet(modifiers)) return;
  if (MIDI_LEARN_MODE) {
    LearnKey(code, modifiers, character);
    return;
  }
  if (!RunKey(code, modifiers)) event.Skip();
}

namespace {

constexpr int kKeyCharacter = 0;
constexpr int kKeyDown = 1;
constexpr int kKeyUp = 2;

void OnApplicationKeyDown(wxKeyEvent& event) { KBCallback(kKeyDown, event); }
void OnApplicationKeyUp(wxKeyEvent& event) { KBCallback(kKeyUp, event); }
void OnApplicationChar(wxKeyEvent& event) { KBCallback(kKeyCharacter, event); }

// The application object the handlers are bound to; null while none is.
wxAppConsole* keysBoundTo = nullptr;

}  // namespace

void BindApplicationKeys() {
  // Calling this again for the same application does nothing, so no handler is bound twice and no
  // key runs its shortcut twice.
  if (wxTheApp == nullptr || keysBoundTo == wxTheApp) return;
  UnbindApplicationKeys();
  wxTheApp->Bind(wxEVT_KEY_DOWN, &OnApplicationKeyDown);
  wxTheApp->Bind(wxEVT_KEY_UP, &OnApplicationKeyUp);
  wxTheApp->Bind(wxEVT_CHAR, &OnApplicationChar);
  keysBoundTo = wxTheApp;
}

void UnbindApplicationKeys() {
  // When the application object has changed or is gone, the old pointer is forgotten without being
  // used, since it may no longer point to a living object.
  if (keysBoundTo == nullptr || keysBoundTo != wxTheApp) {
    keysBoundTo = nullptr;
    return;
  }
  keysBoundTo->Unbind(wxEVT_KEY_DOWN, &OnApplicationKeyDown);
  keysBoundTo->Unbind(wxEVT_KEY_UP, &OnApplicationKeyUp);
  keysBoundTo->Unbind(wxEVT_CHAR, &OnApplicationChar);
  keysBoundTo = nullptr;
}

// ---- Shortcut files -------------------------------------------------------------------------

namespace {

constexpr const char* kShortcutsRoot = "settings";

// The two shortcut files (main thread).
QZStore keyboardShortcutsFile;
QZStore midiShortcutsFile;

// The controls the files hold, in file order: actions 1 to 372, a global action's control,
// a deck action's controls of deck 0 and deck 1.
template <typename F>
void ForEachShortcutControl(F f) {
  for (int action = 1; action < QZ_ACTION_LAST; ++action) {
    if (GetActionGlobal(action)) {
      if (QZCustomControl* c = GetActionControl(action, -1)) f(action, -1, c);
      continue;
    }
    for (int deck = 0; deck <= 1; ++deck) {
      if (QZCustomControl* c = GetActionControl(action, deck)) f(action, deck, c);
    }
  }
}

// A global action, deck -1, gets no deck attribute. The slot count is written for information: the
// loaders below go by the child elements instead.
void WriteElementStart(std::ostream& out, const char* element, int action, int deck,
                       int slots) {
  out << "<" << element << " action=\"" << GetActionName(action) << "\"";
  if (deck >= 0) out << " deck=\"" << deck << "\"";
  out << " keys=\"" << slots << "\">\n";
}

// Returns 1 when the store reports a successful save, and 0 for that failing or for a null or
// empty path. The body writes only the elements inside the root.
template <typename Body>
int WriteShortcutFile(QZStore& store, const char* path, Body body) {
  if (path == nullptr || *path == 0) return 0;
  store.OpenForSave(path);
  return store.Save([&body](std::ostream& out) {
    out << "<" << kShortcutsRoot << " version=\"101\">\n";
    body(out);
    out << "</" << kShortcutsRoot << ">\n";
  }) ? 1 : 0;
}

// libxml2 also keeps the line breaks and tabs between elements as text nodes, so the type is
// tested before the name.
bool IsElement(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Parses the file; for each element named `element`, calls f(node, action, deck, control).
template <typename F>
int ReadShortcutFile(QZStore& store, const char* path, const char* element, F f) {
  // Returns 0 if the file cannot be opened or its document is refused, and in the second case the
  // store is told it is damaged. A bad element does not fail the load; it is skipped or left to f.
  // The control handed to f may be null.
  if (path == nullptr || !store.Open(path)) return 0;
  xmlDoc* doc = nullptr;
  xmlNode* child = nullptr;
  if (!openXMLFile(path, kShortcutsRoot, &doc, &child, 1)) {
    store.MarkDamaged();
    return 0;
  }
  store.MarkRead();
  for (; child != nullptr; child = child->next) {
    if (!IsElement(child, element)) continue;
    const int deck = decodeIntNode(child, "deck", nullptr);
    // Only the decks a shortcut can name; any other number skips the element.
    if (!IsShortcutDeck(deck)) continue;
    xmlChar* name = decodeStrNode1(child, "action");
    const int action = GetActionIndex(reinterpret_cast<const char*>(name));
    if (name != nullptr) xmlFree(name);
    f(child, action, deck, GetActionControl(action, deck));
  }
  closeXMLFile(doc);
  return 1;
}

}  // namespace

// Writes what the controls hold. Empty slots are written too, because FLoadShortcuts_KB numbers
// the slots by their position. The character is stored as a number, so the letter a becomes 97.
int FSaveShortcuts_KB(const char* path) {
  return WriteShortcutFile(keyboardShortcutsFile, path, [](std::ostream& out) {
    ForEachShortcutControl([&](int action, int deck, QZCustomControl* c) {
      const int slots = c->GetTotalShortcutsKB();
      // This return leaves out one control without slots; the walk goes on with the next.
      if (slots <= 0) return;
      WriteElementStart(out, "shortcut_kb", action, deck, slots);
      for (int slot = 0; slot < slots; ++slot) {
        int code, modifiers;
        wchar_t character;
        c->GetKBShortcut(slot, code, modifiers, character);
        out << "\t<key code=\"" << code << "\" shift=\"" << modifiers << "\" ch=\""
            << static_cast<long>(character) << "\" />\n";
      }
      out << "</shortcut_kb>\n";
    });
  });
}

// Writes one message per control, whatever its slot count. The toggled state comes from the
// control, which is why learning has to keep it equal to the table's.
int FSaveShortcuts_MIDI(const char* path) {
  return WriteShortcutFile(midiShortcutsFile, path, [](std::ostream& out) {
    ForEachShortcutControl([&](int action, int deck, QZCustomControl* c) {
      const int slots = c->GetTotalShortcutsMIDI();
      if (slots <= 0) return;
      WriteElementStart(out, "shortcut_midi", action, deck, slots);
      int channel, isNote, number, toggled;
      c->GetMIDIShortcut(channel, isNote, number, toggled);
      out << "\t<midi channel=\"" << channel << "\" iskey=\"" << isNote << "\" keyorcc=\""
          << number << "\" togglemode=\"" << toggled << "\" />\n";
      out << "</shortcut_midi>\n";
    });
  });
}

// Adds to the table without clearing it, so earlier entries stay unless the file names the same
// key. If two elements name one key, the later one owns the table entry.
int FLoadShortcuts_KB(const char* path) {
  return ReadShortcutFile(keyboardShortcutsFile, path, "shortcut_kb",
                          [](xmlNode* element, int action, int deck, QZCustomControl* control) {
    int slot = 0;
    for (xmlNode* key = element->children; key != nullptr; key = key->next) {
      if (!IsElement(key, "key")) continue;
      const int code = decodeIntNode(key, "code", nullptr);
      const int shift = decodeIntNode(key, "shift", nullptr);
      const int ch = decodeIntNode(key, "ch", nullptr);
      // The slot is counted before the range check, so a bad element still uses up its place: if
      // the second of three is out of range, the third still lands in slot 2.
      const int n = slot++;
      if (!IsKbCode(code) || !IsKbModifierSet(shift)) continue;
      if (control != nullptr) control->SetKBShortcut(n, code, shift, static_cast<wchar_t>(ch));
      // An empty slot (code 0) names no key.
      if (code > 0 && action >= 1) KB_ACTION_KEY[code][shift] = {action, deck};
    }
  });
}

int FLoadShortcuts_MIDI(const char* path) {
  return ReadShortcutFile(midiShortcutsFile, path, "shortcut_midi",
                          [](xmlNode* element, int action, int deck, QZCustomControl* control) {
    for (xmlNode* m = element->children; m != nullptr; m = m->next) {
      if (!IsElement(m, "midi")) continue;
      const int channel = decodeIntNode(m, "channel", nullptr);
      const int isNote = decodeIntNode(m, "iskey", nullptr);
      const int number = decodeIntNode(m, "keyorcc", nullptr);
      int toggled = decodeIntNode(m, "togglemode", nullptr);
      // Unlike a key, a MIDI message is entered only if its control exists now. The range check
      // also drops the -1 of an emptied shortcut.
      if (control == nullptr || !IsMidiNumber(number) || !IsMidiChannel(channel)) continue;
      toggled = toggled > 0 ? 1 : 0;
      control->SetMIDIShortcut(channel, isNote != 0 ? 1 : 0, number, toggled);
      auto& table = isNote != 0 ? MIDI_ACTION_KEY : MIDI_ACTION_CC;
      // With iskey 1, keyorcc 36, channel 0 and togglemode 1, this fills MIDI_ACTION_KEY[36][0] as
      // toggled. The last field starts at 0 because no note-on is pending.
      table[number][channel] = {action, deck, toggled, 0};
    }
  });
}
