#pragma once

#include <cstddef>
#include <string>

// Wide text as the UTF-16LE bytes Windows keeps in its registry and files,
// whatever the width of wchar_t here. Pure; any thread.

// The text's UTF-16LE bytes, no terminator added (code points past U+FFFF
// become surrogate pairs).
std::string utf16le_bytes(const std::wstring& text);

// Text of UTF-16LE bytes up to the first NUL unit, reading no more than
// size / 2 units (an odd last byte is dropped). Surrogate pairs are joined
// where wchar_t is wider than 16 bits; a lone surrogate stays as it is.
std::wstring utf16le_text(const void* data, std::size_t size);
