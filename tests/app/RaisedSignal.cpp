/*
 * Times a close from the first raised signal: RaiseSignal stamps a moment that
 * PumpUntilClosedAfterTheSignal measures against until ForgetRaisedSignals clears it.
 */
#include "RaisedSignal.h"

#include <chrono>
#include <csignal>
#include <optional>

#include "RunningProgram.h"
#include "fixtures/SkinnedWindows.h"

namespace kova::test {

namespace {

using Clock = std::chrono::steady_clock;
std::optional<Clock::time_point> firstRaised;

bool OutOfTime() {
  return firstRaised && Clock::now() > *firstRaised + kCloseAfterASignal;
}

}  // namespace

void RaiseSignal(int signal) {
  // Stamped before raise(), which returns only after a handler has run, so the handler's own time
  // counts.
  if (!firstRaised) firstRaised = Clock::now();
  raise(signal);
}

void ForgetRaisedSignals() {
  firstRaised.reset();
}

bool PumpUntilClosedAfterTheSignal(const std::function<bool()>& closed) {
  const int patienceMs = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kChildPatience).count());
  PumpUntil([&] { return closed() || OutOfTime(); }, patienceMs);
  // The wait may have ended on time alone, so both are asked again; a close without a signal
  // answers false.
  return closed() && firstRaised && !OutOfTime();
}

}  // namespace kova::test
