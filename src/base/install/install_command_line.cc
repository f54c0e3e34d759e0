/*
 * Builds the package's command line from the package path in plain quotes followed by the
 * switches, each switch value quoted by the Windows rules.
 */
#include "base/install/install_command_line.h"

#include "base/system/command_line.h"

namespace {

std::string quoted(const std::string& text) { return quote_command_line_argument(text); }
// Options become the quoted text 1 or 0.
std::string flag(bool set) { return quoted(set ? "1" : "0"); }

}  // namespace

std::string build_install_command_line(const std::string& package_path, const std::string& install_folder,
                                       bool default_viewer, bool office_plugin, bool restart_explorer) {
  return "\"" + package_path + "\" " +
         build_install_switches(install_folder, default_viewer, office_plugin, restart_explorer);
}

std::string build_install_switches(const std::string& install_folder, bool default_viewer, bool office_plugin,
                                   bool restart_explorer) {
  // /I always carries a quoted blank; for example folder C:\App with only the viewer option set
  // gives /I " " /S "C:\App" /P "1" /O "0" /E "0".
  return "/I " + quoted(" ") + " " + "/S " + quoted(install_folder) + " " + "/P " + flag(default_viewer) + " " + "/O " +
         flag(office_plugin) + " " + "/E " + flag(restart_explorer);
}
