#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::test {

struct ProcessResult {
  int exit_code = -1;       // WEXITSTATUS, or -1 when killed or not started
  bool timed_out = false;   // killed after the time limit
  std::string output;       // standard output and standard error together
};

// Runs a program to its end (killed after timeout_seconds), with extra
// environment variables, in the given working folder (empty: the current).
ProcessResult run_process(const std::vector<std::string>& argv, int timeout_seconds = 60,
                          const std::map<std::string, std::string>& environment = {},
                          const std::string& working_dir = "");

// A program started as a child that the test can watch and signal while it
// runs; its output goes to a file. The destructor kills a run that is
// still going.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
               const std::string& working_dir, const std::string& output);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running();
  void Signal(int signal) const;
  // The exit code once it has ended by itself within the time; nullopt when
  // it was still running (it is killed then) or ended by a signal.
  std::optional<int> Wait(int seconds);

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

}  // namespace tarvo::test
