#pragma once

namespace tarvo::platform {

// Text for a debugger's output window. POSIX has none, so it goes to
// standard error, unchanged (no line end is added).
void debug_output(const char* text);

}  // namespace tarvo::platform
