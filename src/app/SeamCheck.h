#pragma once
// The start-up proof that the application filled every seam through which a lower layer
// reaches it. Each seam registers one function in SeamCheck.cpp that names its first
// empty entry (or answers null); the test build runs the check as the program starts and
// stops there, naming the entry, so a seam left empty cannot pass unnoticed.
//
// Threads: main thread, during start-up.

namespace kova::app {

// "Seam.entry" of the first empty entry of the registered seams, null when all are filled.
const char* FirstEmptySeamEntry();
// Aborts the process, naming the first empty entry, when there is one.
void CheckSeamsFilled();
// Whether this build runs the check at start-up (the test build).
constexpr bool kSeamCheckAtStartup =
#if defined(KOVA_RT_CHECK) && KOVA_RT_CHECK
    true;
#else
    false;
#endif

#if defined(KOVA_RT_CHECK) && KOVA_RT_CHECK
// Test build only: a change the next start makes to the application's own wiring, after
// filling the seams and before checking them, so a test can show the check on a whole start.
// Each change runs at one start only.
void AmendWiringOfNextStart(void (*amend)());
// Start-up: runs the changes given since the last start, then forgets them.
void RunWiringAmendments();
#endif

}  // namespace kova::app
