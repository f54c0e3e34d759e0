/*
 * Byte-level hexadecimal and percent encoding; toHex maps each nibble through a digit table.
 */
#include "base/common/url_encode.h"

namespace {

bool is_ascii_alphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string toHex(const unsigned char* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  if (bytes == nullptr) return text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    // High nibble first: 0xA7 gives "a7".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string urlEncode(const std::string& text) {
  std::string encoded;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    if (is_ascii_alphanumeric(bytes[i])) {
      encoded += static_cast<char>(bytes[i]);
      continue;
    }
    encoded += "%" + toHex(bytes + i, 1);
    // The paired byte is encoded even when it is a letter or digit, and the loop skips past it:
    // 0x83 0x42 gives "%83%42", not "%83B"; a lead byte at the very end is encoded alone.
    if (bytes[i] >= 0x82 && bytes[i] <= 0xFD && i + 1 < size && bytes[i + 1] > 0x41) {
      ++i;
      encoded += "%" + toHex(bytes + i, 1);
    }
  }
  return encoded;
}
