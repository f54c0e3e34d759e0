/*
 * Keeps programs in the current user's Run key, one value name per entry; each call opens the key
 * for setting values and closes it on return.
 */
#include "base/platform/autostart.h"

#include <windows.h>

#include "base/platform/error_codes.h"
#include "base/platform/wide_text.h"
#include "base/platform/win32/scoped_win32.h"

namespace tarvo::platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring wide(const std::string& text) { return utf8_to_wide(text.data(), text.size()); }

LSTATUS open_run_key(win32::ScopedKey* key) {
  // receive() lets the ScopedKey take the opened key when the statement ends, so every return
  // closes it.
  return RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key->receive());
}

}  // namespace

Status autostart_open() {
  win32::ScopedKey key;
  return win32::status_from_win32(open_run_key(&key));
}

Status autostart_write(const std::string& name, const std::string& program_path) {
  // The wide name is passed by c_str, so an embedded NUL would cut it short and name another
  // value.
  if (name.find('\0') != std::string::npos) return Status(kErrorInvalidParameter);
  win32::ScopedKey key;
  const LSTATUS result = open_run_key(&key);
  if (result != ERROR_SUCCESS) return win32::status_from_win32(result);
  const std::wstring value = wide(program_path);
  // The size is in bytes and counts the terminating NUL: a 10-character path gives 22 bytes.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return win32::status_from_win32(
      RegSetValueExW(key.get(), wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes));
}

Status autostart_delete(const std::string& name) {
  // A name holding a NUL can name no stored value, so it reads as not found.
  if (name.find('\0') != std::string::npos) return Status(kErrorFileNotFound);
  win32::ScopedKey key;
  const LSTATUS result = open_run_key(&key);
  if (result != ERROR_SUCCESS) return win32::status_from_win32(result);
  return win32::status_from_win32(RegDeleteValueW(key.get(), wide(name).c_str()));
}

}  // namespace tarvo::platform
