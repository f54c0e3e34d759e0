#include "base/platform/autostart.h"

#include <windows.h>

#include "base/platform/error_codes.h"
#include "base/platform/wide_text.h"

namespace tarvo::platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring wide(const std::string& text) { return utf8_to_wide(text.data(), text.size()); }

LSTATUS open_run_key(HKEY* key) { return RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, key); }

}  // namespace

long autostart_open() {
  HKEY key = nullptr;
  const LSTATUS result = open_run_key(&key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

long autostart_write(const std::string& name, const std::string& program_path) {
  if (name.find('\0') != std::string::npos) return kErrorInvalidParameter;
  HKEY key = nullptr;
  LSTATUS result = open_run_key(&key);
  if (result != ERROR_SUCCESS) return result;
  const std::wstring value = wide(program_path);
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  result = RegSetValueExW(key, wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  RegCloseKey(key);
  return result;
}

long autostart_delete(const std::string& name) {
  if (name.find('\0') != std::string::npos) return kErrorFileNotFound;
  HKEY key = nullptr;
  LSTATUS result = open_run_key(&key);
  if (result != ERROR_SUCCESS) return result;
  result = RegDeleteValueW(key, wide(name).c_str());
  RegCloseKey(key);
  return result;
}

}  // namespace tarvo::platform
