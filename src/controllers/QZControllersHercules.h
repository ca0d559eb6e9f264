#pragma once
// The built-in drivers of the Hercules controllers: DJ Console Mk2 and DJ Control MP3 (one
// driver, also for the Mk1), DJ Console RMX (also for the Steel) and DJ Control MP3 e2.
// Their messages press the deck and mixer buttons, move the sliders, jog the decks, load
// tracks and move the list cursors; their lights follow the system's state.
//
// Threads: main thread only (the queue drain, the handlers and the display tick call in);
// every light message pauses the main thread for 1 ms.

constexpr int kHerculesLeds = 1100;

// The last state sent per logical light and deck; -1 not yet sent.
extern int Hercules_led_states[kHerculesLeds][2];
// The Mk-series effect-button mode of decks A and B (0 loops, 1 cue points, 2 effects).
extern int currentFxModeA;
extern int currentFxModeB;
// 0 list mode, 1 browser mode.
extern int currentBrowseMode;
extern int currentlyStickPressed;
extern int HerculesHeadphonesState_DeckA;
extern int HerculesHeadphonesState_DeckB;
extern int HerculesHeadphonesState_Split;
extern int HerculesHeadphonesState_Mix;

// Logical lights: 0 key lock, 1 headphone cue, 4 cue point set, 5-7 effect-button mode,
// 8 play, 9-11 equaliser kills low, mid, high.
void Hercules_SetLedOnOff(int led, int deck, int on);
void Hercules_SetLedOnOff_MP3_e2(int led, int deck, int on);
// Lights 0..8 of both decks, each sent again.
void Hercules_SetAllLeds(int on);
// Both switch every light off; the start also begins the modes and button states afresh
// and returns 1.
int InitHerculesController(void* context, int, int, int);
void DeinitHerculesController();

void GUISynched_MIDICallbackHercules_MK1_MK2_MP3(void* controller, int status, int channel,
                                                 int number, int value, int time);
void GUISynched_MIDICallbackHercules_RMX_Steel(void* controller, int status, int channel,
                                               int number, int value, int time);
void GUISynched_MIDICallbackHercules_MP3_E2(void* controller, int status, int channel, int number,
                                            int value, int time);

// The maker's library calls of the original platform; nothing to do here.
void initializeHerculesSDKLibrary();
void uninitializeHerculesSDKLibrary();
void HerculesControllerTick();
void Hercules_TuneScratchButton(int value, int deck);
void Hercules_PitchButton(int value, int deck);
void SetControllerSongInfo(int deck, const char* title, const char* artist, int tempo,
                           int lengthSeconds, int positionSeconds, int flags);
void SetControllerScreenMode(int deck, int mode);
