#pragma once

#include <cstddef>
#include <string>

// Program folders and text conversion. Stateless; any thread.

// Folder of the program file with its trailing separator; "./" (".\" on
// Windows) when the program path cannot be read.
std::string get_exe_dir();

// get_exe_dir() + "resource" + separator.
std::string get_resource_dir();

// "/" here, "\" on Windows.
char get_path_separator();

// UTF-8 bytes to wide text; empty for a null pointer or a length of 0.
std::wstring to_wide(const char* bytes, std::size_t length);
std::wstring to_wide(const std::string& text);

// Wide text, up to its first NUL, to UTF-8.
std::string to_narrow(const std::wstring& text);

// File name without folder and extension: "C:\a\client.exe" gives "client".
std::string get_file_stem(const std::string& path);

// Handle of the module holding the program's code, or null.
const void* get_own_module();

// Pure rule of get_exe_dir over a module path: the path up to and including
// its last separator when that lies past position 0, else the fallback.
std::wstring exe_dir_from_module_path(const std::wstring& module_path, wchar_t separator);
