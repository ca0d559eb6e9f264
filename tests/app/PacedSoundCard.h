#pragma once
// PacedSoundCard lives with the other waits now; this name stays for the tests that still
// include it.
#include "fixtures/Waits.h"
