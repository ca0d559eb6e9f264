// The parts of the interface that start-up, shut-down and skin loading call: the browser's
// lists and the main playlist, the sampler strips, the video mixing window with its in-skin
// preview, and the skin's templates for the effect panels and the sampler strips.
// Main thread only, like start-up and shut-down themselves.
#pragma once

#include <wx/string.h>

class CQZParameterList;
class wxWindow;

// The browser's lists read from and written to the data folder; the main list's own state.
void LoadBrowserLists(const wxString& dataFolder);
void SaveBrowserLists(const wxString& dataFolder);
// A search of the main list ends, so its list is saved whole; without the display only the list
// takes its songs back, nothing of the view changes.
void StopMainListSearch(bool displayThere);
bool MainListIsEmpty();
int MainListFontAdjust();

// The sampler strips on the sampler page (null: none are made).
void CreateSamplerPanels(wxWindow* page);
void DeleteSamplerPanels();

// The video mixing window: made hidden unless video mixing is on, its place read back
// (false without a window), closed before the decks go.
void CreateVideoWindow();
// A video window whose window on the screen another program destroyed is made again, hidden,
// as it was; a window that is there stays.
void MakeTheVideoWindowAgainIfItWent();
bool VideoWindowGeometry(int& x, int& y, int& width, int& height, int& fullScreen);
// Whether the video window's place is the DJ's: restored from a place stored earlier, or
// given since by moving the window or putting it in full screen. The program's own first
// place is not: it is chosen again at every start, for the screen of that start.
bool VideoWindowPlaceIsTheDjs();
void CloseVideoWindow();

// A template of the skin for the effect panels and the sampler strips: kind 0 button,
// 1 slider, 2 textarea (another kind changes nothing).
void ApplySkinTemplate(int kind, CQZParameterList* params);
