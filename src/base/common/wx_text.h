#pragma once

#include <string>

#include <wx/string.h>

// Text conversions on the toolkit's converters. Any thread.

// The --params value: strict Base64 over the ASCII form of the UTF-8 text
// (other characters become "_", which strict Base64 rejects). The decoded
// bytes, zero bytes included, or empty.
std::string decodeParams(const std::string& base64_utf8);

// Base64 form of the bytes, or empty.
std::string base64Encode(const std::string& bytes);

// UTF-8 up to its first zero byte to a toolkit string; empty when invalid.
wxString toWxString(const std::string& utf8);
