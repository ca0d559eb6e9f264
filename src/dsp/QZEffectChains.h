// Effect-chain files of the mixer channels and the main thread's idle pass over every
// hosted effect. The file functions are members of CQZMixerChannel
// (SaveEffectsAndParameters, LoadEffectsAndParameters, EffectsGuiIdleCall), and so are the
// waiting entries' own steps: loading once their plug-in is back (LoadEffectsThatWait) and
// the DJ's removal in the rack (RemoveWaitingEntry).
//
// Threads: main thread only. A chain is walked with the list's unlocked cursor, which
// belongs to the main thread (it makes every change to the chain), so writing a file
// never holds the lock the audio thread takes.
#pragma once

#include <wx/string.h>

#include <vector>

// One effect element of a chain file as read: what adds it to a chain with its values, at
// start or once its plug-in is back.
struct TChainEffect {
  struct Param {
    int id;
    bool hasVal;
    int val;  // 0..1000 when hasVal
    bool hasExact;
    float exact;  // the plug-in's own value when hasExact
  };
  int type = 0;
  int componentId = -1;
  int enabled = 0;
  int editorVisible = 0;
  int x = 0;
  int y = 0;
  float drywet = 1.0f;
  wxString name;
  wxString filename;
  std::vector<Param> params;
};

// Walks every mixer channel and runs its hosted effects' idle work.
void MixerEffectsGuiIdleCall();

// A plug-in scan took the plug-ins at files (those it listed now and those listed before):
// every channel's waiting entries that wait for one of them load in their places. The number
// that loaded.
int MixerLoadEffectsThatWait(const std::vector<wxString>& files);
