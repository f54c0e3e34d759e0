#pragma once

#include <string>

// Adds the program to, or removes it from, the programs the current user's
// session starts at log-in, under the name of the path's stem. Failures log
// an ERROR line with the error code. True on success; removing an entry
// that does not exist fails. Any thread.
bool set_autostart(const std::string& program_path, bool enable);
