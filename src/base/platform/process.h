#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/platform/status.h"

namespace tarvo::platform {

struct ProcessData;
struct ProgramFileData;

// A started child process, owned until it has been waited for: the process
// handle on Windows, the child that is ours to reap here. Move-only; any
// thread, one at a time.
class Process {
 public:
  Process();
  // Does not wait: a child still running is let go (here it is reaped when
  // it has already ended).
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // A process was started into this object (and not moved away).
  bool is_valid() const { return data_ != nullptr; }
  // True until the process has ended; never waits.
  bool is_running();
  // Blocks until the process has ended and returns its exit code: -1 when
  // it was ended by a signal, cannot be waited for, or is not valid. Later
  // calls return the same code.
  int wait();
  // The exit code once is_running has turned false or wait has returned;
  // -1 before that.
  int exit_code() const { return data_ && ended_ ? code_ : -1; }

 private:
  friend class ProgramFile;
  // Takes the process's end in when it has ended (waiting for it when
  // `block` is set); false while it runs. Each half has its own.
  bool take_end(bool block);

  std::unique_ptr<ProcessData> data_;
  bool ended_ = false;
  int code_ = -1;
};

// A program file opened once, so that the bytes whose signature was checked
// (check_code_signature) are the bytes started, even when another file is
// renamed over its path or the file is written meanwhile. Move-only; closes
// what it holds with the object. Any thread, one at a time.
//
// Here the package is opened relative to its folder, which must be one
// whose entries only the effective user or root can change (every folder
// above it too; see PrivateFolder), and the file must belong to the
// effective user and have no other name (hard link). seal takes its write
// permissions away and reads it into a sealed in-memory copy that nobody,
// the owner and root included, can change; the check and the start read
// that copy. The copy is started through its descriptor (/proc/self/fd/3 in
// the child), so a program run by an interpreter ("#!") gets that name as
// its script path ($0) instead of argv[0]. The Windows half holds the
// handle without write or delete sharing until the process has started, so
// that nobody can change or replace the file in between.
class ProgramFile {
 public:
  ProgramFile();
  ~ProgramFile();
  ProgramFile(ProgramFile&& other) noexcept;
  ProgramFile& operator=(ProgramFile&& other) noexcept;
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;

  // Opens a regular file for reading, not through a symbolic link; a FIFO
  // or a device is refused without waiting for it. When it cannot be
  // opened, the status's message() says why ("cannot open the file: ...",
  // "the file is a symbolic link", "not a regular file", here also "the
  // file belongs to another user", "the file has more than one name", or
  // the folder's problem, "the folder ... belongs to another user").
  static Result<ProgramFile> open(const std::string& utf8_path);

  bool is_open() const;
  // The system's handle of what is open: a file descriptor here, a HANDLE
  // in the Windows half (-1, INVALID_HANDLE_VALUE there too, when closed).
  // Still owned by this object.
  std::intptr_t native_handle() const;

  // Call before check_code_signature. Adds the owner's execute permission
  // and takes every write permission away (a failure, whose message() says
  // so, means the file must not be trusted), then, where the system
  // offers it, holds a sealed copy of the bytes in place of the file. The
  // Windows half has nothing to do and succeeds.
  Status seal();

  // Starts the file with argv as its arguments (argv[0] included), the
  // caller's environment and current folder, inheriting no handles beyond
  // the standard ones and, here, the file itself as descriptor 3. The
  // process, or a status whose system_error() is the system's error code.
  // Here a step of the start's set-up that fails (the signal defaults, the
  // file at descriptor 3) refuses the start, nothing runs, and message()
  // names the step.
  //
  // The exit status of a child is only kept for Process while SIGCHLD is
  // not ignored. A program started by a parent that ignores SIGCHLD starts
  // with it ignored (exec keeps an ignored signal so), and the system then
  // reaps its children at once and throws their status away. So this call
  // puts the default back before it starts the child.
  Result<Process> start(const std::vector<std::string>& argv) const;

  // The same start with the program's command line in both its forms, as
  // the install runner has them: the Windows half hands CreateProcessW
  // `command_line` (UTF-8, as UTF-16) exactly as it is, since a Windows
  // program may read its raw command line (GetCommandLineW) instead of
  // its split arguments; here the file is started with `argv`. The two
  // should say the same: argv is the line split by the Windows rules,
  // argv[0] the file's own name (which a line cannot carry when it holds a
  // quote). Either one empty is refused like an empty argv above.
  Result<Process> start(const std::string& command_line, const std::vector<std::string>& argv) const;

  void close();

 private:
  std::unique_ptr<ProgramFileData> data_;
};

}  // namespace tarvo::platform
