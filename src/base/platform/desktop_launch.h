#pragma once

#include <string>
#include <vector>

#include "base/platform/status.h"

// Starting a program with the desktop user's normal rights: what Windows
// does with the shell's token, POSIX does by dropping from root to the
// user that sudo or pkexec ran the installer for. Any thread.

namespace tarvo::platform {

struct DesktopUser {
  unsigned uid = 0;
  unsigned gid = 0;
  std::vector<unsigned> groups;  // every group of the account, its own included
  std::string home;
};

enum class DesktopUserLookup {
  kNotElevated,  // not root: programs simply start as the caller
  kFound,        // root on behalf of the user filled in
  kNone,         // root, and no desktop user with an account is known
};

// Root: the account named by $SUDO_UID, else by $PKEXEC_UID (the first of
// them that is set decides).
[[nodiscard]] DesktopUserLookup find_desktop_user(DesktopUser* user);

// Starts argv[0] (searched on $PATH when it holds no "/") with the
// arguments, in a session of its own, and does not wait for it: the system
// reaps it. With a user, the process takes that user's groups, group, uid
// and HOME before the program runs. It keeps the environment, the current
// folder and the standard streams, and no other open file.
// Success once the program runs, else the failed step's error (its
// system_error() the errno here, the Win32 code on Windows).
Status start_detached_process(const std::vector<std::string>& argv, const DesktopUser* user);

}  // namespace tarvo::platform
