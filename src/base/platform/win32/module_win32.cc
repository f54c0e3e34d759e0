/*
 * Finds the module holding this code and its file path, and gives the Windows path conventions: a
 * backslash separator, .exe programs, and forward slashes turned into backslashes.
 */
#include "base/platform/module.h"

#include <windows.h>

#include <algorithm>

namespace tarvo::platform {

const void* own_module() {
  HMODULE module = nullptr;
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  // The function's own address names the module, and the reference count is left unchanged, so
  // nothing needs freeing.
  if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&own_module), &module)) return nullptr;
  return module;
}

std::wstring module_file_name(const void* module) {
  // The call truncates silently to the buffer, so grow until the path fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(const_cast<void*>(module)), buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut short. Starting from MAX_PATH
    // (260), the buffer doubles up to 33280 characters; a path that still fills it gives an empty
    // string.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

wchar_t path_separator() { return L'\\'; }

std::string program_file_extension() { return ".exe"; }

std::string native_path(const std::string& path) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '/', '\\');
  return native;
}

}  // namespace tarvo::platform
