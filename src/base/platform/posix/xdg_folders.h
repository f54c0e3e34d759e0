#pragma once

#include <string>

// The XDG base folders the POSIX layer keeps its per-user files in.
// Internal to posix/. Read the environment on every call.

namespace tarvo::platform::posix {

// $HOME when it is an absolute path, else the home folder of the effective
// user's account when that is; empty when neither is known. Relative
// values count as unset, as the XDG rules have it for their variables.
[[nodiscard]] std::string home_folder();

// $XDG_CONFIG_HOME when it is an absolute path, else home + "/.config";
// empty without a home. Never ends with "/" (unless it is "/").
[[nodiscard]] std::string xdg_config_home();

// $XDG_DATA_HOME when absolute, else home + "/.local/share"; as above.
[[nodiscard]] std::string xdg_data_home();

// $XDG_CACHE_HOME when absolute, else home + "/.cache"; as above.
[[nodiscard]] std::string xdg_cache_home();

}  // namespace tarvo::platform::posix
