#pragma once

#include <string>
#include <vector>

// Reads the whole regular file named by a UTF-8 path. False when it is not
// one (a folder, device or FIFO) or cannot be read; the vector is then left
// as it was. Never throws.
bool readFile(const std::string& utf8_path, std::vector<char>& bytes);
