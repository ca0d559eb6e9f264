#ifndef QZ_APP_QZSKINREFUSALS_H
#define QZ_APP_QZSKINREFUSALS_H

// What the DJ is told of a skin that fits the screen but whose window does not show whole there
// (beside kQZSkinTooBigMessage, QZSkins.h, for one larger than the screen): the desktop's panels
// leave no room for it, or on the whole screen the window's title bar does not.
//
// Threads: constants, any thread.

extern const char* const kQZSkinBesidePanelsMessage;
extern const char* const kQZSkinUnderTitleBarMessage;

#endif  // QZ_APP_QZSKINREFUSALS_H
