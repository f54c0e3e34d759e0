#include "base/platform/process.h"

#include <windows.h>

#include <map>
#include <mutex>

#include "base/platform/wide_text.h"
#include "base/platform/win32/command_line_win32.h"

namespace tarvo::platform {
namespace {

// A process id names the process only while a handle keeps it, so the
// handle is kept here from the start until the wait.
std::mutex handles_mutex;
std::map<ProcessId, HANDLE>& handles() {
  static std::map<ProcessId, HANDLE> started;
  return started;
}

}  // namespace

bool spawn_process(const std::string& program, const std::vector<std::string>& argv, ProcessId* id, int* error) {
  *id = 0;
  *error = 0;
  if (program.empty() || argv.empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  const std::wstring application = utf8_to_wide(program.data(), program.size());
  std::wstring command_line = win32::join_command_line(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info)) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  CloseHandle(info.hThread);
  *id = static_cast<ProcessId>(info.dwProcessId);
  std::lock_guard<std::mutex> guard(handles_mutex);
  handles()[*id] = info.hProcess;
  return true;
}

int wait_for_process(ProcessId id) {
  HANDLE process = nullptr;
  {
    std::lock_guard<std::mutex> guard(handles_mutex);
    auto found = handles().find(id);
    if (found == handles().end()) return -1;
    process = found->second;
    handles().erase(found);
  }
  DWORD code = 0;
  const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
  const bool read = ended && GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (!read) return -1;
  return static_cast<int>(code);
}

bool add_owner_execute(const std::string& /*utf8_path*/, int* error) {
  *error = 0;
  return true;
}

}  // namespace tarvo::platform
