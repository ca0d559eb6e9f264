// The plug-in menu's scan entry. Main thread only.
#pragma once

// After the crash warning, probes the VST 2 plug-ins of the folders Linux hosts search, lists
// the ones the host takes in "fx_scanned.xml", rebuilds the plug-in menu and tells how many
// were found.
void ScanForPlugins();
