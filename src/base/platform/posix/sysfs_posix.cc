/*
 * Helpers for reading sysfs: putting a path below a device-tree root, reading an attribute's text
 * with a bounded read loop, testing that a path exists without following a final link, and taking
 * a path's last component.
 */
#include "base/platform/posix/sysfs_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/platform/posix/scoped_posix.h"

namespace tarvo::platform::posix {

std::string under_root(const std::string& device_root, const std::string& path) {
  return device_root + path;
}

bool read_sysfs_text(const std::string& path, std::string* text) {
  const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.is_valid()) return false;
  char buffer[4096];
  std::size_t length = 0;
  // The loop stops once the buffer is full, so an attribute longer than 4096 bytes is silently cut
  // to its first 4096.
  while (length < sizeof(buffer)) {
    const ssize_t got = ::read(fd.get(), buffer + length, sizeof(buffer) - length);
    if (got < 0) return false;
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  // Only one final newline is dropped, so "1\n\n" gives "1\n".
  if (length > 0 && buffer[length - 1] == '\n') --length;
  text->assign(buffer, length);
  return true;
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string base_name(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace tarvo::platform::posix
