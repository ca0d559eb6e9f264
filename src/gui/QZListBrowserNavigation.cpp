/*
 * Finds the playlist and browser views afresh in the window's control table at each call and
 * passes cursor moves, expansion and borders on to them. No view pointer is kept between calls.
 */
#include "gui/QZListBrowserNavigation.h"

#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"

CQZPlaylist* MainPlaylistView() {
  // The cast gives null both for an empty entry and for a control of another class.
  return dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
}

CQZBrowser* MainBrowserView() {
  return dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
}

void SetListBrowserBorders(int browserMode) {
  if (CQZBrowser* browser = MainBrowserView()) browser->SetActiveBorder(browserMode ? 1 : 0);
  if (CQZPlaylist* playlist = MainPlaylistView()) playlist->SetActiveBorder(browserMode ? 0 : 1);
}

void MoveBrowserCursor(int down) {
  CQZBrowser* browser = MainBrowserView();
  if (browser == nullptr) return;
  if (down) {
    browser->MoveCursorDown();
  } else {
    browser->MoveCursorUp();
  }
}

void MovePlaylistCursor(int step) {
  CQZPlaylist* playlist = MainPlaylistView();
  if (playlist == nullptr) return;
  CQZAbstractList* list = playlist->GetCurrentList();
  const int current = list != nullptr ? list->GetMainCursor() : -1;
  const int line = current + step;
  playlist->SetMainCursor(line > 0 ? line : 0);
}

void ExpandBrowserNodeAtCursor() {
  if (CQZBrowser* browser = MainBrowserView()) browser->ExpandAtCursor();
}
