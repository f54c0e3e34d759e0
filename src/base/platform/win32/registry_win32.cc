/*
 * Opens registry keys under the current-user or local-machine root, and reads, writes and deletes
 * their values through the Win32 registry calls. Each RegistryKey owns one heap RegistryKeyData.
 * open_key makes it and close deletes it. Every open or create closes the earlier key first. Each
 * value call tests the access bits recorded at opening before it touches the registry, so a key
 * opened only for reading refuses writes with access denied.
 */
#include "base/platform/registry.h"

#include <windows.h>

#include <utility>

#include "base/platform/error_codes.h"
#include "base/platform/wide_text.h"
#include "base/platform/win32/scoped_win32.h"

namespace tarvo::platform {

// The handle closes when this is deleted. access holds the kRegistry bits the caller asked for,
// and the value calls test these.
struct RegistryKeyData {
  win32::ScopedKey key;
  unsigned access = 0;
};

namespace {

std::wstring wide(const std::string& text) { return utf8_to_wide(text.data(), text.size()); }

// Any root other than kLocalMachine maps to HKEY_CURRENT_USER.
HKEY root_key(RegistryRoot root) { return root == kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Only the two known bits map to rights and other bits are dropped, so an access of 0 asks for no
// rights.
REGSAM rights(unsigned access) {
  REGSAM sam = 0;
  if ((access & kRegistryRead) != 0) sam |= KEY_QUERY_VALUE;
  if ((access & kRegistrySetValue) != 0) sam |= KEY_SET_VALUE;
  return sam;
}

// The same paths are refused as by the POSIX store, so callers see one set
// of results: no "." or ".." part and no "/".
bool is_key_path(const std::wstring& path) {
  if (path.find(L'/') != std::wstring::npos || path.find(L'\0') != std::wstring::npos) return false;
  std::size_t start = 0;
  // Using <= lets the loop run once more after the last separator, and that pass checks an empty
  // final part. An empty path or one ending in a backslash therefore passes. Example: a\..\b
  // splits into a, .. and b, and is refused at the second part.
  while (start <= path.size()) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(start, end - start);
    if (part == L"." || part == L"..") return false;
    start = end + 1;
  }
  return true;
}

bool is_value_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

Status open_key(RegistryRoot root, const std::wstring& path, unsigned access, bool create, RegistryKeyData** key) {
  // The path is checked before any registry call, so a bad path gives invalid-parameter and leaves
  // *key null.
  if (!is_key_path(path)) return Status(kErrorInvalidParameter);
  win32::ScopedKey handle;
  LSTATUS result;
  if (create) {
    result = RegCreateKeyExW(root_key(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, rights(access),
                             nullptr, &handle.receive(), nullptr);
  } else {
    result = RegOpenKeyExW(root_key(root), path.c_str(), 0, rights(access), &handle.receive());
  }
  if (result != ERROR_SUCCESS) return win32::status_from_win32(result);
  *key = new RegistryKeyData{std::move(handle), access};
  return Status::success();
}

Status query(const RegistryKeyData* key, const void* name, bool wide_name, void* data, std::uint32_t* size) {
  if (key == nullptr || size == nullptr) return Status(kErrorInvalidParameter);
  if ((key->access & kRegistryRead) == 0) return Status(kErrorAccessDenied);
  // A null buffer asks for the size only: a length of 0 makes the query report the byte count it
  // needs.
  DWORD length = data == nullptr ? 0 : *size;
  auto* bytes = static_cast<BYTE*>(data);
  // The narrow form is the A call: string data comes back in the ANSI code
  // page, as programs that read it so get it.
  const LSTATUS result =
      wide_name ? RegQueryValueExW(key->key.get(), static_cast<const wchar_t*>(name), nullptr, nullptr, bytes, &length)
                : RegQueryValueExA(key->key.get(), static_cast<const char*>(name), nullptr, nullptr, bytes, &length);
  // On ERROR_MORE_DATA, *size becomes the byte count needed while the Status still reports the
  // error, so the caller can retry with a larger buffer. Other failures leave *size unchanged.
  if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) *size = length;
  return win32::status_from_win32(result);
}

}  // namespace

Status RegistryKey::open(RegistryRoot root, const std::string& path, unsigned access) {
  // Closing first means a failed open leaves the key closed rather than still holding the old key.
  close();
  return open_key(root, wide(path), access, false, &data_);
}

Status RegistryKey::open(RegistryRoot root, const std::wstring& path, unsigned access) {
  close();
  return open_key(root, path, access, false, &data_);
}

Status RegistryKey::create(RegistryRoot root, const std::string& path) {
  close();
  return open_key(root, wide(path), kRegistryRead | kRegistrySetValue, true, &data_);
}

void RegistryKey::close() {
  delete data_;  // its key closes with it
  data_ = nullptr;
}

Status RegistryKey::query_value(const std::string& name, void* data, std::uint32_t* size) const {
  return query(data_, name.c_str(), false, data, size);
}

Status RegistryKey::query_value(const std::wstring& name, void* data, std::uint32_t* size) const {
  return query(data_, name.c_str(), true, data, size);
}

Status RegistryKey::set_value(const std::string& name, const void* data, std::uint32_t size) const {
  // A null buffer is accepted only with a size of 0, which writes an empty value.
  if (data_ == nullptr || (data == nullptr && size != 0)) return Status(kErrorInvalidParameter);
  if ((data_->access & kRegistrySetValue) == 0) return Status(kErrorAccessDenied);
  if (!is_value_name(name)) return Status(kErrorInvalidParameter);
  // The callers give bytes and no type (narrow text, UTF-16LE text, ...):
  // they are kept as they are, which both query forms give back unchanged.
  return win32::status_from_win32(
      RegSetValueExW(data_->key.get(), wide(name).c_str(), 0, REG_BINARY, static_cast<const BYTE*>(data), size));
}

Status RegistryKey::delete_value(const std::string& name) const {
  if (data_ == nullptr) return Status(kErrorInvalidParameter);
  if ((data_->access & kRegistrySetValue) == 0) return Status(kErrorAccessDenied);
  // A bad name reports not-found rather than invalid-parameter, as an absent value would.
  if (!is_value_name(name)) return Status(kErrorFileNotFound);
  return win32::status_from_win32(RegDeleteValueW(data_->key.get(), wide(name).c_str()));
}

}  // namespace tarvo::platform
