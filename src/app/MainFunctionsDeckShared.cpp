// Deck state that several groups of handlers share: the slow pitch return (pitch handlers,
// loading, bends, the display tick), the functions of the Hercules effect buttons (effect
// handlers, loop buttons) and the auto-mix crossfade flag (auto-mix, loading). Main thread.
#include "app/MainFunctions.h"

int slow_reset_pitch[2] = {0, 0};
int FDeck_ZaravuzezFX_Id[2][4] = {};
int automix_is_mixing = 0;
