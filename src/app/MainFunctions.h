// Services of the application core that the lower layers call. Start-up fills
// the folder strings once, before anything reads them.
#pragma once

#include <wx/string.h>

// The Stripes folder of the data folder (the waveform stripe cache, and where
// karaoke archives are unpacked), ending with the path separator; empty until
// start-up has set up the data folders.
extern wxString theStripesDir;

// A copy of theStripesDir.
wxString GetStripesDir();
