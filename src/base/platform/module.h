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

}  // namespace tarvo::platform
