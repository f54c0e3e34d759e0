#include "base/platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/platform/posix/error_map.h"
#include "base/platform/read_to_end.h"
#include "base/platform/posix/scoped_posix.h"

namespace tarvo::platform {

namespace {

// A regular file opened for reading, or none. O_NONBLOCK keeps a FIFO from
// holding the open until a writer comes; a regular file does not heed it.
posix::ScopedFd open_regular_file(const std::string& path, off_t* size) {
  posix::ScopedFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.is_valid()) return fd;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return posix::ScopedFd();
  if (size != nullptr) *size = info.st_size;
  return fd;
}

}  // namespace

Result<ScopedFile> open_file(const std::string& utf8_path, const char* mode) {
  // POSIX paths are byte strings; ours are UTF-8 already.
  ScopedFile file(std::fopen(utf8_path.c_str(), mode));
  if (!file) return posix::status_from_errno(errno);
  return file;
}

bool remove_file(const std::string& utf8_path) { return std::remove(utf8_path.c_str()) == 0; }

bool probe_file_creation(const std::string& utf8_path) {
  if (utf8_path.empty()) return false;
  struct stat info {};
  const auto plain_file = [&info] { return S_ISREG(info.st_mode) && info.st_nlink == 1; };
  if (lstat(utf8_path.c_str(), &info) == 0 && !plain_file() && unlink(utf8_path.c_str()) != 0) return false;
  // Something put at the name since is not followed (a link) nor waited
  // on (a FIFO), and not emptied unless it is a plain file.
  posix::ScopedFd file(open(utf8_path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  if (!file.is_valid() || fstat(file.get(), &info) != 0 || !plain_file()) return false;
  // Emptied, as an open for writing that truncates would leave it; a file
  // that can be opened for writing is the answer either way.
  const int truncated = ftruncate(file.get(), 0);
  (void)truncated;
  file.reset();
  // A probe that stays behind still proves the folder writable.
  (void)unlink(utf8_path.c_str());
  return true;
}

bool is_directory(const std::string& utf8_path) {
  struct stat info {};
  return !utf8_path.empty() && stat(utf8_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_readable_regular_file(const std::string& utf8_path) {
  return open_regular_file(utf8_path, nullptr).is_valid();
}

bool read_regular_file(const std::string& utf8_path, std::vector<char>* bytes, std::size_t max_bytes) {
  if (bytes == nullptr) return false;
  off_t size = 0;
  const posix::ScopedFd file = open_regular_file(utf8_path, &size);
  if (!file.is_valid()) return false;
  return read_to_end(static_cast<std::size_t>(size), [&](char* buffer, std::size_t room) -> long long {
    for (;;) {
      const ssize_t n = read(file.get(), buffer, room);
      if (n >= 0 || errno != EINTR) return n;
    }
  }, bytes, max_bytes);
}

}  // namespace tarvo::platform
