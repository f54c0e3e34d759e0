#pragma once

#include <cstdio>
#include <string>

namespace tarvo::platform {

// Opens a file named by a UTF-8 path with a C library mode ("rb", "a", ...).
// Null on failure.
std::FILE* open_file(const std::string& utf8_path, const char* mode);

// Whether the UTF-8 path names an existing folder that the caller may look
// at (symbolic links followed). A trailing separator is allowed.
bool is_directory(const std::string& utf8_path);

}  // namespace tarvo::platform
