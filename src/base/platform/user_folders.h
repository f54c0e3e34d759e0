#pragma once

#include <string>

namespace tarvo::platform {

// The user's roaming application-data folder (Windows: CSIDL_APPDATA;
// POSIX: $XDG_DATA_HOME, else ~/.local/share), without a trailing
// separator. Neither created nor checked. Empty when it cannot be found.
std::wstring roaming_app_data_folder();

// Makes the roaming application-data folder exist, as it always does on
// Windows. POSIX: the XDG rule, each missing folder is created with mode
// 0700; an existing one keeps its mode. True when the folder is there
// afterwards. Any thread.
bool create_roaming_app_data_folder();

}  // namespace tarvo::platform
