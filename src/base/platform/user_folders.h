#pragma once

#include <string>

namespace tarvo::platform {

// The user's roaming application-data folder (Windows: CSIDL_APPDATA;
// POSIX: $XDG_DATA_HOME, else ~/.local/share), without a trailing
// separator. Neither created nor checked. Empty when it cannot be found.
std::wstring roaming_app_data_folder();

}  // namespace tarvo::platform
