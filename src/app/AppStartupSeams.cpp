/*
 * Keeps one table for the whole program; a reset overwrites it in place, so references handed out
 * stay valid.
 */
#include "app/AppStartupSeams.h"

namespace kova::app {

namespace {
StartupSeams theSeams;
}

StartupSeams& GetStartupSeams() { return theSeams; }

void ResetStartupSeams() { theSeams = StartupSeams(); }

}  // namespace kova::app
