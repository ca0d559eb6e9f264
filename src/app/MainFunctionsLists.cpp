// The list actions behind the list buttons, the search field and the preview button, and
// the analysis entries of the playlist view's menu. Main thread only: every handler runs
// from a control callback, a menu or the display tick.
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>

#include <vector>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/QZPreviewPlayer.h"
#include "gui/QZAnalysisQueue.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZEditText.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZiTunes.h"
#include "platform/UiHooks.h"

// Carries out the list commands on whichever list the main playlist view shows: loading, saving,
// adding, clearing, searching, previewing, filtering and queueing for analysis. Controls are
// looked up by action number at each call, and the lookups give null when the window or the
// control is missing. The search state belongs to the list, and FSearchStop is the usual way out
// of it, since it also resets the field. The preview button follows PreviewPlayer.
// InstallListActions must run before analysis results can reach the lists.
wxString thePlaylistsDir;

namespace {

constexpr int kActionPreviewButton = 24;
constexpr int kActionFilterAudio = 44;
constexpr int kActionPreviewSlider = 196;
constexpr int kActionSearchField = 367;
// The value with which the add dialog's import button asks for appending.
constexpr int kAppendValue = 100;
// The context menu's pre-listen entry passes this tag.
constexpr int kPrelistenMenuTag = 10;

constexpr int kModCommand = 16;
constexpr int kKeyTab = 9;
constexpr int kKeyEscape = 27;
constexpr int kKeyUp = 315;
constexpr int kKeyDown = 317;
constexpr int kKeyPageUp = 366;
constexpr int kKeyPageDown = 367;

wxString Text(const char* id) { return GetTextByName(id); }

QZMainWindow* MainWindow() {
  return GetAppServices().getApplicationMainWindow();
}

// Controls is read only while the main window exists. Otherwise the result is null, and since
// dynamic_cast passes null through, the typed helpers below need no test of their own.
QZCustomControl* GlobalControl(int action) {
  return MainWindow() ? QZBaseWindow::Controls[action] : nullptr;
}

CQZPlaylist* MainView() {
  return dynamic_cast<CQZPlaylist*>(GlobalControl(kQZControlPlaylist));
}

// Asked for anew at each call, because the view's current list can change between two commands.
CQZAbstractList* MainList() {
  CQZPlaylist* view = MainView();
  return view ? view->GetCurrentList() : nullptr;
}

CQZButton* Button(int action) { return dynamic_cast<CQZButton*>(GlobalControl(action)); }

CQZEditText* SearchField() {
  return dynamic_cast<CQZEditText*>(GlobalControl(kActionSearchField));
}

void RedrawView(CQZPlaylist* view) {
  view->UpdateCanvas();
  view->Refresh(false);
}

// Tests first, because FSearchStop resets the field and moves the focus even when no search is
// running.
void EndSearchIfRunning() {
  CQZAbstractList* list = MainList();
  if (list && list->IsSearching()) FSearchStop(-1, -1, -1);
}

// The 0 keeps the button's handlers from running, so changing the light does not start or stop the
// preview again.
void SetPreviewButton(int lit) {
  if (CQZButton* button = Button(kActionPreviewButton)) button->SetSwitched(lit, 0);
}

// The button follows the player; the slider spans the file in hundreds of frames.
void ShowPreviewStarted() {
  // Read back from the player, so a file that did not start playing leaves the button dark.
  SetPreviewButton(PreviewPlayer->GetPlaying() ? 1 : 0);
  if (auto* slider = dynamic_cast<CQZSlider*>(GlobalControl(kActionPreviewSlider))) {
    // The integer division drops the remainder: a length of 1,000,050 frames gives a maximum of
    // 10,000.
    slider->SetMax(PreviewPlayer->GetLength() / 100);
    slider->SetPos(0, 0);
  }
}

void ClosePreview() {
  PreviewPlayer->Close();
  SetPreviewButton(0);
}

// Accepts null, so callers can pass the result of a line lookup straight in.
void QueueLinePath(const TQZListElement* line) {
  if (line) FAnalyzeSongQueuePath(line->columns[kColumnFileName]);
}

// wxPostEvent queues a copy, so the caller's event may be gone by the time the application handles
// it.
void PostToApplication(wxKeyEvent& event) {
  if (wxTheApp) wxPostEvent(wxTheApp, event);
}

void ApplyAnalysisResult(TAnalysisResult& result) {
  // Without a browser there are no lists to update, and the result is dropped.
  if (!browserInstance) return;
  browserInstance->UpdateAllLists(result.name, result.path, result.bpm, result.duration,
                                  result.played, result.key);
}

}  // namespace

// ---- Lists ----------------------------------------------------------------------------------

void FLoadList(int value, int, int) {
  CQZPlaylist* view = MainView();
  if (!view) return;
  // Done before the chooser opens, so the search is over even if the user then cancels.
  EndSearchIfRunning();
  std::vector<wxString> paths;
  if (!kova::platform::GetUiHooks().ChooseFiles(
          MainWindow(), Text("txt_load_list_title"), thePlaylistsDir,
          "List (*.twl, *.m3u)|*.twl;*.m3u", wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR,
          LanguageButtonLabels(), paths) ||
      paths.empty()) {
    return;
  }
  // kAppendValue passes 0, which keeps the songs already in the list; any other value passes 1.
  if (!view->LoadListContents(paths.front(), value == kAppendValue ? 0 : 1)) {
    showMessageDialog(Text("txt_file_not_loaded") + " - " + paths.front(), "");
    return;
  }
  // A playlist written elsewhere may name files this computer does not have.
  CQZAbstractList* list = view->GetCurrentList();
  // Read after the load, because the count belongs to the file just read.
  const int skipped = list ? list->GetSkippedPlaylistLines() : 0;
  if (skipped > 0) {
    showMessageDialog(SubstituteLanguageValue(Text("txt_m3u_lines_skipped"), skipped), "");
  }
}

void FSaveList(int, int, int) {
  CQZPlaylist* view = MainView();
  CQZAbstractList* list = MainList();
  if (!view || !list) return;
  // While a search runs the user has to confirm first; a refusal ends the save before a file is
  // chosen.
  if (list->IsSearching() &&
      !showConfirmationDialog(Text("txt_confirm_save_searching"), Text("txt_confirm_save"))) {
    return;
  }
  std::vector<wxString> paths;
  if (!kova::platform::GetUiHooks().ChooseFiles(
          MainWindow(), Text("txt_saveas_list_title"), thePlaylistsDir, "List (*.twl)|*.twl",
          wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, LanguageButtonLabels(), paths) ||
      paths.empty()) {
    return;
  }
  wxString path = paths.front();
  // Case is ignored: "Mix.TWL" stays as typed, while "mix" becomes "mix.twl".
  if (!path.Lower().Contains(".twl")) path += ".twl";
  // The chooser asked about replacing only the name it returned. If the user typed "mix", an
  // existing "mix.twl" was not asked about, so the final name needs its own question.
  if (!MayReplaceFileBesideTheChoice(paths.front(), path, "txt_replace_list",
                                     Text("txt_saveas_list_title"))) {
    return;
  }
  auto* browser = dynamic_cast<CQZBrowser*>(GlobalControl(kQZControlBrowser));
  // A list whose file the close has not written yet holds its name all the same: saving there
  // would give that list these songs in place of its own, which no chooser asked about.
  if (browser && !wxFileExists(path) && browser->OtherListOfFile(theAppDataDir, path, list) &&
      !AskBeforeReplacingFile(path, "txt_replace_list", Text("txt_saveas_list_title"))) {
    return;
  }
  if (!view->SaveListContents(path)) {
    showMessageDialog(Text("txt_cant_save_database") + " - " + path, "");
    return;
  }
  // Reached only after a successful write, so a failed save does not tie the list to a file that
  // was not written.
  if (browser) browser->TakeFileTheDjSaved(theAppDataDir, path, list);
}

void FNewList(int, int, int) {
  if (auto* browser = dynamic_cast<CQZBrowser*>(GlobalControl(kQZControlBrowser))) {
    browser->AddList(wxString(), nullptr);
  }
}

void FDeleteList(int, int, int) {
  if (auto* browser = dynamic_cast<CQZBrowser*>(GlobalControl(kQZControlBrowser))) {
    browser->DeleteCurrentSelectedList();
  }
}

void FSelectPlaylistTab(int, int, int) {}

// ---- Adding ---------------------------------------------------------------------------------

void FAddFiles(int, int, int) {
  CQZPlaylist* view = MainView();
  if (!view) return;
  const wxString wildcard =
      Text("txt_all_supported_files") +
      "|*.mp3;*.wav;*.wma;*.ogg;*.m4a;*.mp4;*.aif;*.aiff;*.flac;*.cda;*.mpg;*.mpe;*.m4v;*.avi;"
      "*.asf;*.wmv;*.m2v;*.mkv;*.flv;*.mpeg;*.zip;*.aac|MPEG Layer 3 (*.mp3)|*.mp3";
  std::vector<wxString> paths;
  if (!kova::platform::GetUiHooks().ChooseFiles(
          MainWindow(), Text("txt_addfile_title"), wxString(), wildcard,
          wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR, LanguageButtonLabels(),
          paths)) {
    return;
  }
  for (const wxString& path : paths) view->AddFile(path, 1);
}

void FAddDir(int, int, int) {
  CQZPlaylist* view = MainView();
  if (!view) return;
  wxString folder;
  if (!kova::platform::GetUiHooks().ChooseFolder(MainWindow(), Text("txt_addfolder_title"),
                                                 wxString(), LanguageButtonLabels(), folder)) {
    return;
  }
  view->AddDir(folder, 1, 1);
}

// ---- Lines ----------------------------------------------------------------------------------

void FClearList(int value, int, int) {
  auto* view = dynamic_cast<CQZPlaylist*>(
      GlobalControl(value == kSecondViewTag ? kQZControlSecondList : kQZControlPlaylist));
  CQZAbstractList* list = view ? view->GetCurrentList() : nullptr;
  // An empty list returns before the question, as there is nothing to confirm.
  if (!list || list->GetCount() < 1) return;
  const wxString question = list->IsSearching() ? Text("txt_confirm_clear_list_searching")
                                                : Text("txt_confirm_clear_list");
  if (!showConfirmationDialog(question, Text("txt_confirm_clear"))) return;
  // Comes after the question, so a refusal leaves the search running.
  if (list->IsSearching()) FSearchStop(-1, -1, -1);
  view->Clear();
}

void FRemoveLine(int, int, int) {
  CQZPlaylist* view = MainView();
  if (!view) return;
  // The question is asked only when GetTotalInserted is above 0; otherwise Remove runs at once.
  if (view->GetTotalInserted() > 0 &&
      !showConfirmationDialog(Text("txt_confirm_remove_items"), Text("txt_confirm_remove"))) {
    return;
  }
  view->Remove(-1);
}

void FDragLineUp(int, int, int) {
  if (CQZPlaylist* view = MainView()) view->DragUp();
}

void FDragLineDown(int, int, int) {
  if (CQZPlaylist* view = MainView()) view->DragDown();
}

void FSetHighlightColor(int, int tag, int) {
  if (CQZPlaylist* view = MainView()) view->SetHighlight(tag, -1);
}

// ---- Search ---------------------------------------------------------------------------------

void FSearchCaptionChange(const wxString& text, void*, int) {
  // Runs at each change of the text, so the result follows the typing.
  if (CQZPlaylist* view = MainView()) view->Search(text);
}

void FSearchFocusChange(int focused, int, int) {
  CQZEditText* field = SearchField();
  if (!field) return;
  if (focused) {
    CQZAbstractList* list = MainList();
    // While a search runs its text is kept, so the user can go on editing it. Otherwise the field
    // is emptied, so the prompt does not become part of the typed text.
    if (!(list && list->IsSearching())) field->SetCaption(wxString());
  } else if (field->GetCaption().empty()) {
    // A field left empty gets its prompt back, and the list is shown in full again.
    FSearchStop(-1, -1, -1);
  }
}

void FSearchCharCallback(wxKeyEvent& event) {
  if (!MainWindow()) return;
  if (GetLearningModeActivated()) {
    // In learning mode the key is meant for the application. The field goes back to its prompt,
    // and as the event is not skipped, the character is not typed into it.
    if (CQZEditText* field = SearchField()) field->SetCaption(Text("txt_search_song_msg"));
    if (CQZPlaylist* view = MainView()) view->EndSearching();
    PostToApplication(event);
    return;
  }
  switch (event.GetKeyCode()) {
    case kKeyEscape:
      FSearchStop(-1, -1, -1);
      return;
    case kKeyTab:
    case kKeyUp:
    case kKeyDown:
    case kKeyPageUp:
    case kKeyPageDown:
      // The focus moves before the key is posted, so the list already has it when the application
      // handles the key. Without Skip the field does not act on the key itself.
      if (CQZPlaylist* view = MainView()) view->SetFocus();
      PostToApplication(event);
      return;
    default:
      PostToApplication(event);
      // Hands the key on to the field's own handling; without it no character could be typed.
      event.Skip();
      return;
  }
}

void FSearchStop(int, int, int) {
  CQZPlaylist* view = MainView();
  if (!view) return;
  if (CQZEditText* field = SearchField()) field->SetCaption(Text("txt_search_song_msg"));
  // Comes after the caption is set, so a search set off by that change of text is ended too.
  view->EndSearching();
  view->SetFocus();
}

void FPlaylist_CharCallback(int keyCode, int modifiers, int) {
  // Codes 6 and 32 count by themselves, 70 and 102 only with the kModCommand bit: 102 with
  // modifiers 17 passes, 102 with modifiers 1 does not.
  const bool findKey = keyCode == 6 || keyCode == 32 ||
                       ((keyCode == 70 || keyCode == 102) && (modifiers & kModCommand));
  if (!findKey) return;
  if (CQZEditText* field = SearchField()) field->SetFocus();
}

// ---- Pre-listening --------------------------------------------------------------------------

void FPreview(int, int tag, int) {
  if (!PreviewPlayer || !MainWindow()) return;
  CQZAbstractList* list = MainList();
  const int cursor = list ? list->GetMainCursor() : -1;
  const TQZListElement* line = list ? list->GetLineStrings(cursor) : nullptr;
  // With no line at the cursor the command still stops a preview that is open.
  if (!line) {
    ClosePreview();
    return;
  }
  const wxString path = line->columns[kColumnFileName];
  if (tag == kPrelistenMenuTag) {
    // The menu entry toggles by file: the same path, compared without regard to case, closes the
    // preview, while another path closes the old file and goes on to open the new one.
    if (PreviewPlayer->fileName.IsSameAs(path, false)) {
      ClosePreview();
      return;
    }
    PreviewPlayer->Close();
  }
  // The button toggles by state: while something plays, a press stops it whichever line the cursor
  // is on.
  if (PreviewPlayer->GetPlaying()) {
    ClosePreview();
    return;
  }
  PreviewPlayer->OpenFileName(path);
  ShowPreviewStarted();
}

void FPlaylist_DClick(int row, int, int) {
  CQZPlaylist* view = MainView();
  if (!PreviewPlayer || !view) return;
  wxString path;
  view->GetLineColumnString(row, kColumnFileName, path);
  // Unlike FPreview this does not toggle: a double-click opens the row's file even while another
  // one plays.
  PreviewPlayer->OpenFileName(path);
  ShowPreviewStarted();
}

void FPreviewEnded(int, int, int) {
  if (!PreviewPlayer) return;
  PreviewPlayer->Close();
  // Asks the player after the close instead of assuming that it is silent.
  SetPreviewButton(PreviewPlayer->GetPlaying() ? 1 : 0);
}

// ---- Filter by media type -------------------------------------------------------------------

void FSetFiltering(int, int tag, int) {
  if (!MainWindow()) return;
  // The media type to filter by, or -1 for no filter. Tags 0 to 2 come from the three buttons,
  // whose light has already changed by now: tag 1 with its button lit gives 1, with it dark gives
  // -1.
  int w = tag;
  if (tag >= 0 && tag <= 2) {
    CQZButton* button = Button(kActionFilterAudio + tag);
    if (!button || !button->GetSwitched()) w = -1;
  }
  if (w < -1 || w > 2) return;
  if (w == -1) {
    EndFilteringForAllLists();
  } else {
    SetFilteringForAllLists(nullptr, w, -1, -1, -1, -1, wxString(), wxString());
  }
  for (int i = 0; i < 3; ++i) {
    // Makes the three buttons exclusive: for type 1 only the middle one is lit, for -1 none. The
    // handlers do not run, so this does not come back here.
    if (CQZButton* button = Button(kActionFilterAudio + i)) button->SetSwitched(i == w ? 1 : 0, 0);
  }
}

void SetFilteringForAllLists(int* genres, int mediaType, int, int, int, int, wxString, wxString) {
  CQZPlaylist* view = MainView();
  if (!view || !browserInstance) return;
  for (TBrowserList& slot : browserInstance->lists) {
    // Slots of the browser may be without a list, hence the test.
    if (slot.list) slot.list->Filter(genres, mediaType, -1, -1, -1, -1, wxString(), wxString());
  }
  // One redraw after the loop is enough, because only the current list is on screen.
  RedrawView(view);
}

void EndFilteringForAllLists() {
  CQZPlaylist* view = MainView();
  if (!view || !browserInstance) return;
  for (TBrowserList& slot : browserInstance->lists) {
    if (slot.list) slot.list->EndFiltering();
  }
  // The view still shows the filtered lines until it is drawn again.
  RedrawView(view);
}

// ---- Analysis entries -----------------------------------------------------------------------

void FAnalyzeSongFromCursor(int, int, int) {
  CQZAbstractList* list = MainList();
  if (!list || !analyzeFifoListNext) return;
  // Without a selection the line at the cursor is taken; with one, only the selected lines are
  // queued and the cursor does not matter.
  if (list->GetSelectedCount() == 0) {
    QueueLinePath(list->GetLineStrings(list->GetMainCursor()));
    return;
  }
  // Sets the enumeration to its start, so it must come before the first GetNextEnumerationElement.
  list->StartEnumeration(1);
  TQZListElement* line = nullptr;
  while (list->GetNextEnumerationElement(&line)) QueueLinePath(line);
}

void FAnalyzeAllSongsFromList(int, int, int) {
  CQZAbstractList* list = MainList();
  if (!list || !analyzeFifoListNext) return;
  // Asked before anything is queued, so a refusal leaves the queue as it was.
  if (!showConfirmationDialog(Text("txt_confirm_analyze_all"), "")) return;
  for (int i = 0; i < list->GetCount(); ++i) QueueLinePath(list->GetLineStrings(i));
}

// ---- Wiring ---------------------------------------------------------------------------------

void InstallListActions() {
  // Hands functions of the application layer to the chooser and the analysis queue through
  // pointers, so those parts need not know this one.
  iTunesChooserLayout = LanguageDialogFunc;
  theAnalysisResultApplier = ApplyAnalysisResult;
}
