// The steps of start-up and shut-down that call parts of the application built elsewhere:
// the browser lists, the sampler banks and panels, the video window, the plug-in menu
// and the controller drivers' lights. Each entry starts empty and does nothing (answering 0,
// null or false) until the part that provides it fills it; start-up and shut-down call only
// through here, so they run whole before every part exists.
// Main thread only: filled while the program starts, read by start-up and shut-down.
#pragma once

#include <wx/string.h>

#include "gui/QZGuiCore.h"  // QZControlCallback

class wxWindow;

namespace kova::app {

struct StartupSeams {
  // Controller drivers' lights at the end of start-up.
  void (*controllerLights)() = nullptr;

  // The library: the browser's lists read and written with the data folder; the main
  // playlist's state that start-up and shut-down consult.
  void (*browserLoadAllLists)(const wxString& dataFolder) = nullptr;
  void (*browserSaveAllLists)(const wxString& dataFolder) = nullptr;
  void (*stopMainListSearch)() = nullptr;
  bool (*mainListIsEmpty)() = nullptr;
  int (*mainListFontAdjust)() = nullptr;

  // The plug-in menu after the plug-in list is read.
  void (*updatePluginsListMenu)() = nullptr;

  // Sampler panels and banks.
  void (*createSamplerPanels)(wxWindow* panel) = nullptr;
  void (*deleteSamplerPanels)() = nullptr;
  int (*loadSamplerBanks)(const wxString& path) = nullptr;
  int (*saveSamplerBanks)(const wxString& path) = nullptr;

  // The video window and the skin's video preview.
  void (*createVideoWindow)(wxWindow* mainWindow) = nullptr;
  // The skin's video preview shown or hidden.
  void (*showVideoPreview)(int shown) = nullptr;
  // Reads the video window's position, size and full-screen flag; false without a window.
  bool (*videoWindowGeometry)(int& x, int& y, int& width, int& height, int& fullScreen) = nullptr;
  void (*closeVideoWindow)() = nullptr;
};

StartupSeams& GetStartupSeams();
// Every entry back to empty (tests).
void ResetStartupSeams();

// Calls seam with the arguments when it is filled; otherwise answers fallback.
template <typename R, typename... P, typename... A>
R CallSeam(R (*seam)(P...), R fallback, A&&... args) {
  return seam ? seam(static_cast<A&&>(args)...) : fallback;
}
template <typename... P, typename... A>
void CallSeam(void (*seam)(P...), A&&... args) {
  if (seam) seam(static_cast<A&&>(args)...);
}

}  // namespace kova::app
