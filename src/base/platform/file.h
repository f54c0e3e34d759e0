#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/platform/status.h"

namespace tarvo::platform {

// A C library stream closed with its owner.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using ScopedFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file named by a UTF-8 path with a C library mode ("rb", "a", ...).
// On failure the status's system_error() is the C library's errno.
Result<ScopedFile> open_file(const std::string& utf8_path, const char* mode);

// Removes the file named by a UTF-8 path; false when it cannot be removed.
[[nodiscard]] bool remove_file(const std::string& utf8_path);

// The write probe of a folder: creates the file at the UTF-8 path (a
// regular file of that name is emptied instead) and deletes it again; true
// when it could be created or emptied, also when it cannot be deleted.
// Never through a link: a name held by anything but a regular file with no
// other name (a symbolic link, a second name of a file, a FIFO, a device)
// is removed as a name first and the probe made anew, so no other file is
// opened, emptied, created or waited on. A folder of that name is kept and
// makes the probe fail.
[[nodiscard]] bool probe_file_creation(const std::string& utf8_path);

// Whether the UTF-8 path names an existing folder that the caller may look
// at (symbolic links followed). A trailing separator is allowed.
[[nodiscard]] bool is_directory(const std::string& utf8_path);

// Whether the UTF-8 path names a regular file (symbolic links followed)
// that can be opened for reading. A folder, device or FIFO is none; the
// check never waits on one.
[[nodiscard]] bool is_readable_regular_file(const std::string& utf8_path);

// The whole contents of the regular file named by a UTF-8 path (symbolic
// links followed). False, with the vector left as it was, for anything but a
// readable regular file (never waiting on a FIFO or device), a failed read,
// or contents that do not fit in memory or are longer than max_bytes (told
// by the file's size before anything is read). Never throws.
[[nodiscard]] bool read_regular_file(const std::string& utf8_path, std::vector<char>* bytes,
                                     std::size_t max_bytes = SIZE_MAX);

}  // namespace tarvo::platform
