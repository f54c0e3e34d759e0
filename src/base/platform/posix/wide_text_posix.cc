/*
 * Converts between UTF-8 and wide strings. `decode_one` reads one sequence at a time, and any
 * invalid one becomes U+FFFD. `append_utf8` writes a code point as 1 to 4 bytes. Going to UTF-8,
 * the text stops at its first NUL, and surrogates or values above U+10FFFF become U+FFFD.
 */
#include "base/platform/wide_text.h"

#include <cstdint>

namespace tarvo::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence at the front of [p, end). Returns the bytes taken;
// *out is U+FFFD for an invalid sequence, which takes its maximal valid
// prefix (at least one byte), the substitution Windows and Unicode use.
std::size_t decode_one(const unsigned char* p, const unsigned char* end, char32_t* out) {
  // `p` is before `end` here, since every caller checks that first.
  const unsigned char lead = p[0];
  *out = kReplacement;
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  // Only the second byte has a narrowed range. For E0 it must reach A0, which rules out overlong
  // forms; for ED it must stay at 9F or below, which rules out surrogates.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5 to FF and a stray continuation byte take one byte each, as U+FFFD.
    return 1;
  }
  std::size_t taken = 1;
  for (; taken < length; ++taken) {
    // A sequence cut off by the end yields U+FFFD for the bytes taken so far. For example, E2 82
    // at the end takes 2.
    if (p + taken >= end) return taken;
    const unsigned char c = p[taken];
    const unsigned char lo = taken == 1 ? low : 0x80;
    const unsigned char hi = taken == 1 ? high : 0xBF;
    if (c < lo || c > hi) return taken;
    // For example, E2 82 AC gives 2, then 0x82, then 0x20AC.
    value = (value << 6) | (c & 0x3F);
  }
  *out = value;
  return taken;
}

// Callers pass only code points up to U+10FFFF. For example, 0x20AC gives E2 82 AC.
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
    p += decode_one(p, end, &c);
    // Each decoded code point becomes one `wchar_t`.
    result += static_cast<wchar_t>(c);
  }
  return result;
}

std::string wide_to_utf8(const std::wstring& text) {
  std::string result;
  for (wchar_t w : text) {
    if (w == L'\0') break;
    auto c = static_cast<char32_t>(static_cast<std::uint32_t>(w));
    // For example, 0xD800 on its own is written as EF BF BD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    append_utf8(result, c);
  }
  return result;
}

}  // namespace tarvo::platform
