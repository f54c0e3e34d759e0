#include "base/platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "base/platform/posix/error_map.h"

extern char** environ;

namespace tarvo::platform {

namespace {

void keep_child_exit_status() {
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGCHLD, &default_action, nullptr);
  }
}

}  // namespace

ProgramFile::~ProgramFile() { close(); }

ProgramFile::ProgramFile(ProgramFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

void ProgramFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Result<ProgramFile> ProgramFile::open(const std::string& utf8_path) {
  // Non-blocking, so that a FIFO does not wait for a writer before fstat
  // can refuse it; a regular file reads the same either way.
  const int fd = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return Status(static_cast<ErrorCode>(posix::error_code_from_errno(error)), error,
                  error == ELOOP ? std::string("the file is a symbolic link")
                                 : std::string("cannot open the file: ") + std::strerror(error));
  }
  ProgramFile file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return Status(kErrorAccessDenied, kErrorAccessDenied, "not a regular file");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

Status ProgramFile::make_executable() {
  const int fd = static_cast<int>(handle_);
  struct stat info {};
  if (fd < 0) return posix::status_from_errno(EBADF);
  if (fstat(fd, &info) != 0 || fchmod(fd, (info.st_mode | S_IXUSR) & ~(S_IWGRP | S_IWOTH) & 07777) != 0) {
    return posix::status_from_errno(errno);
  }
  return Status::success();
}

Result<ProcessId> ProgramFile::start(const std::vector<std::string>& argv) const {
  if (handle_ < 0) return posix::status_from_errno(EBADF);
  if (argv.empty()) return posix::status_from_errno(ENOENT);
  keep_child_exit_status();
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);

  // The engine ignores SIGPIPE for itself; the package should start with
  // the defaults, as a freshly started program would.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // Like a Windows start without handle inheritance: the child gets the
  // standard streams and nothing of ours (log file, engine sockets), but
  // the program file at a fixed number, which it is started from. It stays
  // open after the exec because an interpreter reads a script through the
  // name the kernel hands it, /proc/self/fd/3; the path would name whatever
  // file is there by then. When the file already is descriptor 3, dup2
  // onto itself still clears its close-on-exec flag.
  constexpr int kProgramDescriptor = 3;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, static_cast<int>(handle_), kProgramDescriptor);
  posix_spawn_file_actions_addclosefrom_np(&actions, kProgramDescriptor + 1);

  pid_t pid = 0;
  const std::string program = "/proc/self/fd/" + std::to_string(kProgramDescriptor);
  const int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) return posix::status_from_errno(result);
  return static_cast<ProcessId>(pid);
}

int wait_for_process(ProcessId id) {
  int status = 0;
  pid_t result;
  do {
    result = waitpid(static_cast<pid_t>(id), &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

}  // namespace tarvo::platform
