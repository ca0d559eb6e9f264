// The plug-in menu's scan entry. Main thread only.
#pragma once

// After the crash warning, starts the scan of the VST 2 plug-ins of the folders Linux hosts
// search and returns: the probes run on a worker while a progress window beside the main
// window shows how far they are and can cancel them. When they are done the ones the host
// takes join the list and "fx_scanned.xml", the plug-in menu is rebuilt and the user is told
// how many were found. While a scan runs, the entry brings its window forward instead.
void ScanForPlugins();

// Ends a running scan at once, its probe killed, with nothing listed: the main window closes.
void CancelPluginScan();

// The running scan's progress window; null when no scan runs, or while another program's
// destroy of its window is not made good by choosing the scan again (tests press its button).
class wxDialog;
wxDialog* PluginScanWindow();
