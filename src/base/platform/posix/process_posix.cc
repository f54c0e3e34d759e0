#include "base/platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "base/platform/posix/error_map.h"
#include "base/platform/posix/folder_trust.h"
#include "base/platform/posix/scoped_posix.h"

// Older C library headers lack it; older kernels refuse it (EINVAL).
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

extern char** environ;

namespace tarvo::platform {

struct ProgramFileData {
  posix::ScopedFd fd;
};

struct ProcessData {
  pid_t pid = -1;
};

namespace {

// SIGCHLD ignored, as a parent may hand it down across exec, makes the
// system reap our children itself: waitpid then finds none.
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

Status refused(std::string reason) { return Status(kErrorAccessDenied, kErrorAccessDenied, std::move(reason)); }

// The first `size` bytes of the file in memory of our own, sealed against
// any change, or none where the system cannot make one (memfd_create
// missing or refused, as with vm.memfd_noexec = 2, or out of memory).
posix::ScopedFd sealed_copy(int source, off_t size) {
  posix::ScopedFd copy(memfd_create("package", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC));
  if (!copy.is_valid() && errno == EINVAL) copy.reset(memfd_create("package", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy.is_valid()) return {};
  off_t offset = 0;
  while (offset < size) {
    const ssize_t sent = sendfile(copy.get(), source, &offset, static_cast<std::size_t>(size - offset));
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return {};
    if (sent == 0) break;  // the file is shorter now: the copy is what it holds
  }
  if (fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return {};
  return copy;
}

// The named posix_spawn step failed with the errno.
Status spawn_step_failed(const char* step, int error) {
  return Status(static_cast<ErrorCode>(posix::error_code_from_errno(error)), error,
                std::string(step) + " failed: " + std::strerror(error));
}

// posix_spawn's attributes and file actions, each destroyed with the object
// once made. Every step must hold, or the start is refused: without one
// the child could run with the signals we ignore or, without the dup2,
// start whatever descriptor 3 holds in place of the checked file.
class SpawnSetup {
 public:
  // The program file's number in the child, which it is started from.
  static constexpr int kProgramDescriptor = 3;

  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (actions_made_) posix_spawn_file_actions_destroy(&actions);
    if (attributes_made_) posix_spawnattr_destroy(&attributes);
  }

  Status make(int program_fd) {
    int error = posix_spawnattr_init(&attributes);
    if (error != 0) return spawn_step_failed("posix_spawnattr_init", error);
    attributes_made_ = true;
    // A signal ignored here (as in a program whose parent started it so)
    // would stay ignored across the exec, and a blocked one blocked; the
    // package starts with the defaults, as a freshly started program.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
    if ((error = posix_spawnattr_setsigdefault(&attributes, &defaults)) != 0) {
      return spawn_step_failed("posix_spawnattr_setsigdefault", error);
    }
    sigset_t no_mask;
    sigemptyset(&no_mask);
    if ((error = posix_spawnattr_setsigmask(&attributes, &no_mask)) != 0) {
      return spawn_step_failed("posix_spawnattr_setsigmask", error);
    }
    if ((error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)) != 0) {
      return spawn_step_failed("posix_spawnattr_setflags", error);
    }

    // Like a Windows start without handle inheritance: the child gets the
    // standard streams and nothing of ours (log file, engine sockets), but
    // the program file at a fixed number. It stays open after the exec
    // because an interpreter reads a script through the name the kernel
    // hands it, /proc/self/fd/3; the path would name whatever file is
    // there by then. When the file already is descriptor 3, dup2 onto
    // itself still clears its close-on-exec flag.
    if ((error = posix_spawn_file_actions_init(&actions)) != 0) {
      return spawn_step_failed("posix_spawn_file_actions_init", error);
    }
    actions_made_ = true;
    if ((error = posix_spawn_file_actions_adddup2(&actions, program_fd, kProgramDescriptor)) != 0) {
      return spawn_step_failed("posix_spawn_file_actions_adddup2", error);
    }
    if ((error = posix_spawn_file_actions_addclosefrom_np(&actions, kProgramDescriptor + 1)) != 0) {
      return spawn_step_failed("posix_spawn_file_actions_addclosefrom_np", error);
    }
    return Status::success();
  }

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;

 private:
  bool attributes_made_ = false;
  bool actions_made_ = false;
};

}  // namespace

Process::Process() = default;

// A child that has ended is reaped here, so that it leaves no zombie; one
// still running is let go.
Process::~Process() {
  if (data_ && !ended_) (void)take_end(false);
}

Process::Process(Process&& other) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (data_ && !ended_) (void)take_end(false);
    data_ = std::move(other.data_);
    ended_ = other.ended_;
    code_ = other.code_;
  }
  return *this;
}

bool Process::take_end(bool block) {
  int status = 0;
  pid_t result;
  do {
    result = waitpid(data_->pid, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return false;
  // Also when it cannot be waited for (no longer our child): it is over.
  ended_ = true;
  code_ = result > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

ProgramFile::ProgramFile() = default;
ProgramFile::~ProgramFile() = default;
ProgramFile::ProgramFile(ProgramFile&& other) noexcept = default;
ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept = default;

bool ProgramFile::is_open() const { return data_ && data_->fd.is_valid(); }

std::intptr_t ProgramFile::native_handle() const { return is_open() ? data_->fd.get() : -1; }

void ProgramFile::close() { data_.reset(); }

Result<ProgramFile> ProgramFile::open(const std::string& utf8_path) {
  const std::string::size_type slash = utf8_path.rfind('/');
  const std::string folder_path =
      slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : utf8_path.substr(0, slash);
  const std::string name = slash == std::string::npos ? utf8_path : utf8_path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return refused("not a regular file");
  Result<posix::TrustedFolder> folder = posix::open_trusted_folder(folder_path);
  if (!folder.ok()) return folder.status();

  // Non-blocking, so that a FIFO does not wait for a writer before fstat
  // can refuse it; a regular file reads the same either way.
  posix::ScopedFd fd(
      openat(folder.value().fd.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.is_valid()) {
    const int error = errno;
    return Status(static_cast<ErrorCode>(posix::error_code_from_errno(error)), error,
                  error == ELOOP ? std::string("the file is a symbolic link")
                                 : std::string("cannot open the file: ") + std::strerror(error));
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return refused("not a regular file");
  // Someone else's file, or one with a second name elsewhere, can be
  // written by someone else.
  if (info.st_uid != geteuid()) return refused("the file belongs to another user");
  if (info.st_nlink != 1) return refused("the file has more than one name (hard links)");
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  ProgramFile file;
  file.data_ = std::make_unique<ProgramFileData>();
  file.data_->fd = std::move(fd);
  return file;
}

Status ProgramFile::seal() {
  if (!is_open()) return posix::status_from_errno(EBADF);
  const int fd = data_->fd.get();
  struct stat info {};
  if (fstat(fd, &info) != 0 || fchmod(fd, (info.st_mode | S_IXUSR) & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777) != 0) {
    const int error = errno;
    return Status(static_cast<ErrorCode>(posix::error_code_from_errno(error)), error,
                  std::string("cannot take the write permissions away: ") + std::strerror(error));
  }
  // A process of the same user could still give the write permission back
  // and change the file between the check and the start; nobody can change
  // the sealed copy. Without one, the file itself is checked and started.
  posix::ScopedFd copy = sealed_copy(fd, info.st_size);
  if (copy.is_valid()) data_->fd = std::move(copy);
  return Status::success();
}

Result<Process> ProgramFile::start(const std::vector<std::string>& argv) const {
  if (!is_open()) return posix::status_from_errno(EBADF);
  if (argv.empty()) return posix::status_from_errno(ENOENT);
  keep_child_exit_status();
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);

  SpawnSetup setup;
  const Status made = setup.make(data_->fd.get());
  if (!made.ok()) return made;

  pid_t pid = 0;
  const std::string program = "/proc/self/fd/" + std::to_string(SpawnSetup::kProgramDescriptor);
  const int result = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, args.data(), environ);
  if (result != 0) return posix::status_from_errno(result);
  Process process;
  process.data_ = std::make_unique<ProcessData>();
  process.data_->pid = pid;
  return process;
}

// A POSIX program gets its arguments only; the line is the Windows half's.
Result<Process> ProgramFile::start(const std::string& command_line, const std::vector<std::string>& argv) const {
  if (is_open() && command_line.empty()) return posix::status_from_errno(ENOENT);
  return start(argv);
}

}  // namespace tarvo::platform
