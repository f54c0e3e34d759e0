#include "base/platform/file.h"

#include <windows.h>

#include <cwchar>

#include "base/platform/wide_text.h"

namespace tarvo::platform {
namespace {

std::wstring wide(const std::string& text) { return utf8_to_wide(text.data(), text.size()); }

}  // namespace

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
  if (utf8_path.empty() || mode == nullptr) return nullptr;
  std::wstring wide_mode;
  for (const char* c = mode; *c != '\0'; ++c) wide_mode += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return _wfopen(wide(utf8_path).c_str(), wide_mode.c_str());
}

bool remove_file(const std::string& utf8_path) {
  return !utf8_path.empty() && DeleteFileW(wide(utf8_path).c_str()) != 0;
}

bool is_directory(const std::string& utf8_path) {
  if (utf8_path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide(utf8_path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace tarvo::platform
