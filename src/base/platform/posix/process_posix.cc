#include "base/platform/process.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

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

bool spawn_process(const std::string& program, const std::vector<std::string>& argv, ProcessId* id, int* error) {
  *id = 0;
  *error = 0;
  if (program.empty() || argv.empty()) {
    *error = ENOENT;
    return false;
  }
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
  // standard streams and nothing of ours (log file, engine sockets).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = 0;
  const int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    *error = result;
    return false;
  }
  *id = static_cast<ProcessId>(pid);
  return true;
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

bool add_owner_execute(const std::string& utf8_path, int* error) {
  *error = 0;
  struct stat info {};
  if (stat(utf8_path.c_str(), &info) != 0 || chmod(utf8_path.c_str(), info.st_mode | S_IXUSR) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

}  // namespace tarvo::platform
