#pragma once

#include <string>

// Starts a program with the desktop user's normal rights, so an installer
// running elevated does not hand its rights on. The command line (UTF-8)
// follows the Windows rules: its first token names the program.
//
// Running as root for a desktop user (sudo, pkexec), the program runs as
// that user; not elevated, it runs as the caller; root with no such user,
// nothing starts ("launch_with_normal_privilege explorerPid == 0"). Every
// start attempt logs its error code at DEBUG (0 on success). The program is
// not waited for. True when it was started. Any thread.
bool launch_with_normal_privilege(const std::string& command_line);
