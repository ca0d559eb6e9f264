/*
 * Rounds a size up by doubling from 1, so 640 gives 1024; doubling stops at 2^30.
 */
#include "opengl_directx/QZTexture.h"

int QZTexture::nextPow2(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}
