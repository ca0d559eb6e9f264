#ifndef QZ_OPENGL_DIRECTX_QZTEXTURE_H
#define QZ_OPENGL_DIRECTX_QZTEXTURE_H

// A picture held by the graphics system for the video mixing window: the base that
// names the operations a texture offers, whatever graphics interface draws it.
//
// Threads: a texture belongs to the thread whose drawing context is current, the main
// thread in this system.

#include <cstdint>

// Pixel layouts of uploaded pictures.
enum QZPixelFormat : int32_t {
  kQZPixelFormatNone = 0,
  // Four bytes a pixel in the order B, G, R, A.
  kQZPixelFormatBGRA = 1,
};

class QZTexture {
 public:
  explicit QZTexture(int kind) : kind_(kind) {}
  virtual ~QZTexture() = default;

  QZTexture(const QZTexture&) = delete;
  QZTexture& operator=(const QZTexture&) = delete;

  // A texture that is drawn into (render target) of width x height.
  virtual int initDrawToTexture(int width, int height, int format) = 0;
  // Creates the texture for pictures of width x height (again only when the size or
  // format changes) and uploads pixels (null: none). 1 on success.
  virtual int initWithOrRefreshData(const void* pixels, int width, int height, int format,
                                    int unused) = 0;
  virtual int draw(int mode, int index, float alpha, int flip) = 0;
  virtual int draw(float x, float y, float w, float h, float z, float alpha, int flip) = 0;
  virtual int drawToTexture(int begin) = 0;
  virtual int applyPixelShader(const char* fragmentSource, const char* vertexSource) = 0;
  virtual void setPixelFloatConstant_Mix(float mix) = 0;
  virtual void setPixelFloatConstant_Time(float delta, float total) = 0;

  int GetKind() const { return kind_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetTextureWidth() const { return textureWidth_; }
  int GetTextureHeight() const { return textureHeight_; }
  int GetPixelFormat() const { return pixelFormat_; }

  // The smallest power of two not below n (1 for n below 2).
  static int nextPow2(int n);

 protected:
  int kind_;
  int width_ = -1;
  int height_ = -1;
  int textureWidth_ = -1;
  int textureHeight_ = -1;
  int pixelFormat_ = kQZPixelFormatBGRA;
};

#endif  // QZ_OPENGL_DIRECTX_QZTEXTURE_H
