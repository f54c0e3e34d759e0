#include "base/platform/wide_text.h"

#include <cstdint>

namespace tarvo::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at the front of [p, end), or 0 when the
// bytes there do not start one (overlong forms and surrogates are invalid).
std::size_t valid_sequence(const unsigned char* p, const unsigned char* end, char32_t* out) {
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *out = value;
  return length;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::wstring utf8_to_wide(const char* bytes, std::size_t length) {
  std::wstring result;
  if (bytes == nullptr) return result;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = p + length;
  result.reserve(length);
  while (p < end) {
    char32_t c;
    const std::size_t taken = valid_sequence(p, end, &c);
    if (taken == 0) {
      result += static_cast<wchar_t>(kReplacement);
      ++p;
    } else {
      result += static_cast<wchar_t>(c);
      p += taken;
    }
  }
  return result;
}

std::string wide_to_utf8(const std::wstring& text) {
  std::string result;
  for (wchar_t w : text) {
    if (w == L'\0') break;
    auto c = static_cast<char32_t>(static_cast<std::uint32_t>(w));
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    append_utf8(result, c);
  }
  return result;
}

}  // namespace tarvo::platform
