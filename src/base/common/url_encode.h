#pragma once

#include <cstddef>
#include <string>

// Hexadecimal and percent-encoded forms for the analytics request. Pure;
// any thread.

// Two lower-case hexadecimal digits per byte; empty for a null pointer.
std::string toHex(const unsigned char* bytes, std::size_t count);

// ASCII letters and digits as they are, every other byte as "%" and two
// lower-case digits ("-", ".", "_" and "~" too). A byte 0x82 to 0xFD takes
// the next byte with it, encoded the same way, when that one is above 0x41
// (so "B" to "Z" and "b" to "z" after such a byte are encoded too). Kept
// byte for byte: the analytics peer may rely on it. Not curl_easy_escape,
// which keeps "-._~", writes upper-case digits and has no pairing rule.
std::string urlEncode(const std::string& text);
