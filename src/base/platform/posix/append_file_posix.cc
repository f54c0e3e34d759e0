#include "base/platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/platform/posix/error_map.h"
#include "base/platform/posix/scoped_posix.h"

namespace tarvo::platform {
namespace {

// O_NOFOLLOW refuses a symbolic link at the name; O_NONBLOCK keeps a FIFO
// planted there from holding the open until a reader comes (it fails with
// ENXIO instead), and a regular file does not heed it.
Result<posix::ScopedFd> open_appending(const std::string& path) {
  posix::ScopedFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666));
  if (!fd.is_valid()) return posix::status_from_errno(errno);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return posix::status_from_errno(errno);
  if (!S_ISREG(info.st_mode)) return posix::status_from_errno(EINVAL);
  // A hard link at the name would append to a file of another name.
  if (info.st_nlink != 1) return posix::status_from_errno(EMLINK);
  return fd;
}

Result<ScopedFile> stream_of(posix::ScopedFd fd) {
  ScopedFile file(fdopen(fd.get(), "a"));
  if (!file) return posix::status_from_errno(errno);
  (void)fd.release();  // the stream owns it now
  return file;
}

}  // namespace

Result<ScopedFile> open_file_for_append(const std::string& utf8_path) {
  Result<posix::ScopedFd> fd = open_appending(utf8_path);
  if (!fd.ok()) return fd.status();
  return stream_of(std::move(fd).value());
}

Result<HeldFile> HeldFile::open(const std::string& utf8_path) {
  Result<posix::ScopedFd> fd = open_appending(utf8_path);
  if (!fd.ok()) return fd.status();
  // The library's open of this name follows the descriptor, not the path.
  std::string name = "/proc/self/fd/" + std::to_string(fd.value().get());
  if (access(name.c_str(), W_OK) != 0) return posix::status_from_errno(errno);  // no /proc
  Result<ScopedFile> file = stream_of(std::move(fd).value());
  if (!file.ok()) return file.status();
  return HeldFile(std::move(file).value(), std::move(name));
}

}  // namespace tarvo::platform
