#pragma once

namespace kova::platform {

// Number of processors online; 1 when the system cannot tell.
int ProcessorCount();

// The process's text set-up, called once after the toolkit has started: the
// user's locale for everything, then C numerics (XML numbers always use '.'),
// and a UTF-8 character type (C.UTF-8 when the environment names none).
void SetUpProcessLocale();

}  // namespace kova::platform
