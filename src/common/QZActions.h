#ifndef QZ_APP_QZACTIONS_H
#define QZ_APP_QZACTIONS_H

// The fixed vocabulary through which skins, the language file, the shortcut files and the
// controllers name what a user can operate: the action table, the control-type tags, the
// text-id names, the skinned window names and the legacy action names of old skins. All of it
// is constant data; every lookup is a pure function.

#include <cstddef>
#include <cstdint>

// Rows of the action table: 0 is action_none, 1 to 372 the actions, 373 action_lastaction.
constexpr int QZ_TOTAL_ACTIONS = 374;
constexpr int QZ_ACTION_NONE = 0;
constexpr int QZ_ACTION_LAST = 373;
// Control-type tags searched by GetActionTypeTagIndex (the table holds one closing entry more).
constexpr int QZ_TOTAL_ACTION_TYPE_TAGS = 20;
// Text ids searched by GetTextIndex (the table holds one closing entry more).
constexpr int QZ_TOTAL_TEXT_IDS = 287;
// Window names including the closing entry "_window_MAX", all of them searched.
constexpr int QZ_TOTAL_WINDOW_NAMES = 4;
// Deck-A plus deck-B legacy names of old skins.
constexpr int QZ_TOTAL_LEGACY_ACTION_NAMES = 292;

// Index of the type tag in CACTIONTYPES_TAGNAMES, the type field of an action row.
enum QZActionTypeTag : int32_t {
  QZ_TAG_NONE = 0,
  QZ_TAG_BUTTON = 1,
  QZ_TAG_SLIDER = 2,
  QZ_TAG_TEXTAREA = 3,
  QZ_TAG_IMAGE = 4,
  QZ_TAG_DROPZONE = 5,
  QZ_TAG_DROPDOWNLIST = 6,
  QZ_TAG_BROWSER = 7,
  QZ_TAG_LIST = 8,
  QZ_TAG_EDITAREA = 9,
  QZ_TAG_VUMETER = 10,
  QZ_TAG_SOUNDDISPLAY = 11,
  QZ_TAG_SG_PLAYLIVE = 12,
  QZ_TAG_SG_WHEEL = 13,
  QZ_TAG_SG_BEATPOS = 14,
  QZ_TAG_SG_VIDEO = 15,
  QZ_TAG_SG_FLOW = 16,
  QZ_TAG_SG_BROWSER = 17,
  QZ_TAG_GROUP = 18,
  QZ_TAG_UNKNOWN = 19,
};

struct TQZActionInfo {
  const char* name;  // used by skins ("action"), the language file and the shortcut files
  int32_t type;      // control-type tag, index into CACTIONTYPES_TAGNAMES
  int32_t subtype;   // 1: a fixed caption showing the action's label text; else 0
  int32_t global;    // 1: one control for the application; 0: one control per deck
};

struct TQZLegacyActionName {
  const char* legacyName;   // as written by skins older than version 2
  const char* currentName;  // the action it stands for
  int32_t deck;             // 0 deck A, 1 deck B
};

extern const TQZActionInfo CQZGETACTIONS[QZ_TOTAL_ACTIONS];
// The 20 tags followed by the closing entry "action_none".
extern const char* const CACTIONTYPES_TAGNAMES[QZ_TOTAL_ACTION_TYPE_TAGS + 1];
// The 272 text-id names followed by the closing entry "_txt_MAX".
extern const char* const CTXTIDS_REALNAMES[QZ_TOTAL_TEXT_IDS + 1];
// "main", "confirm_dialog", "message_dialog" and the closing entry "_window_MAX".
extern const char* const CQZGETWINDOWS[QZ_TOTAL_WINDOW_NAMES];
extern const TQZLegacyActionName CQZLEGACYACTIONNAMES[QZ_TOTAL_LEGACY_ACTION_NAMES];

// Row 0..373 of the first row named name; 0 (action_none) for null or an unknown name.
int GetActionIndex(const char* name);

// Field accessors of a row. Callers pass rows they obtained from the table; a row outside
// 0..373 reads as row 0 rather than outside the table.
const char* GetActionName(int action);
int GetActionType(int action);
int GetActionSubType(int action);
int GetActionGlobal(int action);

// Tag 0..19 of the tag named tag; 0 for null or an unknown tag (the closing entry included).
int GetActionTypeTagIndex(const char* tag);

// Text id 0..271 of the text-id name; -1 for an unknown name (the closing "_txt_MAX" included)
// and for null.
int GetTextIndex(const char* name);

// Window 0..3 of the window name ("_window_MAX" is 3); -1 for an unknown name; 0 for null.
int GetWindowIndex(const char* name);

// Translates an element name of a skin older than version 2. destination (destinationSize
// bytes, may be the source itself) receives the current action name and deck 0 or 1 for one
// of the legacy names; any other name is copied unchanged with deck -1. A copy that does not
// fit is cut at a UTF-8 character boundary.
void GetTranslatedActionName(const char* source, char* destination, size_t destinationSize,
                             int& deck);

// Index in the control table of the control of an action: a global action a (deck -1) sits at
// a, a per-deck action a of deck d (0 deck A, 1 deck B) at (d + 1) x 373 + a.
inline int GetActionControlIndex(int action, int deck) {
  return (deck + 1) * QZ_ACTION_LAST + action;
}

#endif  // QZ_APP_QZACTIONS_H
