/*
 * Parses with strtoll, then turns partial, empty and out-of-range input into 0.
 */
#include "base/common/parse_int.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

std::int32_t parseInt32(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll sets errno only on failure, so it is cleared first to tell a real ERANGE from a stale
  // value.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return 0;
  // Trailing characters, or text after an embedded zero byte, leave end short of the size: "12a"
  // and "12 " both give 0.
  if (end != begin + text.size()) return 0;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}
