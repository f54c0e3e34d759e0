#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/system/launch_with_normal_privilege.h"
#include "support/log_capture.h"
#include "support/poll_until.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using tarvo::test::file_exists;
using tarvo::test::read_file;

// Waits for a file the started program writes (it is not waited for by
// the code under test, so the test has to).
std::string wait_for_file(const std::string& path) {
  tarvo::test::poll_until([&] { return file_exists(path); }, std::chrono::seconds(20), std::chrono::milliseconds(20));
  return read_file(path);
}

uid_t nobody_uid() {
  const passwd* entry = getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : static_cast<uid_t>(-1);
}

// A folder every user may write, with a non-ASCII name, for the started
// programs' output.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_dir = dir.file("ausgabe \xE6\x96\x87\xE4\xBB\xB6");
    ASSERT_EQ(mkdir(out_dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(out_dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    env.set("PKEXEC_UID", std::nullopt);
  }

  // A quoted sh script (Windows quoting: it holds no double quote) that
  // writes its identity to out once the file "go" exists.
  std::string identity_command(const std::string& shell) const {
    const std::string d = "'" + out_dir + "'";
    return shell + " -c \"while [ ! -e " + d + "/go ]; do sleep 0.02; done; " + "(id -u; id -g; id -G; echo $HOME) > " +
           d + "/out.tmp && mv " + d + "/out.tmp " + d + "/out\"";
  }

  std::string out() const { return out_dir + "/out"; }
  void release() const { tarvo::test::write_file(out_dir + "/go", ""); }

  tarvo::test::TempDir dir;
  tarvo::test::ScopedEnv env;
  std::string out_dir;
};

TEST_F(LaunchTest, RootStartsTheProgramAsTheDesktopUserWithoutWaiting) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const uid_t nobody = nobody_uid();
  ASSERT_NE(nobody, static_cast<uid_t>(-1));
  const passwd* account = getpwuid(nobody);
  const std::string home = account->pw_dir;
  const gid_t group = account->pw_gid;
  env.set("SUDO_UID", std::to_string(nobody));
  // Give the installer a supplementary group the desktop user lacks, so a
  // child that kept the installer's groups would show it.
  std::vector<gid_t> saved_groups(static_cast<std::size_t>(getgroups(0, nullptr)));
  ASSERT_GE(getgroups(static_cast<int>(saved_groups.size()), saved_groups.data()), 0);
  const gid_t extra = 4242;
  ASSERT_EQ(setgroups(1, &extra), 0);

  tarvo::test::LogCapture log;
  const bool started = launch_with_normal_privilege(identity_command("/bin/sh"));
  ASSERT_EQ(setgroups(saved_groups.size(), saved_groups.data()), 0);
  ASSERT_TRUE(started);
  // The program is still waiting for "go": the call did not wait for it,
  // and left no child of ours behind to reap.
  EXPECT_FALSE(file_exists(out()));
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  release();
  const std::string n = std::to_string(nobody) + "\n";
  const std::string g = std::to_string(group) + "\n";
  EXPECT_EQ(wait_for_file(out()), n + g + g + home + "\n") << "uid, gid, groups and HOME of the desktop user";
  EXPECT_NE(log.text().find("[DEBUG] CreateProcessWithTokenW error : 0\r\n"), std::string::npos);
}

// Runs the call in a child that is not root (dropped to "nobody" when the
// test runs as root). The caller's SUDO_UID names root: a process that is
// not elevated must not act on it.
TEST_F(LaunchTest, NotElevatedTheProgramRunsAsTheCaller) {
  env.set("SUDO_UID", "0");
  const std::string command = identity_command("sh");
  uid_t caller = getuid();
  if (geteuid() == 0) {
    caller = nobody_uid();
    ASSERT_NE(caller, static_cast<uid_t>(-1));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const passwd* account = getpwuid(caller);
      if (account == nullptr || setgroups(0, nullptr) != 0 || setgid(account->pw_gid) != 0 || setuid(caller) != 0) {
        _exit(3);
      }
      _exit(launch_with_normal_privilege(command) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  } else {
    ASSERT_TRUE(launch_with_normal_privilege(command));
  }
  release();
  const std::string written = wait_for_file(out());
  EXPECT_EQ(written.substr(0, written.find('\n')), std::to_string(caller));
}

TEST_F(LaunchTest, RootWithoutADesktopUserStartsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  struct Case {
    std::optional<std::string> sudo_uid;
    std::optional<std::string> pkexec_uid;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"4000000000", std::nullopt},  // no such account
      {"abc", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, "4000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sudo_uid.value_or("-") + " / " + c.pkexec_uid.value_or("-"));
    tarvo::test::ScopedEnv case_env;
    case_env.set("SUDO_UID", c.sudo_uid);
    case_env.set("PKEXEC_UID", c.pkexec_uid);
    tarvo::test::LogCapture log;
    EXPECT_FALSE(launch_with_normal_privilege("/bin/sh -c \"touch '" + out() + "'\""));
    const std::string text = log.text();
    EXPECT_NE(text.find("[ERROR] launch_with_normal_privilege explorerPid == 0\r\n"), std::string::npos);
    EXPECT_EQ(text.find("CreateProcessWithTokenW"), std::string::npos) << "nothing was attempted";
  }
  EXPECT_FALSE(file_exists(out()));
}

TEST_F(LaunchTest, AProgramThatCannotRunFailsWithItsCode) {
  env.set("SUDO_UID", std::to_string(nobody_uid()));
  const std::string not_executable = dir.file("plain file");
  tarvo::test::write_file(not_executable, "#!/bin/sh\n");
  struct Case {
    std::string command;
    int code;
  };
  const Case cases[] = {
      {"/nonexistent/program arg", ENOENT},
      {"no-such-program-on-the-path", ENOENT},
      {"", EINVAL},  // no program at all
      {"\"" + not_executable + "\"", EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    tarvo::test::LogCapture log;
    EXPECT_FALSE(launch_with_normal_privilege(c.command));
    EXPECT_NE(log.text().find("[DEBUG] CreateProcessWithTokenW error : " + std::to_string(c.code) + "\r\n"),
              std::string::npos);
  }
}

}  // namespace
