#pragma once

#include <string>
#include <vector>

namespace tarvo::platform {

// A started child process, as the platform names it (a process id here).
using ProcessId = long;

// Starts the program file at `program` (a path, not searched for) with argv
// as its arguments (argv[0] included), the caller's environment and current
// folder, inheriting no handles beyond the standard ones. True with *id set,
// or false with the system's error code in *error. Any thread.
//
// The exit status of a child is only kept for wait_for_process while
// SIGCHLD has its default disposition; the download engine sets it to
// "ignore" for the whole process and leaves it so, which throws the status
// away. So this call puts the default back before it starts the child.
bool spawn_process(const std::string& program, const std::vector<std::string>& argv, ProcessId* id, int* error);

// Blocks until the process has ended and returns its exit code; -1 when it
// was ended by a signal or cannot be waited for. Call once per process.
int wait_for_process(ProcessId id);

// Adds the owner's execute permission to a file; false with the system's
// error code in *error. The Windows half has nothing to do and returns true.
bool add_owner_execute(const std::string& utf8_path, int* error);

}  // namespace tarvo::platform
