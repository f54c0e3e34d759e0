#pragma once

#include <string>

// Folder and version of an installed client, as its installer registered
// them under "Software\Tarvo\TarvoOrvistel" (per user, and machine-wide by
// the rule below). Start-up makes one on the stack on the UI thread; it
// holds nothing, so any thread may use one. Failures are silent: the
// result is the default.
class ClientRegistry {
 public:
  static constexpr const char* kKeyPath = "Software\\Tarvo\\TarvoOrvistel";
  static constexpr const char* kVersionValue = "Version";      // ANSI text
  static constexpr const char* kInstallDirValue = "installDir";  // wide text
  static constexpr const char* kDefaultVersion = "7.45.0";

  ClientRegistry() {}
  ~ClientRegistry() {}

  // The registered folder when it names an existing directory, else empty.
  // The machine-wide key is read only when the per-user value cannot be
  // read and either the system predates Windows Vista or the flag is set;
  // a per-user value naming no directory ends the search.
  std::wstring get_install_dir(bool also_machine_wide);

  // The registered version text ("" for an empty value), else "7.45.0".
  // The machine-wide key is read by the same rule.
  std::string get_installed_version(bool also_machine_wide);
};

// The directory test of the toolkit's file-name class: trailing "\" and "/"
// are ignored (except the one of a root such as "C:\"), then the path must
// be an existing folder.
bool is_existing_directory(const std::wstring& path);

// The path that test looks at: the path without its trailing separators.
std::wstring without_trailing_separators(std::wstring path);
