#pragma once

#include <cstdio>
#include <string>

namespace tarvo::platform {

// Opens a file named by a UTF-8 path with a C library mode ("rb", "a", ...).
// Null on failure.
std::FILE* open_file(const std::string& utf8_path, const char* mode);

}  // namespace tarvo::platform
