/*
 * Forwards to the platform reader, which does the type and size checks.
 */
#include "base/common/file_utils.h"

#include "base/platform/file.h"

bool readFile(const std::string& utf8_path, std::vector<char>& bytes, std::size_t max_bytes) {
  return tarvo::platform::read_regular_file(utf8_path, &bytes, max_bytes);
}
