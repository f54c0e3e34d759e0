#include "base/common/file_utils.h"

#include <cstdio>

#include "base/platform/file.h"

bool readFile(const std::string& utf8_path, std::vector<char>& bytes) {
  std::FILE* file = tarvo::platform::open_file(utf8_path, "rb");
  if (file == nullptr) return false;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0) {  // not a seekable file: nothing sensible to read
    std::fclose(file);
    return false;
  }
  std::rewind(file);
  bytes.assign(static_cast<std::size_t>(size), '\0');
  if (size > 0) {
    const std::size_t ignored = std::fread(bytes.data(), 1, bytes.size(), file);
    (void)ignored;  // a short read leaves zeros at the end
  }
  std::fclose(file);
  return true;
}
