#pragma once

#include <string>

// The package's command line, as the package expects it on every platform:
// "<package>" /I " " /S "<folder>" /P "0|1" /O "0|1" /E "0|1". Plain
// concatenation: nothing inside the path or the folder is escaped. Pure.
std::string build_install_command_line(const std::string& package_path, const std::string& install_folder,
                                       bool default_viewer, bool office_plugin, bool restart_explorer);
