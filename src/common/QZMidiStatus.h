#ifndef QZ_COMMON_QZMIDISTATUS_H
#define QZ_COMMON_QZMIDISTATUS_H

// The MIDI channel-voice statuses (channel bits clear) that controllers send, and that the
// skin's controls and the built-in drivers read.
constexpr int kMidiNoteOff = 0x80;
constexpr int kMidiNoteOn = 0x90;
constexpr int kMidiControllerChange = 0xB0;
constexpr int kMidiPitchBend = 0xE0;

#endif  // QZ_COMMON_QZMIDISTATUS_H
