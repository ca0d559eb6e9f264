#ifndef QZ_COMMON_QZSCREENSAVER_H
#define QZ_COMMON_QZSCREENSAVER_H

// Hooks called at start-up, at shut-down and by the display tick. The desktop's screen
// saver needs no handling on this system, so they do nothing.
void screenSaverInit();
void screenSaverDeinit();
void screenSaverHeartBeat();

#endif  // QZ_COMMON_QZSCREENSAVER_H
