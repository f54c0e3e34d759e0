#pragma once

#include <string>

// A new random version-4 UUID as 32 upper-case hexadecimal digits.
std::string makeUuid();
