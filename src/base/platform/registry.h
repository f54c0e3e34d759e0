#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/platform/status.h"

// A registry with the semantics of the Windows one that callers rely on:
// keys opened under the current user's or the machine's root, values read
// into a buffer of a given size. Status codes are those of error_codes.h.
//
// POSIX keeps it as files: the current user's root is $XDG_CONFIG_HOME
// (else ~/.config) + "/tarvo/registry/", the machine's root is
// "/etc/xdg/tarvo/registry/" (or $TARVO_MACHINE_REGISTRY_DIR when set, for
// tests). A key is a folder (each "\" of its path a "/"), a value a file of
// the same name holding its data bytes. Value types are not kept. Names are
// compared by their bytes, so case matters here, unlike on Windows. Only a
// regular file is a value: a link, FIFO or device at a value's name reads as
// absent, and a write replaces it instead of writing through it.
//
// Stateless apart from the open key; any thread, one at a time per key.

namespace tarvo::platform {

enum RegistryRoot { kCurrentUser, kLocalMachine };

enum RegistryAccess : unsigned {
  kRegistryRead = 1,      // query values
  kRegistrySetValue = 2,  // set and delete values
};

struct RegistryKeyData;

// An open key, closed with the object (or by close). Move-only.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { close(); }
  RegistryKey(RegistryKey&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
      close();
      data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens an existing key, closing the one held first. kErrorFileNotFound
  // when it does not exist, kErrorAccessDenied when the access cannot be
  // granted, kErrorInvalidParameter for a path with a "." or ".." part or a
  // "/". Paths are UTF-8 (narrow) or wide; both name the same key.
  Status open(RegistryRoot root, const std::string& path, unsigned access);
  Status open(RegistryRoot root, const std::wstring& path, unsigned access);

  // Opens a key for reading and setting values, creating it and its parents
  // when missing.
  Status create(RegistryRoot root, const std::string& path);

  bool is_open() const { return data_ != nullptr; }
  void close();

  // Reads a value's bytes. *size is the buffer's size on the way in and the
  // data's size on the way out. Data larger than the buffer gives
  // kErrorMoreData (with the needed size in *size and the buffer's contents
  // undefined); a null buffer just reports the size. An absent value gives
  // kErrorFileNotFound. The wide form differs only in how the name is given:
  // wide string data is stored as UTF-16LE bytes, as Windows stores it.
  Status query_value(const std::string& name, void* data, std::uint32_t* size) const;
  Status query_value(const std::wstring& name, void* data, std::uint32_t* size) const;

  // Replaces a value's bytes (string data includes its terminating NUL).
  Status set_value(const std::string& name, const void* data, std::uint32_t size) const;

  Status delete_value(const std::string& name) const;

 private:
  RegistryKeyData* data_ = nullptr;
};

}  // namespace tarvo::platform
