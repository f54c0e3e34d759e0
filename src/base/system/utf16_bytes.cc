/*
 * Converts wide text to and from UTF-16LE bytes, low byte first, whatever the host's byte order
 * and whether wchar_t holds 16 or 32 bits.
 */
#include "base/system/utf16_bytes.h"

#include <cstdint>

namespace {

void append_unit(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

}  // namespace

std::string utf16le_bytes(const std::wstring& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (wchar_t w : text) {
    const auto c = static_cast<std::uint32_t>(w);
    // Reached only where wchar_t is 32 bits: U+1F600 gives 0xD83D, then 0xDE00. Values past
    // U+10FFFF become U+FFFD.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      append_unit(out, 0xD800 + ((c - 0x10000) >> 10));
      append_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (c > 0x10FFFF) {
      append_unit(out, 0xFFFD);
    } else {
      append_unit(out, c);
    }
  }
  return out;
}

std::wstring utf16le_text(const void* data, std::size_t size) {
  std::wstring text;
  if (data == nullptr) return text;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::size_t units = size / 2;
  auto unit_at = [bytes](std::size_t i) -> std::uint32_t { return bytes[2 * i] | (bytes[2 * i + 1] << 8); };
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = unit_at(i);
    // A NUL unit ends the text, so padding after the terminator is never read.
    if (unit == 0) break;
    if constexpr (sizeof(wchar_t) > 2) {
      // The i + 1 check keeps the low unit inside the buffer. The units 0xD83D and 0xDE00 join
      // back into U+1F600.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
        const std::uint32_t low = unit_at(i + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          ++i;
          continue;
        }
      }
    }
    text += static_cast<wchar_t>(unit);
  }
  return text;
}
