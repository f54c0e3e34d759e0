/*
 * Provides small file-system steps that return 0 or an errno. create_folders makes each prefix of
 * a path in turn. write_whole_file truncates and rewrites a file in place. replace_file writes a
 * uniquely named temporary in the target folder and renames it over the name. The private helpers
 * loop over short and interrupted writes and fold a failing close into the result.
 */
#include "base/platform/posix/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/platform/posix/scoped_posix.h"

namespace tarvo::platform::posix {
namespace {

int make_one_folder(const std::string& path, mode_t mode) {
  if (mkdir(path.c_str(), mode) == 0) return 0;
  const int error = errno;
  struct stat info {};
  // mkdir failed but something is there: an existing folder counts as success, which also covers
  // another creator winning a race, and anything else is ENOTDIR.
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  return error;
}

int write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, bytes + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

// Writes the bytes and closes the file, keeping the close's own error: a
// full disk may only show there.
int write_and_close(ScopedFd fd, const void* data, std::size_t size) {
  int error = write_all(fd.get(), data, size);
  if (close(fd.release()) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

int create_folders(const std::string& path, mode_t mode) {
  if (path.empty()) return ENOENT;
  // The search starts at index 1 so a leading slash yields no empty prefix. For "/a//b" it makes
  // "/a", skips the second slash because its prefix was just made, and then makes "/a//b" below.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;
    if (const int error = make_one_folder(path.substr(0, slash), mode)) return error;
  }
  // With a trailing slash the last part was already made inside the loop.
  return path.back() == '/' ? 0 : make_one_folder(path, mode);
}

int write_whole_file(const std::string& path, const void* data, std::size_t size, mode_t mode) {
  ScopedFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd.is_valid()) return errno;
  return write_and_close(std::move(fd), data, size);
}

int replace_file(const std::string& folder, const std::string& name, const void* data, std::size_t size,
                 mode_t mode) {
  // A dot name of our own: short enough for any value name, and O_EXCL
  // steps past one that is taken (by a racing writer or anything else).
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  ScopedFd fd;
  for (int attempt = 0; attempt < 100 && !fd.is_valid(); ++attempt) {
    temporary = folder + "/.tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    fd.reset(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.is_valid() && errno != EEXIST) return errno;
  }
  // All 100 candidate names were taken.
  if (!fd.is_valid()) return EEXIST;
  int error = write_and_close(std::move(fd), data, size);
  if (error == 0 && rename(temporary.c_str(), (folder + "/" + name).c_str()) != 0) error = errno;
  // The temporary is removed after a failed write, close or rename, so no dot file stays behind.
  if (error != 0) unlink(temporary.c_str());
  return error;
}

}  // namespace tarvo::platform::posix
