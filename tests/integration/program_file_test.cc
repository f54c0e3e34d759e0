// The platform layer's start of a checked program file, where the install
// runner's tests cannot reach: a set-up step of the start that fails.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/platform/process.h"
#include "support/temp_dir.h"

namespace {

using tarvo::platform::ProgramFile;
using tarvo::test::file_exists;
using tarvo::test::TempDir;
using tarvo::test::write_file;

std::string executable(const std::string& path, const std::string& script) {
  write_file(path, script);
  EXPECT_EQ(chmod(path.c_str(), 0700), 0);
  return path;
}

// The start puts the checked file at descriptor 3 and starts that. A file
// whose descriptor is at or above the open-file limit is one that the
// step refuses (EBADF), a real failure: the start must then be refused,
// and neither the file nor what the child would find at descriptor 3 (a
// program planted there, open across exec) may run.
TEST(ProgramFileTest, AStartWhoseFileCannotBeHandedOnRunsNothing) {
  TempDir dir;
  const std::string planted_ran = dir.file("planted ran");
  const std::string package_ran = dir.file("package ran");
  const std::string planted = executable(dir.file("planted"), "#!/bin/sh\n: > '" + planted_ran + "'\n");
  const std::string package = executable(dir.file("package"), "#!/bin/sh\n: > '" + package_ran + "'\nexit 5\n");

  const int saved3 = fcntl(3, F_DUPFD_CLOEXEC, 3);  // whatever the test program has there
  const int planted_fd = open(planted.c_str(), O_RDONLY);
  ASSERT_GE(planted_fd, 0);
  if (planted_fd != 3) {
    ASSERT_EQ(dup2(planted_fd, 3), 3);
    close(planted_fd);
  }

  // The program file opened above every number the limit will allow.
  constexpr int kLimit = 32;
  std::vector<int> fillers;
  for (int fd = open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0 && fd < kLimit;
       fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) {
    fillers.push_back(fd);
  }
  tarvo::platform::Result<ProgramFile> file = ProgramFile::open(package);
  for (int fd : fillers) close(fd);
  ASSERT_TRUE(file.ok()) << file.status().message();
  ASSERT_GE(file.value().native_handle(), kLimit);

  rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  tarvo::platform::Result<tarvo::platform::Process> refused = file.value().start({package});
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);

  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().system_error(), EBADF);
  EXPECT_EQ(refused.status().message(), "posix_spawn_file_actions_adddup2 failed: Bad file descriptor");
  // Within the limit the same file starts, and it alone runs.
  tarvo::platform::Result<tarvo::platform::Process> started = file.value().start({package});
  ASSERT_TRUE(started.ok()) << started.status().message();
  EXPECT_EQ(started.value().wait(), 5);
  EXPECT_TRUE(file_exists(package_ran));
  EXPECT_FALSE(file_exists(planted_ran)) << "the program at descriptor 3 ran";

  close(3);
  if (saved3 >= 0) {
    dup2(saved3, 3);
    close(saved3);
  }
}

}  // namespace
