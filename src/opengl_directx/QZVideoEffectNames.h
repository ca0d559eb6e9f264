#ifndef QZ_OPENGL_DIRECTX_QZVIDEOEFFECTNAMES_H
#define QZ_OPENGL_DIRECTX_QZVIDEOEFFECTNAMES_H

// The names of the video effects and transitions the texture class can apply, as the
// effect menus list them. Constant tables: any thread.

int getVideoEffectsTotal();
int getVideoTransitionsTotal();
// Copies the name of index into buffer (at least 64 bytes); an index outside the table
// gives an empty string. A null buffer is returned as it is.
char* getVideoEffectName(int index, char* buffer);
char* getVideoTransitionName(int index, char* buffer);

#endif  // QZ_OPENGL_DIRECTX_QZVIDEOEFFECTNAMES_H
