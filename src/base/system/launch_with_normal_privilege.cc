/*
 * Splits a command line and starts it detached. It starts as the found desktop user, with no user
 * when the lookup gives neither kFound nor kNone, and not at all for kNone.
 */
#include "base/system/launch_with_normal_privilege.h"

#include <vector>

#include "base/log/log.h"
#include "base/platform/desktop_launch.h"
#include "base/system/command_line.h"

bool launch_with_normal_privilege(const std::string& command_line) {
  tarvo::platform::DesktopUser user;
  const tarvo::platform::DesktopUserLookup lookup = tarvo::platform::find_desktop_user(&user);
  if (lookup == tarvo::platform::DesktopUserLookup::kNone) {
    // The log text names what Windows looks for: the desktop shell.
    log_write(LOG_ERROR, "launch_with_normal_privilege explorerPid == 0");
    return false;
  }

  const std::vector<std::string> arguments = split_utf8_command_line(command_line);
  const bool as_user = lookup == tarvo::platform::DesktopUserLookup::kFound;
  const tarvo::platform::Status started = tarvo::platform::start_detached_process(arguments, as_user ? &user : nullptr);
  // The system error is logged even when the start succeeds.
  log_write(LOG_DEBUG, "CreateProcessWithTokenW error : %lu", static_cast<unsigned long>(started.system_error()));
  return started.ok();
}
