#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Dotted version numbers. Stateless; any thread.

// "7.45.0" gives 7, 45, 0. A part without digits empties the whole result;
// a part beyond the 32-bit range is held at the range's limit.
std::vector<std::int32_t> splitVersion(const std::string& text);

// compareVersion's results: the first version equal to, greater or smaller
// than the second.
constexpr int kVersionEqual = 0;
constexpr int kVersionNewer = 1;
constexpr int kVersionOlder = 2;

// kVersionEqual, kVersionNewer or kVersionOlder; missing parts count as 0.
int compareVersion(const std::string& first, const std::string& second);

// First run of three dot-separated numbers in the text, or empty.
std::string extractVersion(const std::string& text);
