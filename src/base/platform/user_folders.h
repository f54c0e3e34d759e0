#pragma once

#include <string>

namespace tarvo::platform {

// The user's roaming application-data folder (Windows: CSIDL_APPDATA;
// POSIX: $XDG_DATA_HOME, else ~/.local/share), without a trailing
// separator. Neither created nor checked. Empty when it cannot be found.
[[nodiscard]] std::wstring roaming_app_data_folder();

// A new folder of this run's own for downloaded files, readable by its owner
// only: below the user's cache folder (POSIX: $XDG_CACHE_HOME, else
// ~/.cache, + "/tarvo/downloads"), else below the system's temporary folder;
// never the current folder. UTF-8, no trailing separator; empty when none
// can be made.
[[nodiscard]] std::string create_run_download_folder();

// Removes a folder made by create_run_download_folder if it is empty; false
// when it is not removed.
[[nodiscard]] bool remove_run_download_folder(const std::string& utf8_path);

// Makes the roaming application-data folder exist, as it always does on
// Windows. POSIX: the XDG rule, each missing folder is created with mode
// 0700; an existing one keeps its mode. True when the folder is there
// afterwards. Any thread.
[[nodiscard]] bool create_roaming_app_data_folder();

}  // namespace tarvo::platform
