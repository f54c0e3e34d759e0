#pragma once

#include <string>

// Reading the kernel's sysfs tree, for the POSIX half of the platform layer.
namespace tarvo::platform::posix {

// The system path as seen under a device-tree root ("" is the system's own).
[[nodiscard]] std::string under_root(const std::string& device_root, const std::string& path);

// A sysfs attribute's bytes, at most 4096, without the one line end sysfs
// adds. False when it cannot be read.
[[nodiscard]] bool read_sysfs_text(const std::string& path, std::string* text);

[[nodiscard]] bool path_exists(const std::string& path);

// Last component of a path ("a/b/pci" gives "pci").
[[nodiscard]] std::string base_name(const std::string& path);

}  // namespace tarvo::platform::posix
