#include "base/platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

namespace tarvo::platform {

namespace {

// The descriptor is closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

// A regular file opened for reading, or -1. O_NONBLOCK keeps a FIFO from
// holding the open until a writer comes; a regular file does not heed it.
int open_regular_file(const std::string& path, off_t* size) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  if (size != nullptr) *size = info.st_size;
  return fd;
}

}  // namespace

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
  // POSIX paths are byte strings; ours are UTF-8 already.
  return std::fopen(utf8_path.c_str(), mode);
}

bool remove_file(const std::string& utf8_path) { return std::remove(utf8_path.c_str()) == 0; }

bool is_directory(const std::string& utf8_path) {
  struct stat info {};
  return !utf8_path.empty() && stat(utf8_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_readable_regular_file(const std::string& utf8_path) {
  const Descriptor file(open_regular_file(utf8_path, nullptr));
  return file.get() >= 0;
}

bool read_regular_file(const std::string& utf8_path, std::vector<char>* bytes) {
  if (bytes == nullptr) return false;
  off_t size = 0;
  const Descriptor file(open_regular_file(utf8_path, &size));
  if (file.get() < 0) return false;
  try {
    // The size is only a hint: the file may change while it is read, so the
    // read goes on to the end, one byte past the size showing it.
    std::vector<char> contents(static_cast<std::size_t>(size) + 1);
    std::size_t used = 0;
    for (;;) {
      if (used == contents.size()) contents.resize(contents.size() * 2);
      const ssize_t n = read(file.get(), contents.data() + used, contents.size() - used);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      used += static_cast<std::size_t>(n);
    }
    contents.resize(used);
    bytes->swap(contents);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace tarvo::platform
