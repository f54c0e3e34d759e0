#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Internal to posix/: small file-system steps shared by the registry store
// and the autostart entries. Each returns 0 or the errno of the failed step.

namespace tarvo::platform::posix {

// Creates the folder and its missing parents with the given mode; an
// existing folder is fine, anything else in the way is ENOTDIR.
[[nodiscard]] int create_folders(const std::string& path, mode_t mode);

// Replaces the file's contents with the bytes (creating it with the mode).
[[nodiscard]] int write_whole_file(const std::string& path, const void* data, std::size_t size, mode_t mode);

// Puts a file holding the bytes at folder/name: they go to a new file in the
// folder first (created with the mode, never through a link), which is then
// renamed over the name. Whatever was at the name, a symbolic link included,
// is replaced and never written through; a reader sees the old bytes or the
// new ones. On failure nothing is left behind.
[[nodiscard]] int replace_file(const std::string& folder, const std::string& name, const void* data, std::size_t size,
                 mode_t mode);

}  // namespace tarvo::platform::posix
