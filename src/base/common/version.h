#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Dotted version numbers. Stateless; any thread.

// "7.45.0" gives 7, 45, 0. A part without digits empties the whole result;
// a part beyond the 32-bit range is held at the range's limit.
std::vector<std::int32_t> splitVersion(const std::string& text);

// 0 equal, 1 first greater, 2 first smaller; missing parts count as 0.
int compareVersion(const std::string& first, const std::string& second);

// First run of three dot-separated numbers in the text, or empty.
std::string extractVersion(const std::string& text);
