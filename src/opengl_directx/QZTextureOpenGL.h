#ifndef QZ_OPENGL_DIRECTX_QZTEXTUREOPENGL_H
#define QZ_OPENGL_DIRECTX_QZTEXTUREOPENGL_H

// An OpenGL texture of the video mixing window: pictures are uploaded through one
// reusable pixel-unpack buffer when the driver has pixel buffer objects and textures of
// any size, else straight into a power-of-two texture. It can also serve as a render
// target with a shader program (the video effects, switched off in this system).
//
// Threads: main thread, with the window's drawing context current; the extension loader
// must have started before the first texture is made.

#include <cstdint>

#include "opengl_directx/QZTexture.h"

class QZTextureOpenGL : public QZTexture {
 public:
  // Kinds of texture.
  enum { kKindPicture = 0, kKindRenderTarget = 1 };
  // Room for a shader program's source.
  enum { kShaderSourceSize = 1024 };

  explicit QZTextureOpenGL(int kind = kKindPicture);
  ~QZTextureOpenGL() override;

  int initDrawToTexture(int width, int height, int format) override;
  int initWithOrRefreshData(const void* pixels, int width, int height, int format,
                            int unused) override;
  int draw(int mode, int index, float alpha, int flip) override;
  int draw(float x, float y, float w, float h, float z, float alpha, int flip) override;
  int drawToTexture(int begin) override;
  int applyPixelShader(const char* fragmentSource, const char* vertexSource) override;
  void setPixelFloatConstant_Mix(float mix) override;
  void setPixelFloatConstant_Time(float delta, float total) override;

  int UsesPixelBuffer() const { return usesPixelBuffer_; }
  uint32_t GetTextureId() const { return textureId_; }
  // Tests force the path without pixel buffers: with 0, textures made from then on
  // upload straight into power-of-two textures.
  static void SetPixelBuffersAllowed(int allowed);

 private:
  void DeleteTexture();
  void DeleteRenderTarget();
  void DeleteProgram();
  // Corner coordinates of the picture inside the texture.
  float RightEdge() const;
  float BottomEdge() const;
  void DrawQuad(float left, float top, float right, float bottom, float z, float alpha,
                int flip);

  int usesPixelBuffer_ = 0;
  uint32_t pixelBufferId_ = 0;
  uint32_t textureId_ = 0;
  int savedFramebuffer_ = 0;
  uint32_t framebufferId_ = 0;
  uint32_t renderbufferId_ = 0;
  float mix_ = 0.0f;
  float deltaTime_ = 0.0f;
  float totalTime_ = 0.0f;
  int shaderPending_ = 0;
  char shaderSource_[kShaderSourceSize] = {};
  uint32_t programId_ = 0;
  int mixLocation_ = -1;
  int deltaTimeLocation_ = -1;
  int totalTimeLocation_ = -1;
  int textureLocation_ = -1;
};

#endif  // QZ_OPENGL_DIRECTX_QZTEXTUREOPENGL_H
