#include "common/QZActions.h"

#include <cstring>

#include "common/QZCommonUtils.h"

// The tables are generated from one description by tools/extract_action_tables.py, so their
// rows stay in step with each other; edit the description and run the tool rather than
// editing the .inc files.

const TQZActionInfo CQZGETACTIONS[QZ_TOTAL_ACTIONS] = {
#include "common/QZActionTable.inc"
};

const char* const CACTIONTYPES_TAGNAMES[QZ_TOTAL_ACTION_TYPE_TAGS + 1] = {
#include "common/QZActionTypeTagTable.inc"
};

const char* const CTXTIDS_REALNAMES[QZ_TOTAL_TEXT_IDS + 1] = {
#include "common/QZTextIdTable.inc"
};

const char* const CQZGETWINDOWS[QZ_TOTAL_WINDOW_NAMES] = {
#include "common/QZWindowTable.inc"
};

const TQZLegacyActionName CQZLEGACYACTIONNAMES[QZ_TOTAL_LEGACY_ACTION_NAMES] = {
#include "common/QZLegacyActionTable.inc"
};

namespace {

// Rows outside the table read as action_none instead of reading past the table's end.
const TQZActionInfo& ActionRow(int action) {
  if (action < 0 || action >= QZ_TOTAL_ACTIONS) return CQZGETACTIONS[QZ_ACTION_NONE];
  return CQZGETACTIONS[action];
}

// First index below count whose name equals name byte for byte, or -1.
int FindName(const char* const* names, int count, const char* name) {
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(names[i], name) == 0) return i;
  }
  return -1;
}

}  // namespace

int GetActionIndex(const char* name) {
  if (name == nullptr) return QZ_ACTION_NONE;
  for (int i = 0; i < QZ_TOTAL_ACTIONS; ++i) {
    if (std::strcmp(CQZGETACTIONS[i].name, name) == 0) return i;
  }
  return QZ_ACTION_NONE;
}

const char* GetActionName(int action) {
  return ActionRow(action).name;
}
int GetActionType(int action) {
  return ActionRow(action).type;
}
int GetActionSubType(int action) {
  return ActionRow(action).subtype;
}
int GetActionGlobal(int action) {
  return ActionRow(action).global;
}

int GetActionTypeTagIndex(const char* tag) {
  if (tag == nullptr) return QZ_TAG_NONE;
  int index = FindName(CACTIONTYPES_TAGNAMES, QZ_TOTAL_ACTION_TYPE_TAGS, tag);
  return index < 0 ? QZ_TAG_NONE : index;
}

int GetTextIndex(const char* name) {
  if (name == nullptr) return -1;
  return FindName(CTXTIDS_REALNAMES, QZ_TOTAL_TEXT_IDS, name);
}

int GetWindowIndex(const char* name) {
  if (name == nullptr) return 0;
  return FindName(CQZGETWINDOWS, QZ_TOTAL_WINDOW_NAMES, name);
}

void GetTranslatedActionName(const char* source, char* destination, size_t destinationSize,
                             int& deck) {
  deck = -1;
  if (destination == nullptr || destinationSize == 0) return;
  if (source == nullptr) {
    destination[0] = '\0';
    return;
  }
  // Look the source up before anything is written: destination may be the source itself.
  const TQZLegacyActionName* legacy = nullptr;
  for (const TQZLegacyActionName& entry : CQZLEGACYACTIONNAMES) {
    if (std::strcmp(entry.legacyName, source) == 0) {
      legacy = &entry;
      break;
    }
  }
  if (legacy != nullptr) {
    CopyUtf8Bounded(destination, destinationSize, legacy->currentName);
    deck = legacy->deck;
  } else if (destination != source) {
    CopyUtf8Bounded(destination, destinationSize, source);
  } else if (strnlen(destination, destinationSize) == destinationSize) {
    // In place, and longer than the caller says its buffer is: cut it as a copy would be cut
    // (stepping back over the continuation bytes of a character that would be split).
    size_t keep = destinationSize - 1;
    for (int steps = 0; steps < 4 && keep > 0; ++steps) {
      if ((static_cast<unsigned char>(destination[keep]) & 0xC0) != 0x80) break;
      --keep;
    }
    if ((static_cast<unsigned char>(destination[keep]) & 0xC0) == 0x80) keep = destinationSize - 1;
    destination[keep] = '\0';
  }
}
