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
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_dir != nullptr ? found->pw_dir : "";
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
  return without_trailing_slashes(home) + below_home;
}

// A fresh folder (mode 0700) named stem + six random characters; empty when
// it cannot be made.
std::string unique_folder(const std::string& parent, const char* stem) {
  std::string pattern = parent + "/" + stem + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  return account_home();
}

std::string xdg_config_home() { return xdg_folder("XDG_CONFIG_HOME", "/.config"); }

std::string xdg_data_home() { return xdg_folder("XDG_DATA_HOME", "/.local/share"); }

std::string xdg_cache_home() { return xdg_folder("XDG_CACHE_HOME", "/.cache"); }

}  // namespace posix

std::wstring roaming_app_data_folder() {
  const std::string folder = posix::xdg_data_home();
  return utf8_to_wide(folder.data(), folder.size());
}

std::string create_run_download_folder() {
  const std::string cache = posix::xdg_cache_home();
  if (!cache.empty()) {
    const std::string parent = cache + "/tarvo/downloads";
    if (posix::create_folders(parent, 0700) == 0) {
      std::string folder = posix::unique_folder(parent, "run-");
      if (!folder.empty()) return folder;
    }
  }
  // Straight below the temporary folder: a shared parent there could be
  // someone else's.
  const char* temp = std::getenv("TMPDIR");
  const std::string temp_folder = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
  return posix::unique_folder(temp_folder, "tarvo-download-");
}

bool remove_run_download_folder(const std::string& utf8_path) {
  return !utf8_path.empty() && rmdir(utf8_path.c_str()) == 0;
}

bool create_roaming_app_data_folder() {
  const std::string folder = posix::xdg_data_home();
  return !folder.empty() && posix::create_folders(folder, 0700) == 0;
}

}  // namespace tarvo::platform
