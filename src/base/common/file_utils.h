#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole regular file named by a UTF-8 path. False when it is not
// one (a folder, device or FIFO), cannot be read or holds more than
// max_bytes (known from its size, before reading); the vector is then left
// as it was. Never throws.
bool readFile(const std::string& utf8_path, std::vector<char>& bytes, std::size_t max_bytes = SIZE_MAX);
