#pragma once

#include <string>

#include "base/platform/status.h"

// The current user's list of programs started at log-in. Windows keeps it
// as the values of HKCU "Software\Microsoft\Windows\CurrentVersion\Run";
// POSIX as XDG autostart entries, "$XDG_CONFIG_HOME/autostart/<name>.desktop"
// (else under ~/.config) whose Exec= line is the quoted program path.
// Status codes are those of error_codes.h. Any thread.

namespace tarvo::platform {

// Makes sure the list can be changed. The Run key always exists on Windows,
// so the POSIX folder is created when missing.
Status autostart_open();

// Adds or replaces the entry that starts the program (path bytes as given).
Status autostart_write(const std::string& name, const std::string& program_path);

// Removes the entry; kErrorFileNotFound when there is none.
Status autostart_delete(const std::string& name);

}  // namespace tarvo::platform
