#include "base/platform/file.h"

#include <sys/stat.h>

namespace tarvo::platform {

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
  // POSIX paths are byte strings; ours are UTF-8 already.
  return std::fopen(utf8_path.c_str(), mode);
}

bool remove_file(const std::string& utf8_path) { return std::remove(utf8_path.c_str()) == 0; }

bool is_directory(const std::string& utf8_path) {
  struct stat info {};
  return !utf8_path.empty() && stat(utf8_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace tarvo::platform
