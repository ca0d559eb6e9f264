/*
 * Sets up a real video window whose painting the test controls, and reads back what was drawn.
 * Setup switches off the decoding thread and the window's repaint thread, so pictures change only
 * when a test paints. A test installs renderers, paints once, then reads pixels from the back
 * buffer. Teardown destroys the video window before the main frame and turns the global switches
 * on again for later tests.
 */
#include "gui/VideoTestUtil.h"

#include <GL/glx.h>

#include "fixtures/WxToolkit.h"
#include "opengl_directx/QZTextureOpenGL.h"

namespace videotest {

void VideoWindowTest::SetUp() {
  KOVA_REQUIRE_DISPLAY();
  // The tests draw with Mesa's software rasteriser through the virtual display's GLX.
  Display* display = XOpenDisplay(nullptr);
  int errorBase = 0, eventBase = 0;
  const bool glx = display && glXQueryExtension(display, &errorBase, &eventBase);
  if (display) XCloseDisplay(display);
  if (!glx) KOVA_DISPLAY_UNUSABLE("the display has no GLX");
  CVideoSourceRenderer::SetDecodingThreadEnabled(0);
  alpha_video_crossfader = 0.5;
  cfg_video_screen_set.store(-1);
  main_ = std::make_unique<kova::test::ShownSkinnedFrame>();
  video_ = QZVideoPreviewFrame::Create(main_->window(), 1, 1);
  video_->StopRepaintThread();
  video_->Move(3000, 2000);
  ASSERT_TRUE(kova::test::PumpUntil([this] { return video_->IsShownOnScreen(); }));
}

void VideoWindowTest::CloseVideoWindow() {
  // The comparison keeps a window that is no longer the current one from being destroyed through a
  // stale pointer.
  if (video_ && MainFrame1 == video_) kova::test::DestroyAndWait(video_);
  video_ = nullptr;
}

void VideoWindowTest::TearDown() {
  CloseVideoWindow();
  main_.reset();
  EXPECT_EQ(VideoSourceRenderer[0], nullptr);
  CVideoSourceRenderer::SetDecodingThreadEnabled(1);
  QZTextureOpenGL::SetPixelBuffersAllowed(1);
}

bool VideoWindowTest::PaintOutput() {
  return video_->GetOutputCanvas()->RenderScene(1.0 / 60.0);
}

wxColour VideoWindowTest::OutputPixel(int x, int y) {
  const wxSize size = video_->GetOutputCanvas()->GetClientSize();
  uint8_t rgba[4] = {};
  glReadBuffer(GL_BACK);
  // OpenGL counts rows from the bottom, so y = 0 in a view 300 high reads row 299.
  glReadPixels(x, size.y - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return wxColour(rgba[0], rgba[1], rgba[2]);
}

std::vector<uint8_t> VideoWindowTest::OutputPixels(int& width, int& height) {
  const wxSize size = video_->GetOutputCanvas()->GetClientSize();
  width = size.x;
  height = size.y;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  glReadBuffer(GL_BACK);
  // By default rows are padded to four bytes: a width of 401 needs 1203 bytes but would take 1204
  // and overrun rgb.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

void VideoWindowTest::UseRenderers(QZVideoFrameSource* a, CAudioSignalSource* positionA,
                                   QZVideoFrameSource* b, CAudioSignalSource* positionB) {
  for (CVideoSourceRenderer*& r : VideoSourceRenderer) {
    delete r;
    r = nullptr;
  }
  VideoSourceRenderer[0] = new CVideoSourceRenderer(0, a, positionA);
  VideoSourceRenderer[1] = new CVideoSourceRenderer(1, b, positionB);
}

}  // namespace videotest
