/*
 * Starts a program detached from this process. When running as root, it can run the program as the
 * desktop user behind sudo or pkexec. find_desktop_user takes that user's id from the environment
 * and fills in the uid, gid, home and groups from the account database. start_detached_process
 * resolves the program on PATH, builds the argument and environment arrays, and double-forks so
 * the program is never this process's child. A close-on-exec pipe brings back an errno from any
 * failure before execve.
 */
#include "base/platform/desktop_launch.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/platform/posix/error_map.h"
#include "base/platform/posix/scoped_posix.h"

extern char** environ;

namespace tarvo::platform {
namespace {

bool parse_uid(const char* text, uid_t* uid) {
  if (text == nullptr || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // The first character must be a digit, which keeps out the signs and spaces strtoull would
  // accept. (uid_t)-1 and anything larger are refused.
  if (errno != 0 || *end != '\0' || value >= static_cast<unsigned long long>(static_cast<uid_t>(-1))) return false;
  *uid = static_cast<uid_t>(value);
  return true;
}

bool account_of(uid_t uid, DesktopUser* user) {
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // The size hint is -1 when the system gives none, and 16384 bytes is used then.
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  user->uid = found->pw_uid;
  user->gid = found->pw_gid;
  user->home = found->pw_dir != nullptr ? found->pw_dir : "";
  int count = 16;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // getgrouplist fails when the list does not fit and sets count to the size needed. The buffer
  // grows and the call is retried, giving up after four resizes or when count did not grow.
  for (int tries = 0; getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0; ++tries) {
    if (tries == 4 || count <= static_cast<int>(groups.size())) return false;
    groups.resize(static_cast<std::size_t>(count));
  }
  user->groups.assign(groups.begin(), groups.begin() + count);
  return true;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// What execvp would run, looked up before the fork so the child only has
// to call execve.
int resolve_program(const std::string& name, std::string* path) {
  // Returns an errno value, with 0 meaning found.
  if (name.empty()) return ENOENT;
  // Like execvp, a name containing a slash is used as given, with no search.
  if (name.find('/') != std::string::npos) {
    *path = name;
    return 0;
  }
  const char* search = std::getenv("PATH");
  const std::string folders = search != nullptr ? search : "/bin:/usr/bin";
  int error = ENOENT;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty PATH entry, as in "/bin::/usr/bin", stands for the current folder.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (is_executable_file(candidate)) {
      *path = candidate;
      return 0;
    }
    // A matching file that cannot be run turns the final error into EACCES instead of ENOENT,
    // unless a later folder has one that can be run.
    if (access(candidate.c_str(), F_OK) == 0) error = EACCES;
    if (end == std::string::npos) return error;
    start = end + 1;
  }
}

// _exit skips the atexit handlers and stdio buffers copied from the parent. The write's result
// cannot be acted on.
[[noreturn]] void report_and_exit(int fd, int error) {
  ssize_t ignored = write(fd, &error, sizeof(error));
  (void)ignored;
  _exit(127);
}

// Runs between fork and exec of a possibly threaded parent: only
// async-signal-safe calls, over data made before the fork.
[[noreturn]] void exec_child(int report_fd, const char* path, char* const* argv, char* const* envp,
                             const DesktopUser* user, const std::vector<gid_t>& groups) {
  sigset_t none;
  sigemptyset(&none);
  // The blocked-signal mask and an ignored SIGPIPE would both carry over through execve, so they
  // are reset to defaults first.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  if (user != nullptr) {
    // Groups and group first: once the uid is dropped they cannot change.
    if (setgroups(groups.size(), groups.data()) != 0) report_and_exit(report_fd, errno);
    if (setgid(user->gid) != 0) report_and_exit(report_fd, errno);
    if (setuid(user->uid) != 0) report_and_exit(report_fd, errno);
  }
  // Descriptors are marked close-on-exec rather than closed, so report_fd stays open to report a
  // failed execve.
  close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);  // the report pipe is closed by exec too
  execve(path, argv, envp);
  report_and_exit(report_fd, errno);
}

}  // namespace

DesktopUserLookup find_desktop_user(DesktopUser* user) {
  if (geteuid() != 0) return DesktopUserLookup::kNotElevated;
  // The first of these variables that is set decides the result. A malformed id or unknown account
  // gives kNone without trying the other variable.
  for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr) continue;
    uid_t uid = 0;
    if (!parse_uid(value, &uid) || !account_of(uid, user)) return DesktopUserLookup::kNone;
    return DesktopUserLookup::kFound;
  }
  return DesktopUserLookup::kNone;
}

Status start_detached_process(const std::vector<std::string>& argv, const DesktopUser* user) {
  if (argv.empty()) return posix::status_from_errno(EINVAL);
  std::string path;
  if (const int error = resolve_program(argv[0], &path)) return posix::status_from_errno(error);

  std::vector<char*> arguments;
  // Every array the child uses is built here, before fork, so the child allocates nothing.
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  const std::string home = user != nullptr ? "HOME=" + user->home : std::string();
  std::vector<char*> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // When running as another user, that user's home replaces HOME, and every other variable
    // passes through unchanged.
    if (user != nullptr && std::strncmp(*entry, "HOME=", 5) == 0) continue;
    environment.push_back(*entry);
  }
  if (user != nullptr) environment.push_back(const_cast<char*>(home.c_str()));
  environment.push_back(nullptr);

  std::vector<gid_t> groups;
  if (user != nullptr) groups.assign(user->groups.begin(), user->groups.end());

  // The grandchild reports a failure before exec through this pipe; exec
  // closes it, so end of file means the program runs.
  int report[2];
  // With O_CLOEXEC on both ends, a successful execve closes the write end without anything being
  // written.
  if (pipe2(report, O_CLOEXEC) != 0) return posix::status_from_errno(errno);
  posix::ScopedFd report_read(report[0]);
  posix::ScopedFd report_write(report[1]);
  const pid_t middle = fork();
  if (middle < 0) return posix::status_from_errno(errno);
  if (middle == 0) {
    // The middle process exits at once, so the program is adopted and
    // reaped by the system and never waited for here.
    report_read.reset();
    // setsid gives the program, forked next, a new session away from this process's terminal and
    // process group.
    setsid();
    const pid_t program = fork();
    if (program < 0) report_and_exit(report_write.get(), errno);
    if (program == 0) exec_child(report_write.get(), path.c_str(), arguments.data(), environment.data(), user, groups);
    _exit(0);
  }
  report_write.reset();
  int error = 0;
  ssize_t got;
  do {
    got = read(report_read.get(), &error, sizeof(error));
  } while (got < 0 && errno == EINTR);
  // Anything other than a whole int, end of file included, counts as the program running.
  if (got != static_cast<ssize_t>(sizeof(error))) error = 0;
  report_read.reset();
  // Waiting reaps the middle process, which exits right after its fork, so it never lingers as a
  // zombie.
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  return posix::status_from_errno(error);
}

}  // namespace tarvo::platform
