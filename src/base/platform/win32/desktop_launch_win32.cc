#include "base/platform/desktop_launch.h"

#include <windows.h>

#include "base/platform/win32/command_line_win32.h"

namespace tarvo::platform {
namespace {

bool running_elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != 0;
  CloseHandle(token);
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
DWORD shell_token(HANDLE* token) {
  *token = nullptr;
  const DWORD pid = shell_process_id();
  if (pid == 0) return ERROR_NOT_FOUND;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError();
  HANDLE process_token = nullptr;
  DWORD error = 0;
  if (!OpenProcessToken(process, TOKEN_DUPLICATE, &process_token)) {
    error = GetLastError();
  } else {
    const DWORD rights = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                         TOKEN_ADJUST_SESSIONID;
    if (!DuplicateTokenEx(process_token, rights, nullptr, SecurityImpersonation, TokenPrimary, token)) {
      error = GetLastError();
    }
    CloseHandle(process_token);
  }
  CloseHandle(process);
  return error;
}

}  // namespace

DesktopUserLookup find_desktop_user(DesktopUser* user) {
  *user = DesktopUser{};
  if (!running_elevated()) return DesktopUserLookup::kNotElevated;
  return shell_process_id() != 0 ? DesktopUserLookup::kFound : DesktopUserLookup::kNone;
}

int start_detached_process(const std::vector<std::string>& argv, const DesktopUser* user) {
  if (argv.empty() || argv[0].empty()) return ERROR_FILE_NOT_FOUND;
  // No application name: the program is looked up as the shell would,
  // on the PATH among others.
  std::wstring command_line = win32::join_command_line(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (user != nullptr) {
    HANDLE token = nullptr;
    if (const DWORD error = shell_token(&token)) return static_cast<int>(error);
    const BOOL started = CreateProcessWithTokenW(token, 0, nullptr, command_line.data(), 0, nullptr, nullptr,
                                                 &startup, &info);
    const DWORD error = started ? 0 : GetLastError();
    CloseHandle(token);
    if (!started) return static_cast<int>(error);
  } else if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &info)) {
    return static_cast<int>(GetLastError());
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

}  // namespace tarvo::platform
