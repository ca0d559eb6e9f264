#ifndef QZ_SOUNDIO_QZAUDIOMIDIUTILS_H
#define QZ_SOUNDIO_QZAUDIOMIDIUTILS_H
// The choice of MIDI inputs for scripted controllers, over the input table of QZMidi.
// Main thread.

int getMidiDeviceInputTotal();
// Index of the first input named exactly name (case-sensitive), -1 when none.
int getMidiDeviceIndexFromInputName(const char* name);
// Copies the name (buffer of bufferSize bytes, cut at a UTF-8 boundary) and returns 1;
// outside the table an empty text and 0.
int getMidiDeviceInputNameFromIndex(int index, char* buffer, int bufferSize);
int getMidiDeviceInputSelected(int index);
void setMidiDeviceInputSelected(int index, int selected);

#endif  // QZ_SOUNDIO_QZAUDIOMIDIUTILS_H
