/*
 * Starts a program and does not wait for it. It runs either under the current process's token or,
 * when a desktop user is passed, under a copy of the desktop shell's token. That lets an elevated
 * process launch the program with the shell user's normal rights. The desktop user is found
 * through the process that owns the shell window, and the lookup first requires this process to
 * run elevated.
 */
#include "base/platform/desktop_launch.h"

#include <windows.h>

#include "base/platform/win32/command_line_win32.h"
#include "base/platform/win32/scoped_win32.h"

namespace tarvo::platform {
namespace {

bool running_elevated() {
  win32::ScopedNullableHandle token;
  // Any failure to open or read the token counts as not elevated.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.receive())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok = GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size) != 0;
  return ok && elevation.TokenIsElevated != 0;
}

// The desktop shell's process: the owner of the shell window.
DWORD shell_process_id() {
  const HWND shell = GetShellWindow();
  if (shell == nullptr) return 0;
  DWORD pid = 0;
  GetWindowThreadProcessId(shell, &pid);
  return pid;
}

// A primary token with the shell's (the desktop user's normal) rights.
DWORD shell_token(win32::ScopedNullableHandle* token) {
  // Returns 0 on success, else a Win32 error code; with no shell window the error is
  // ERROR_NOT_FOUND.
  const DWORD pid = shell_process_id();
  if (pid == 0) return ERROR_NOT_FOUND;
  const win32::ScopedNullableHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  if (!process.is_valid()) return GetLastError();
  win32::ScopedNullableHandle process_token;
  if (!OpenProcessToken(process.get(), TOKEN_DUPLICATE, &process_token.receive())) return GetLastError();
  const DWORD rights = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                       TOKEN_ADJUST_SESSIONID;
  // The copy is made a primary token, the kind a new process is started with.
  if (!DuplicateTokenEx(process_token.get(), rights, nullptr, SecurityImpersonation, TokenPrimary,
                        &token->receive())) {
    return GetLastError();
  }
  return 0;
}

}  // namespace

DesktopUserLookup find_desktop_user(DesktopUser* user) {
  *user = DesktopUser{};
  if (!running_elevated()) return DesktopUserLookup::kNotElevated;
  return shell_process_id() != 0 ? DesktopUserLookup::kFound : DesktopUserLookup::kNone;
}

Status start_detached_process(const std::vector<std::string>& argv, const DesktopUser* user) {
  if (argv.empty() || argv[0].empty()) return Status(kErrorFileNotFound);
  // No application name: the program is looked up as the shell would,
  // on the PATH among others.
  std::wstring command_line = win32::join_command_line(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // Only whether user is null is looked at. Its contents are never read, and the token always
  // comes from the shell.
  if (user != nullptr) {
    win32::ScopedNullableHandle token;
    if (const DWORD error = shell_token(&token)) return win32::status_from_win32(error);
    // Both create calls get a writable buffer through command_line.data(), since they may change
    // the command line they are given.
    if (!CreateProcessWithTokenW(token.get(), 0, nullptr, command_line.data(), 0, nullptr, nullptr, &startup,
                                 &info)) {
      return win32::status_from_win32(GetLastError());
    }
  } else if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &info)) {
    return win32::status_from_win32(GetLastError());
  }
  // Not waited for: both handles go at once.
  const win32::ScopedNullableHandle thread(info.hThread);
  const win32::ScopedNullableHandle process(info.hProcess);
  return Status::success();
}

}  // namespace tarvo::platform
