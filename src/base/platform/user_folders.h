#pragma once

#include <string>

namespace tarvo::platform {

// The user's roaming application-data folder (Windows: CSIDL_APPDATA;
// POSIX: $XDG_DATA_HOME, else ~/.local/share), without a trailing
// separator. Neither created nor checked. Empty when it cannot be found.
[[nodiscard]] std::wstring roaming_app_data_folder();

// The user's folder for data that may be thrown away (Windows:
// CSIDL_LOCAL_APPDATA; POSIX: $XDG_CACHE_HOME, else ~/.cache), without a
// trailing separator. Neither created nor checked; empty when unknown.
[[nodiscard]] std::string user_cache_folder();

// The system's temporary folder for this user (Windows: GetTempPathW;
// POSIX: $TMPDIR when it is an absolute path, else /tmp), without a
// trailing separator. Never the current folder.
[[nodiscard]] std::string temporary_folder();

// Makes the roaming application-data folder exist, as it always does on
// Windows. POSIX: the XDG rule, each missing folder is created with mode
// 0700; an existing one keeps its mode. True when the folder is there
// afterwards. Any thread.
[[nodiscard]] bool create_roaming_app_data_folder();

}  // namespace tarvo::platform
