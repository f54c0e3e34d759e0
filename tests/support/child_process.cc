/*
 * Starts programs as forked children whose standard output and error share one descriptor.
 * run_process reads that output from a pipe until end of file or a deadline. ChildProcess sends it
 * to a file and lets the test poll, signal and wait. ChildProcess keeps the status reaped by
 * waitpid in status_ and ended_, which Running and Wait share.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/poll_until.h"

namespace tarvo::test {

namespace {

// In the forked child: output to `out`, the environment and folder given,
// then the program; exit code 127 where that cannot be done.
[[noreturn]] void exec_child(int out, const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& environment, const std::string& working_dir) {
  dup2(out, 1);
  dup2(out, 2);
  close(out);
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  // A failed chdir or execvp ends the child with 127 through _exit, so the forked copy never
  // returns into the caller's code.
  if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(127);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, int timeout_seconds,
                          const std::map<std::string, std::string>& environment,
                          const std::string& working_dir) {
  ProcessResult result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    close(pipe_fds[0]);
    exec_child(pipe_fds[1], argv, environment, working_dir);
  }
  // The parent closes its write end so that read returns 0, ending the loop, once the child's
  // copies are closed too.
  close(pipe_fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buffer[4096];
  for (;;) {
    // The remaining time is recomputed on each pass, so poll never waits past the deadline; at
    // zero the child is killed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd pfd{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0) continue;
    if (ready == 0) continue;
    const ssize_t n = read(pipe_fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A timed-out or signalled child leaves exit_code at -1.
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                           const std::string& working_dir, const std::string& output) {
  pid_ = fork();
  if (pid_ != 0) return;
  exec_child(open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), argv, environment, working_dir);
}

ChildProcess::~ChildProcess() {
  if (!Running()) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
}

bool ChildProcess::Running() {
  if (ended_ || pid_ <= 0) return false;
  // ended_ latches once waitpid has reaped the child, so status_ is kept and waitpid is not called
  // again for that pid.
  ended_ = waitpid(pid_, &status_, WNOHANG) == pid_;
  return !ended_;
}

void ChildProcess::Signal(int signal) const { kill(pid_, signal); }

std::optional<int> ChildProcess::Wait(int seconds) {
  if (!poll_until([this] { return !Running(); }, std::chrono::seconds(seconds))) return std::nullopt;
  if (!WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

}  // namespace tarvo::test
