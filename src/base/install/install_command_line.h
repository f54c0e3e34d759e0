#pragma once

#include <string>

// The package's command line, as the package expects it on every platform:
// "<package>" /I " " /S "<folder>" /P "0|1" /O "0|1" /E "0|1". Each value
// is quoted by the Windows rules (quote_command_line_argument), so a folder
// holding quotes, backslashes or blanks reaches the package as one argument;
// for ordinary text that is plain quotes. The package path, the program,
// stands in plain quotes: the Windows rules take it literally up to the
// next quote. Pure.
std::string build_install_command_line(const std::string& package_path, const std::string& install_folder,
                                       bool default_viewer, bool office_plugin, bool restart_explorer);

// The same line's switches alone, from /I to the end: the arguments after
// the program, whatever the package path holds. Pure.
std::string build_install_switches(const std::string& install_folder, bool default_viewer, bool office_plugin,
                                   bool restart_explorer);
