/*
 * Converts between UTF-8 and UTF-16 in two Win32 calls: the first measures the result, and the
 * second fills a string of that size.
 */
#include "base/platform/wide_text.h"

#include <windows.h>

#include <climits>

namespace tarvo::platform {

std::wstring utf8_to_wide(const char* bytes, std::size_t length) {
  // Null, empty or longer-than-int input gives empty text, because the Win32 calls take an int
  // length.
  if (bytes == nullptr || length == 0 || length > INT_MAX) return {};
  // No flags: invalid sequences become U+FFFD instead of failing the call.
  const int size = static_cast<int>(length);
  const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes, size, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring result(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes, size, result.data(), needed);
  return result;
}

std::string wide_to_utf8(const std::wstring& text) {
  // Conversion stops at the first embedded NUL, so ab, NUL, cd gives ab.
  std::size_t length = text.find(L'\0');
  if (length == std::wstring::npos) length = text.size();
  if (length == 0 || length > INT_MAX) return {};
  const int size = static_cast<int>(length);
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string result(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), needed, nullptr, nullptr);
  return result;
}

}  // namespace tarvo::platform
