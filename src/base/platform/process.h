#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/platform/status.h"

namespace tarvo::platform {

// A started child process, as the platform names it (a process id here).
using ProcessId = long;

// A program file opened once, so that the file whose signature was checked
// (check_code_signature) is the file started, even when another one is
// renamed over its path in between. Move-only; closes the file with the
// object. Any thread, one at a time.
//
// Here the file is started through its descriptor (/proc/self/fd/3 in the
// child), so a program run by an interpreter ("#!") gets that name as its
// script path ($0) instead of argv[0]. The Windows half holds the handle
// without write or delete sharing until the process has started, so that
// nobody can change or replace the file at its path in between.
class ProgramFile {
 public:
  ProgramFile() = default;
  ~ProgramFile();
  ProgramFile(ProgramFile&& other) noexcept;
  ProgramFile& operator=(ProgramFile&& other) noexcept;
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;

  // Opens a regular file for reading, not through a symbolic link; a FIFO
  // or a device is refused without waiting for it. When it cannot be
  // opened, the status's message() says why ("cannot open the file: ...",
  // "the file is a symbolic link", "not a regular file").
  static Result<ProgramFile> open(const std::string& utf8_path);

  bool is_open() const { return handle_ >= 0; }
  // The system's handle of the open file: a file descriptor here, a HANDLE
  // in the Windows half (-1, INVALID_HANDLE_VALUE there too, when closed).
  std::intptr_t native_handle() const { return handle_; }

  // Adds the owner's execute permission and takes the group's and others'
  // write permission away, so that nobody else can open the file to change
  // it; the status's system_error() is the system's error code. The
  // Windows half has nothing to do and succeeds.
  Status make_executable();

  // Starts the file with argv as its arguments (argv[0] included), the
  // caller's environment and current folder, inheriting no handles beyond
  // the standard ones and, here, the file itself as descriptor 3. The
  // child's id, or a status whose system_error() is the system's error code.
  //
  // The exit status of a child is only kept for wait_for_process while
  // SIGCHLD has its default disposition; the download engine sets it to
  // "ignore" for the whole process and leaves it so, which throws the
  // status away. So this call puts the default back before it starts the
  // child.
  Result<ProcessId> start(const std::vector<std::string>& argv) const;

  void close();

 private:
  explicit ProgramFile(std::intptr_t handle) : handle_(handle) {}

  std::intptr_t handle_ = -1;
};

// Blocks until the process has ended and returns its exit code; -1 when it
// was ended by a signal or cannot be waited for. Call once per process.
[[nodiscard]] int wait_for_process(ProcessId id);

}  // namespace tarvo::platform
