#include "base/common/version.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <regex>
#include <sstream>

namespace {

// strtol's reading of one part (blanks, sign, digits, rest ignored), with an
// overflowing value held at the 32-bit limit so a comparison stays ordered.
bool parse_part(const std::string& part, std::int32_t* out) {
  std::size_t i = 0;
  while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
  if (i >= part.size() || !std::isdigit(static_cast<unsigned char>(part[i]))) return false;
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  // The sign is read above: from_chars takes no "+", and the limit is held
  // on the magnitude so "-2147483648" still fits.
  std::uint64_t magnitude = 0;
  const std::from_chars_result read = std::from_chars(part.data() + i, part.data() + part.size(), magnitude);
  const std::int64_t value = read.ec == std::errc::result_out_of_range || magnitude > static_cast<std::uint64_t>(limit)
                                 ? limit
                                 : static_cast<std::int64_t>(magnitude);
  *out = static_cast<std::int32_t>(negative ? -value : value);
  return true;
}

}  // namespace

std::vector<std::int32_t> splitVersion(const std::string& text) {
  std::vector<std::int32_t> result;
  std::istringstream stream(text);
  std::string part;
  while (std::getline(stream, part, '.')) {
    std::int32_t value;
    if (!parse_part(part, &value)) return {};
    result.push_back(value);
  }
  return result;
}

int compareVersion(const std::string& first, const std::string& second) {
  std::vector<std::int32_t> a = splitVersion(first);
  std::vector<std::int32_t> b = splitVersion(second);
  const std::size_t length = std::max(a.size(), b.size());
  a.resize(length, 0);
  b.resize(length, 0);
  for (std::size_t i = 0; i < length; ++i) {
    if (a[i] > b[i]) return kVersionNewer;
    if (a[i] < b[i]) return kVersionOlder;
  }
  return kVersionEqual;
}

std::string extractVersion(const std::string& text) {
  const std::regex pattern(R"((\d+\.\d+\.\d+))", std::regex::ECMAScript);
  std::smatch match;
  if (std::regex_search(text, match, pattern)) return match[1].str();
  return {};
}
