// The parts of the interface that start-up and shut-down call: the browser's lists and the
// main playlist, the sampler strips, the video mixing window with its in-skin preview, and
// the skin's templates for the effect panels and the sampler strips.
// Main thread only, like start-up and shut-down themselves.
#include "app/StartupParts.h"

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "gui/CEffectParamsGui.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZVideoPreviewFrame.h"
#include "gui/QZVideoSourceRenderer.h"
#include "dsp/QZSoundCore.h"

int cfg_enable_video_opengl = 1;
int cfg_enable_video_hq_mode = 1;
QZVideoPreviewFrame* videoGLFrame = nullptr;

namespace {

// The strips' page of the main page group and their place on it.
constexpr int kSamplerPage = 5;
constexpr int kSamplerX = 10;
constexpr int kSamplerY = 10;
constexpr int kSamplerWidth = 100;
constexpr int kSamplerHeight = 200;

CQZPlaylist* MainPlaylist() {
  return dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
}

CQZBrowser* Browser() {
  return dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
}

}  // namespace

// ---- Library ---------------------------------------------------------------------------------

void LoadBrowserLists(const wxString& dataFolder) {
  if (CQZBrowser* browser = Browser()) {
    browser->LoadAllLists(dataFolder);
    browser->keepHistory = getIntPreference("RememberHistory", 0);
  }
  // The view shows the cursor its list kept.
  if (CQZPlaylist* view = MainPlaylist()) {
    CQZAbstractList* list = view->GetCurrentList();
    view->SetMainCursor(list ? list->GetMainCursor() : -1);
    view->SetOnFilesDropCallback(FMainWindowDropFiles);
    view->SetFocus();
  }
}

void SaveBrowserLists(const wxString& dataFolder) {
  if (CQZBrowser* browser = Browser()) browser->SaveAllLists(dataFolder);
}

void StopMainListSearch(bool displayThere) {
  CQZPlaylist* view = MainPlaylist();
  CQZAbstractList* list = view ? view->GetCurrentList() : nullptr;
  if (!list || !list->IsSearching()) return;
  if (displayThere) {
    FSearchStop(0, 0, -1);
  } else {
    // The list takes its songs back; its view and the search field are windows.
    list->EndSearching();
  }
}

bool MainListIsEmpty() {
  CQZPlaylist* view = MainPlaylist();
  CQZAbstractList* list = view ? view->GetCurrentList() : nullptr;
  return !list || list->GetCount() == 0;
}

int MainListFontAdjust() {
  CQZPlaylist* view = MainPlaylist();
  return view ? view->fontAdjust : 0;
}

// ---- Sampler strips --------------------------------------------------------------------------

void CreateSamplerPanels(wxWindow* page) {
  if (!page) return;
  for (int slot = 0; slot < kSamplerSlots && slot < CSamplerGui::kMaxStrips; ++slot) {
    new CSamplerGui(page, kSamplerX, kSamplerY, kSamplerWidth, kSamplerHeight, -1);
  }
}

void DeleteSamplerPanels() {
  for (CSamplerGui*& strip : CSamplerGui::Samplers) {
    delete strip;
    strip = nullptr;
  }
}

// ---- Video -----------------------------------------------------------------------------------

namespace {

// The preview takes the place the skin gave it, on the main window unless the skin put it on
// a page; it is shown when the skin placed it and video mixing is on. The buttons that offer
// video lie under it: they show exactly when it does not. The skin was loaded before the
// window existed, and before the stored video setting was read, so both are settled here.
void PlaceVideoPreview() {
  wxWindow* parent = previewVideoParentWindow ? previewVideoParentWindow : MainFrame;
  const int shown = videoPreviewScreenShow && cfg_enable_video_mixing_window ? 1 : 0;
  SetVideoPreviewControl(shown, videoPreviewScreenX, videoPreviewScreenY, videoPreviewScreenW,
                         videoPreviewScreenH, parent);
  ShowVideoPreviewControl(shown);
}

}  // namespace

void CreateVideoWindow() {
  videoGLFrame = QZVideoPreviewFrame::Create(MainFrame, cfg_enable_video_opengl,
                                             cfg_enable_video_hq_mode);
  if (videoGLFrame && !cfg_enable_video_mixing_window) videoGLFrame->Hide();
  PlaceVideoPreview();
  setVideoEffect(0, 0, 0);
  setVideoEffect(1, 0, 0);
  setVideoTransition(0);
}

void MakeTheVideoWindowAgainIfItWent() {
  if (!videoGLFrame || !videoGLFrame->DestroyedFromOutside()) return;
  videoGLFrame = QZVideoPreviewFrame::MakeAgain(videoGLFrame);
  // The preview control came new with it.
  PlaceVideoPreview();
}

bool VideoWindowGeometry(int& x, int& y, int& width, int& height, int& fullScreen) {
  if (!videoGLFrame) return false;
  GetVideoWindowPos(x, y, width, height, fullScreen);
  return true;
}

bool VideoWindowPlaceIsTheDjs() {
  return videoGLFrame && (videoWindowPlaceWasStored() || videoGLFrame->HasPlaceGivenByDj());
}

// The window's renderers read the decks: a forced close releases them at once, before
// shut-down frees the decks; the frame itself goes with the toolkit's next idle time.
void CloseVideoWindow() {
  QZVideoPreviewFrame* frame = videoGLFrame;
  videoGLFrame = nullptr;
  if (!frame) return;
  frame->Hide();
  frame->Close(true);
}

// ---- Skin templates --------------------------------------------------------------------------

// The skin's templates shape the effect panels and the sampler strips alike.
void ApplySkinTemplate(int kind, CQZParameterList* params) {
  switch (kind) {
    case 0:
      EffectSetTemplateButton(params);
      CSamplerGui::SetTemplateButton(params);
      break;
    case 1:
      EffectSetTemplateSlider(params);
      CSamplerGui::SetTemplateSlider(params);
      break;
    case 2:
      EffectSetTemplateTextArea(params);
      CSamplerGui::SetTemplateTextArea(params);
      break;
    default:
      break;
  }
}
