#pragma once
// A termination signal raised inside the test process, where the started program runs, and
// the time its close has from there (kCloseAfterASignal, as for a program of its own). Main
// thread only.
#include <functional>

namespace kova::test {

// Raises the signal in this process; the first one since ForgetRaisedSignals starts the time
// the close has.
void RaiseSignal(int signal);
void ForgetRaisedSignals();
// Runs the toolkit until closed() holds or the close's time is over (kChildPatience while no
// signal was raised); answers whether closed() came within kCloseAfterASignal of the signal.
bool PumpUntilClosedAfterTheSignal(const std::function<bool()>& closed);

}  // namespace kova::test
