#pragma once
// Work that must not stop for the user (the display pass, a MIDI batch) holds a
// CQZMustNotWaitForTheUser while it runs. What such work asks to show that needs no answer
// back (a message with an OK button alone, a popup menu whose choice runs its own command) is
// then shown once the main loop runs again, so an open message or menu holds none of the
// work's next turns.
//
// Threads: main thread only.

class CQZMustNotWaitForTheUser {
 public:
  CQZMustNotWaitForTheUser() { ++depth_; }
  ~CQZMustNotWaitForTheUser() { --depth_; }
  CQZMustNotWaitForTheUser(const CQZMustNotWaitForTheUser&) = delete;
  CQZMustNotWaitForTheUser& operator=(const CQZMustNotWaitForTheUser&) = delete;

  static bool Active() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};
