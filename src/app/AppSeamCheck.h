// Start-up proves that every seam a lower layer calls through was filled by the application:
// in the test build a start with an empty entry stops at once, naming it, instead of running
// with a part that silently does nothing. Main thread, once, after the seams are installed.
#pragma once

// The name of the first empty seam entry; null when every one is filled.
const char* FirstEmptyAppSeam();
// In the test build: aborts naming the first empty seam entry. Otherwise does nothing.
void CheckAppSeamsFilled();
