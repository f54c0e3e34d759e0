#include "base/system/client_registry.h"

#include <cstdint>
#include <cstring>

#include "base/common/os_info.h"
#include "base/platform/error_codes.h"
#include "base/platform/file.h"
#include "base/platform/registry.h"
#include "base/system/system_helpers.h"
#include "base/system/utf16_bytes.h"

namespace platform = tarvo::platform;

namespace {

constexpr std::uint32_t kVersionBuffer = 256;
constexpr std::uint32_t kInstallDirBuffer = 1024;  // 512 UTF-16 units

// One open, query and close. True with the data's bytes in the buffer and
// their count in *size; data larger than the buffer counts as absent.
template <typename Text>
bool read_value(platform::RegistryRoot root, const Text& key_path, const Text& name, char* buffer,
                std::uint32_t* size) {
  platform::RegistryKey key;
  return key.open(root, key_path, platform::kRegistryRead).ok() && key.query_value(name, buffer, size).ok();
}

bool read_install_dir(platform::RegistryRoot root, std::wstring* text) {
  char buffer[kInstallDirBuffer] = {};
  std::uint32_t size = sizeof(buffer);
  if (!read_value(root, to_wide(ClientRegistry::kKeyPath), to_wide(ClientRegistry::kInstallDirValue), buffer,
                  &size)) {
    return false;
  }
  *text = utf16le_text(buffer, size);
  return true;
}

}  // namespace

std::wstring without_trailing_separators(std::wstring path) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  while (path.size() > 1 && separator(path.back())) {
    if (path.size() == 3 && path[1] == L':') break;  // "C:\" keeps its root
    path.pop_back();
  }
  return path;
}

bool is_existing_directory(const std::wstring& path) {
  return platform::is_directory(to_narrow(without_trailing_separators(path)));
}

std::string ClientRegistry::get_installed_version(bool also_machine_wide) {
  std::string result = kDefaultVersion;
  const bool vista_or_later = isWindowsVistaOrLater();

  char buffer[kVersionBuffer] = {};
  std::uint32_t size = sizeof(buffer);
  if (read_value<std::string>(platform::kCurrentUser, kKeyPath, kVersionValue, buffer, &size)) {
    // The stored text keeps its NUL; an empty value stays empty.
    if (size > 0 && buffer[size - 1] == '\0') --size;
    return std::string(buffer, size);
  }

  if (!vista_or_later || also_machine_wide) {
    std::memset(buffer, 0, sizeof(buffer));
    size = sizeof(buffer);
    if (read_value<std::string>(platform::kLocalMachine, kKeyPath, kVersionValue, buffer, &size)) {
      result.assign(buffer, strnlen(buffer, size));
    }
  }
  return result;
}

std::wstring ClientRegistry::get_install_dir(bool also_machine_wide) {
  const bool vista_or_later = isWindowsVistaOrLater();

  std::wstring text;
  if (read_install_dir(platform::kCurrentUser, &text)) {
    // A registered folder that is gone means no client, whatever the
    // machine-wide key says.
    return is_existing_directory(text) ? text : std::wstring();
  }

  if ((!vista_or_later || also_machine_wide) && read_install_dir(platform::kLocalMachine, &text) &&
      is_existing_directory(text)) {
    return text;
  }
  return {};
}
