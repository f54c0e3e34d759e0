#pragma once

#include <cstdint>
#include <string>

// Whole-text signed decimal that fits 32 bits (leading blanks and a sign
// allowed, nothing after the digits); 0 otherwise.
std::int32_t parseInt32(const std::string& text);
