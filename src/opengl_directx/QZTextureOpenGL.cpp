/*
 * Uploads pictures into an OpenGL texture and draws them as blended quads, optionally through a
 * shader program or into the texture itself. The constructor picks one of two upload paths, and
 * that choice decides the texture's size, which in turn decides the texture coordinates used for
 * drawing. Both draw calls need a successful initWithOrRefreshData first, and both end in
 * DrawQuad. Shader values set between draws are only stored, and reach the program at the next
 * positioned draw. The object owns its GL names, so its calls, destruction included, need the
 * context current.
 */
#include "opengl_directx/QZTextureOpenGL.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/QZCommonUtils.h"

namespace {

std::atomic<int> pixelBuffersAllowed{1};

// The full-view quad: at the scene's depth of 2 with a 45-degree field of view and a 4:3
// view, these corners reach just past the view's edges.
constexpr float kQuadHalfWidth = 1.11f;
// At depth 2 the visible half-height is 2 * tan(22.5 degrees), about 0.828, and the half-width is
// 4/3 of that, about 1.105. Changing the camera or the view's shape means changing both constants.
constexpr float kQuadHalfHeight = 0.8325f;

// Returns 0 on failure with the shader object already deleted, so a caller releases only the
// nonzero names it received.
GLuint CompileShader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  if (!shader) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[512] = "";
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    printdebugstring("error: shader does not compile: %s", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

void QZTextureOpenGL::SetPixelBuffersAllowed(int allowed) {
  pixelBuffersAllowed.store(allowed ? 1 : 0);
}

QZTextureOpenGL::QZTextureOpenGL(int kind) : QZTexture(kind) {
  // Decided once for the object's life: allocation, upload and texture coordinates must all follow
  // the same path.
  usesPixelBuffer_ = (pixelBuffersAllowed.load() && GLEW_ARB_pixel_buffer_object &&
                      GLEW_ARB_texture_non_power_of_two)
                         ? 1
                         : 0;
}

// The framebuffer goes before the texture attached to it.
QZTextureOpenGL::~QZTextureOpenGL() {
  DeleteProgram();
  DeleteRenderTarget();
  DeleteTexture();
}

void QZTextureOpenGL::DeleteTexture() {
  if (textureId_) glDeleteTextures(1, &textureId_);
  textureId_ = 0;
  // Entry points beyond OpenGL 1.1 are loaded at run time and may be null, hence the check here
  // but not for glDeleteTextures. Zeroing the names makes a repeated call harmless.
  if (pixelBufferId_ && glDeleteBuffers) glDeleteBuffers(1, &pixelBufferId_);
  pixelBufferId_ = 0;
}

void QZTextureOpenGL::DeleteRenderTarget() {
  if (framebufferId_ && glDeleteFramebuffers) glDeleteFramebuffers(1, &framebufferId_);
  if (renderbufferId_ && glDeleteRenderbuffers) glDeleteRenderbuffers(1, &renderbufferId_);
  framebufferId_ = 0;
  renderbufferId_ = 0;
}

void QZTextureOpenGL::DeleteProgram() {
  if (programId_ && glDeleteProgram) glDeleteProgram(programId_);
  programId_ = 0;
  // -1 is also what GL reports for a uniform that does not exist, so draw() skips it either way.
  mixLocation_ = deltaTimeLocation_ = totalTimeLocation_ = textureLocation_ = -1;
}

int QZTextureOpenGL::initWithOrRefreshData(const void* pixels, int width, int height, int format,
                                           int unused) {
  if (width <= 0 || height <= 0) return 0;
  // The sizes start at -1, so the first valid call always creates the texture. Later calls with
  // the same size and format skip straight to the upload.
  if (width != width_ || height != height_ || format != pixelFormat_ || !textureId_) {
    width_ = width;
    height_ = height;
    pixelFormat_ = format;
    // Must run before new names are generated into the same fields, or the old GL objects would
    // leak.
    DeleteTexture();
    if (usesPixelBuffer_) {
      textureWidth_ = width;
      textureHeight_ = height;
      glGenBuffers(1, &pixelBufferId_);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBufferId_);
      // The cast comes first so that the whole product is computed in the wide type; 1920 x 1080
      // needs 8,294,400 bytes.
      glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(width) * height * 4, nullptr,
                   GL_DYNAMIC_DRAW);
      // While a buffer is bound here, GL reads the pixel pointer of a texture call as an offset
      // into it. Without unbinding, the null pointer given to glTexImage2D below would mean the
      // start of the buffer instead of no data.
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else {
      // The texture is square, sized by the longer side: a 640 x 480 picture gets 1024 x 1024 and
      // fills only one corner of it.
      textureWidth_ = textureHeight_ = nextPow2(std::max(width, height));
    }
    glGenTextures(1, &textureId_);
    glBindTexture(GL_TEXTURE_2D, textureId_);
    // GL's default minifying filter expects mipmaps. Only level 0 is supplied, so without this
    // line the texture would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureWidth_, textureHeight_, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
  }
  if (!textureId_) return 0;
  // Without pixels the call only makes sure the texture exists, which is how initDrawToTexture()
  // uses it.
  if (!pixels) return 1;
  glBindTexture(GL_TEXTURE_2D, textureId_);
  // Rows are read as tightly packed, width * 4 bytes each. Both settings belong to the context, so
  // other drawing code may have changed them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (usesPixelBuffer_ && pixelBufferId_) {
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * 4;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBufferId_);
    // Orphan the old store so the upload never waits for a draw still reading it.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, bytes, pixels);
    // With the buffer bound, the null pointer is offset 0 in it, where the picture was just
    // copied.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  }
  return glGetError() == GL_NO_ERROR ? 1 : 0;
}

// The share of the texture's width that the picture covers: 640 in a 1024 texture gives 0.625, and
// the pixel buffer path gives 1. Sampling beyond it would show texels the upload never wrote.
float QZTextureOpenGL::RightEdge() const {
  return textureWidth_ > 0 ? static_cast<float>(width_) / textureWidth_ : 1.0f;
}

float QZTextureOpenGL::BottomEdge() const {
  return textureHeight_ > 0 ? static_cast<float>(height_) / textureHeight_ : 1.0f;
}

// The picture's first row has texture coordinate 0 and goes to the top edge. A flip negates y, so
// it mirrors about y = 0 and also moves an off-centre quad: one from 1.0 down to 0.5 lands between
// -1.0 and -0.5. Blending and texturing are not enabled here; the context must already have them
// on.
void QZTextureOpenGL::DrawQuad(float left, float top, float right, float bottom, float z,
                               float alpha, int flip) {
  const float f = flip ? -1.0f : 1.0f;
  const float s = RightEdge();
  const float q = BottomEdge();
  glBindTexture(GL_TEXTURE_2D, textureId_);
  // Additive: pictures of both decks sum on the black background with their weights.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(left, top * f, z);
  glTexCoord2f(s, 0.0f);
  glVertex3f(right, top * f, z);
  glTexCoord2f(s, q);
  glVertex3f(right, bottom * f, z);
  glTexCoord2f(0.0f, q);
  glVertex3f(left, bottom * f, z);
  glEnd();
}

int QZTextureOpenGL::draw(int mode, int index, float alpha, int flip) {
  if (!textureId_ || width_ <= 0 || height_ <= 0) return 0;
  if (mode == 0) {
    if (glUseProgram) glUseProgram(0);
    DrawQuad(-kQuadHalfWidth, kQuadHalfHeight, kQuadHalfWidth, -kQuadHalfHeight, 0.0f, alpha,
             flip);
  } else if (mode == 1) {
    // A small overlay in the lower corner of the deck's side.
    const float left = index == 0 ? -kQuadHalfWidth : kQuadHalfWidth / 2;
    // Index 0 covers x from -1.11 to -0.555, any other index 0.555 to 1.11; y runs from about
    // -0.416 down to -0.8325. A mode other than 0 or 1 draws nothing but still returns 1.
    DrawQuad(left, -kQuadHalfHeight / 2, left + kQuadHalfWidth / 2, -kQuadHalfHeight, 0.0f,
             alpha, flip);
  }
  return 1;
}

int QZTextureOpenGL::draw(float x, float y, float w, float h, float z, float alpha, int flip) {
  if (!textureId_ || width_ <= 0 || height_ <= 0) return 0;
  // Uniforms are set on the program in use, so it must be bound before the values are sent. With
  // no usable program the quad is drawn by the fixed pipeline.
  if (glUseProgram) glUseProgram(programId_ && !shaderPending_ ? programId_ : 0);
  if (programId_ && !shaderPending_) {
    if (mixLocation_ >= 0) glUniform1f(mixLocation_, mix_);
    if (deltaTimeLocation_ >= 0) glUniform1f(deltaTimeLocation_, deltaTime_);
    if (totalTimeLocation_ >= 0) glUniform1f(totalTimeLocation_, totalTime_);
    if (textureLocation_ >= 0) glUniform1i(textureLocation_, 0);
  }
  // y is the top edge and the quad extends downward by h.
  DrawQuad(x, y, x + w, y - h, z, alpha, flip);
  if (glUseProgram) glUseProgram(0);
  return 1;
}

int QZTextureOpenGL::initDrawToTexture(int width, int height, int format) {
  if (width <= 0 || height <= 0 || !GLEW_ARB_framebuffer_object) return 0;
  // The texture must exist before it can be attached to the framebuffer below.
  if (!initWithOrRefreshData(nullptr, width, height, format, 0)) return 0;
  DeleteRenderTarget();
  glGenFramebuffers(1, &framebufferId_);
  glGenRenderbuffers(1, &renderbufferId_);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebufferId_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureId_, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbufferId_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, textureWidth_, textureHeight_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                            renderbufferId_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // The caller's framebuffer is bound again before the status is judged, so success and failure
  // both leave it current.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer_));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    DeleteRenderTarget();
    return 0;
  }
  return 1;
}

// Calls must come in pairs, begin then end, with no second begin between them: there is one slot
// for the caller's framebuffer, and the end call pops the viewport that begin pushed.
int QZTextureOpenGL::drawToTexture(int begin) {
  if (!framebufferId_) return 0;
  if (begin) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferId_);
    glPushAttrib(GL_VIEWPORT_BIT);
    glViewport(0, 0, textureWidth_, textureHeight_);
  } else {
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer_));
  }
  return 1;
}

int QZTextureOpenGL::applyPixelShader(const char* fragmentSource, const char* vertexSource) {
  if (!fragmentSource || !glCreateProgram) return 0;
  // The source is kept to its room, cut whole.
  if (strlen(fragmentSource) >= sizeof(shaderSource_)) return 0;
  // The copy needs room for the terminator, so 1023 characters is the longest source accepted. A
  // refusal up to this point leaves the previous program in use.
  strcpy(shaderSource_, fragmentSource);
  // Stays 1 on each failing return below, and the old program is deleted next, so after a failure
  // draw() works without a shader.
  shaderPending_ = 1;
  DeleteProgram();
  GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, shaderSource_);
  GLuint vertex = vertexSource ? CompileShader(GL_VERTEX_SHADER, vertexSource) : 0;
  if (!fragment || (vertexSource && !vertex)) {
    if (fragment) glDeleteShader(fragment);
    if (vertex) glDeleteShader(vertex);
    return 0;
  }
  programId_ = glCreateProgram();
  glAttachShader(programId_, fragment);
  if (vertex) glAttachShader(programId_, vertex);
  glLinkProgram(programId_);
  // An attached shader is only marked for deletion and lives on until its program is deleted.
  glDeleteShader(fragment);
  if (vertex) glDeleteShader(vertex);
  GLint ok = GL_FALSE;
  glGetProgramiv(programId_, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    DeleteProgram();
    return 0;
  }
  // Locations belong to one linked program, so they are looked up again after each link.
  mixLocation_ = glGetUniformLocation(programId_, "mix");
  deltaTimeLocation_ = glGetUniformLocation(programId_, "deltaTime");
  totalTimeLocation_ = glGetUniformLocation(programId_, "totalTime");
  textureLocation_ = glGetUniformLocation(programId_, "texture");
  shaderPending_ = 0;
  return 1;
}

void QZTextureOpenGL::setPixelFloatConstant_Mix(float mix) {
  mix_ = mix;
}

void QZTextureOpenGL::setPixelFloatConstant_Time(float delta, float total) {
  deltaTime_ = delta;
  totalTime_ = total;
}
