/*
 * Empty definitions that give callers of the three hooks something to link against.
 */
#include "common/QZScreenSaver.h"

void screenSaverInit() {}

void screenSaverDeinit() {}

void screenSaverHeartBeat() {}
