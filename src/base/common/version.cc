#include "base/common/version.h"

#include <cctype>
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
  std::int64_t value = 0;
  for (; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i) {
    value = value * 10 + (part[i] - '0');
    if (value > limit) value = limit;
  }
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
    if (a[i] > b[i]) return 1;
    if (a[i] < b[i]) return 2;
  }
  return 0;
}

std::string extractVersion(const std::string& text) {
  const std::regex pattern(R"((\d+\.\d+\.\d+))", std::regex::ECMAScript);
  std::smatch match;
  if (std::regex_search(text, match, pattern)) return match[1].str();
  return {};
}
