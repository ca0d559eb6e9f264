#pragma once
// The built-in driver of the Behringer BCD2000 and BCD3000: their controller changes and
// notes press the deck and mixer buttons, move the sliders and jog the decks; every other
// message goes to the learned shortcut map. Its lights are controller changes of 64 or 0.
//
// Threads: main thread only; the light test at start pauses it for about 280 ms.
#include <cstdint>

constexpr int kBehringerLeds = 26;

// 1 once a BCD2000 or BCD3000 was found.
extern int isBehringerControllerConnected;
// The last state sent per light number (after the BCD3000 renumbering); 0 at start.
extern int BehringerBCD2000_led_states[kBehringerLeds];

// 1 when a Behringer deck is connected (after the light test), else 0.
int initBehringerControllers();
void deinitBehringerControllers();
// Light numbers used: 17, 9 play; 18, 10 cue point set; 24-22 and 16-14 equaliser kills;
// 1, 2 audio inputs; 7 on air; 8 talk-over; 21, 13, 20, 12, 19, 11, 25 further states.
void BehringerBCD2000_SetLedOnOff(uint8_t led, int on);
// The light of a deck's (0, 1) headphone cue button: controller 2 for deck A, 1 for deck B
// on both models.
void BehringerBCD2000_SetHeadphoneCueLight(int deck, int on);
// Asks the deck to report its knobs and faders.
void BehringerBCD2000_RequestKnobsAndFaders();
// Routes the deck's analog input A to the microphone (1) or away from it (0).
void BehringerBCD2000_SetAnalogAToMicrophone(int on);

void GUISynched_MIDICallbackBehringer(void* controller, int status, int channel, int number,
                                      int value, int time);
