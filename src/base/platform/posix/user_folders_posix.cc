/*
 * Finds the user's home and XDG base folders, and from them the platform's app-data, cache and
 * temporary folders. Each value is read from the environment on every call, and only absolute
 * values count. Home falls back on the effective user's account entry. An XDG folder falls back on
 * home plus a fixed suffix, and it is empty when there is no home.
 */
#include "base/platform/user_folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/platform/posix/file_helpers.h"
#include "base/platform/posix/xdg_folders.h"
#include "base/platform/wide_text.h"

namespace tarvo::platform {
namespace posix {
namespace {

std::string account_home() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // `sysconf` gives -1 when it has no suggested size, and 16384 bytes is used then.
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A lookup error, or no entry for the user, gives an empty home.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_dir != nullptr && found->pw_dir[0] == '/' ? found->pw_dir : "";
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The XDG rule: a relative or empty value is ignored.
std::string xdg_folder(const char* variable, const char* below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return without_trailing_slashes(value);
  const std::string home = home_folder();
  if (home.empty()) return {};
  // For example, HOME "/home/u/" with no `XDG_CONFIG_HOME` gives "/home/u/.config".
  return without_trailing_slashes(home) + below_home;
}

}  // namespace

std::string home_folder() {
  // A relative HOME would put the user's files below the current folder.
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  return account_home();
}

std::string xdg_config_home() { return xdg_folder("XDG_CONFIG_HOME", "/.config"); }

std::string xdg_data_home() { return xdg_folder("XDG_DATA_HOME", "/.local/share"); }

std::string xdg_cache_home() { return xdg_folder("XDG_CACHE_HOME", "/.cache"); }

}  // namespace posix

std::wstring roaming_app_data_folder() {
  const std::string folder = posix::xdg_data_home();
  // The UTF-8 folder is turned into a wide string for the Windows-shaped API; an empty folder
  // gives an empty string.
  return utf8_to_wide(folder.data(), folder.size());
}

std::string user_cache_folder() { return posix::xdg_cache_home(); }

std::string temporary_folder() {
  const char* temp = std::getenv("TMPDIR");
  // A relative or unset TMPDIR falls back on "/tmp", and the result has no trailing slash.
  return posix::without_trailing_slashes(temp != nullptr && temp[0] == '/' ? temp : "/tmp");
}

bool create_roaming_app_data_folder() {
  const std::string folder = posix::xdg_data_home();
  // Without a data home this reports false and makes nothing; missing folders are made with mode
  // 0700.
  return !folder.empty() && posix::create_folders(folder, 0700) == 0;
}

}  // namespace tarvo::platform
