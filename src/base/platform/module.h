#pragma once

#include <string>

namespace tarvo::platform {

// Handle of the module that holds the program's own code, or null.
[[nodiscard]] const void* own_module();

// Full path of the given module's file (null: the main program file).
// Empty when the path cannot be read.
[[nodiscard]] std::wstring module_file_name(const void* module);

// The character that separates folders in a path.
[[nodiscard]] wchar_t path_separator();

// The ending of a file name the system starts as a program: ".exe" on
// Windows, empty where programs have none.
[[nodiscard]] std::string program_file_extension();

// The path as the system's own tools write it. On Windows "/" becomes "\":
// the download engine writes forward slashes, and a program that looks at
// its own path expects backslashes. Unchanged on POSIX.
[[nodiscard]] std::string native_path(const std::string& path);

}  // namespace tarvo::platform
