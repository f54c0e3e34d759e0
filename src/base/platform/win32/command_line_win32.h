#pragma once

#include <string>
#include <vector>

// Internal to win32/: a command line that CommandLineToArgvW splits back
// into exactly these arguments (UTF-8 in, wide out).

namespace tarvo::platform::win32 {

[[nodiscard]] std::wstring join_command_line(const std::vector<std::string>& argv);

}  // namespace tarvo::platform::win32
