#pragma once
// The program binary as a child process on a fresh home folder, its output kept in a log: the
// real program as a user starts it, for the tests of how it ends. Threads: the test's main
// thread.
#include <sys/types.h>

#include <chrono>
#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"

namespace kova::test {

// How long a child may take to come up or to close before a test gives up on it; never
// reached by a program that works, so it bounds a hang, not a speed.
constexpr std::chrono::seconds kChildPatience{120};
// A termination signal ends the program within this time, whatever its close has to do: a
// logout or a shutdown does not wait longer.
constexpr std::chrono::seconds kCloseAfterASignal{10};

// The sound devices a started program finds.
enum class Audio {
  kTestBackend,  // none: start-up stops at its "no audio" notice until a signal ends it
  kNullOutput,   // the "Null output" device, paced by the clock, on any machine: start-up
                 // runs through as a user's program does
};

class RunningProgram {
 public:
  // The home folder is dir's "home", the log dir's "program.log".
  explicit RunningProgram(const TempDir& dir, Audio audio = Audio::kTestBackend);
  RunningProgram(const std::string& home, const std::string& log,
                 Audio audio = Audio::kTestBackend);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  // The wait status, once Ended() said so.
  int status() const { return status_; }
  std::string dataFile(const std::string& name) const;
  // Start-up has reached the data folder: the program takes the signals by then.
  bool WaitUntilRunning();
  // The first signal sent starts the time the program's close has (kCloseAfterASignal).
  void Signal(int signal);
  // The process has its own handler for the three termination signals: the earliest moment
  // a signal can be anything but the system's default end.
  bool TakesTerminationSignals() const;
  // The toolkit has begun to start: the process holds a connection (its display's).
  bool ConnectedToTheDisplay() const;
  // When the close of a signalled program must be over: kCloseAfterASignal after the first
  // signal, or, for a signal that came before start-up was over (the program holds it until
  // then), only within kChildPatience: start-up's own time comes first.
  enum class CloseTime { kBoundFromTheSignal, kAfterStartUp };
  // Sends the signal again and again until the program ends or its close is out of time.
  void KeepSignallingUntilEnd(int signal, CloseTime time = CloseTime::kBoundFromTheSignal);
  // The wait status once the program has ended; false when it did not end in its close's
  // time (within kChildPatience when it was sent no signal).
  bool WaitForEnd(int* status, CloseTime time = CloseTime::kBoundFromTheSignal);
  bool Ended();
  std::string Log() const;

 private:
  void Spawn(Audio audio);
  std::chrono::steady_clock::time_point EndDeadline(CloseTime time) const;

  std::string home_;
  std::string log_;
  pid_t pid_ = 0;
  bool started_ = false;
  std::chrono::steady_clock::time_point firstSignal_{};
  bool signalled_ = false;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace kova::test
