#pragma once

#include <map>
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

}  // namespace tarvo::test
