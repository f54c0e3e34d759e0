#pragma once

#include <cstdio>
#include <string>

namespace tarvo::platform {

// Opens a file named by a UTF-8 path with a C library mode ("rb", "a", ...).
// Null on failure.
std::FILE* open_file(const std::string& utf8_path, const char* mode);

// Removes the file named by a UTF-8 path; false when it cannot be removed.
bool remove_file(const std::string& utf8_path);

// Whether the UTF-8 path names an existing folder that the caller may look
// at (symbolic links followed). A trailing separator is allowed.
bool is_directory(const std::string& utf8_path);

}  // namespace tarvo::platform
