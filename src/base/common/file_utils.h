#pragma once

#include <string>
#include <vector>

// Reads the whole file named by a UTF-8 path. False when it cannot be
// opened or sized; the vector is then left as it was.
bool readFile(const std::string& utf8_path, std::vector<char>& bytes);
