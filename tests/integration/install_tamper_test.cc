#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/download_manager/run_folder.h"
#include "base/install/install_app.h"
#include "install_packages.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/poll_until.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tarvo::test::file_exists;
using tarvo::test::LogCapture;
using tarvo::test::poll_until;
using tarvo::test::read_file;
using tarvo::test::run_process;
using tarvo::test::ScopedEnv;
using tarvo::test::sh_quote;
using tarvo::test::write_file;

using InstallAppTamperTest = tarvo::test::InstallPackageTest;

// A user id that no account has, standing in for another local user.
constexpr uid_t kOtherUser = 54321;

// A shell script run as its own process; killed and reaped with the object.
class Script {
 public:
  explicit Script(const std::string& text) {
    const char* argv[] = {"/bin/sh", "-c", text.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }
  ~Script() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

bool wait_for_file(const std::string& path) {
  return poll_until([&] { return file_exists(path); }, std::chrono::seconds(20), std::chrono::milliseconds(1));
}

// A process of the same user holds the package open for writing from the
// download on, waits for the execute bit (which the runner adds just
// before it reads the package) and writes its own script over the first
// bytes. Whichever comes first, the signed package runs or nothing does.
TEST_F(InstallAppTamperTest, RewriteWhenTheExecuteBitAppearsNeverRuns) {
  constexpr int kRuns = 30;
  const std::string marker = dir.file("attacker ran");
  const std::string ready = dir.file("attacker ready");
  const std::string payload = "#!/bin/sh\n: > " + sh_quote(marker) + "\nexit 4\n";
  std::map<int, int> outcomes;
  for (int run = 0; run < kRuns; ++run) {
    const std::string package = make_package(dir.file("setup.bin"), 6);
    std::remove(ready.c_str());
    LogCapture log;
    Script attacker("exec 3<>" + sh_quote(package) + " || exit 1\n: > " + sh_quote(ready) + "\nuntil [ -x " +
                    sh_quote(package) + " ]; do :; done\nprintf '%s' " + sh_quote(payload) + " >&3\n");
    ASSERT_TRUE(attacker.started());
    ASSERT_TRUE(wait_for_file(ready));
    InstallApp app;
    prepare(app, package);
    ASSERT_TRUE(app.Start());
    const int code = app.GetExitCode();
    ++outcomes[code];
    ASSERT_FALSE(file_exists(marker)) << "run " << run << ": the attacker's code ran";
    ASSERT_TRUE(code == 6 || code == -1) << "run " << run << ": " << code;
    if (code == -1) {
      EXPECT_TRUE(log.contains("the signature does not verify")) << run;
    }
    std::remove(package.c_str());
  }
  std::printf("of %d runs: %d ran the signed package, %d were refused\n", kRuns, outcomes[6], outcomes[-1]);
}

// What starts is a copy nobody can change, not even the package itself
// or root; a compiled program starts from it as a script does.
TEST_F(InstallAppTamperTest, PackageRunsFromACopyNobodyCanChange) {
  const std::string result = dir.file("result");
  const std::string script = make_package(dir.file("script.bin"), 3,
                                          "if printf x >> \"$0\" 2>/dev/null; then echo changed; else echo sealed; "
                                          "fi > " + sh_quote(result));
  const std::string program = dir.file("program.bin");
  fs::copy_file("/bin/false", program);
  certs->sign(program);
  const struct {
    std::string package;
    int exit_code;
  } cases[] = {{script, 3}, {program, 1}};
  for (const auto& c : cases) {
    const std::string before = read_file(c.package);
    InstallApp app;
    prepare(app, c.package);
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.GetExitCode(), c.exit_code) << c.package;
    EXPECT_EQ(read_file(c.package), before) << c.package;
  }
  EXPECT_EQ(read_file(result), "sealed\n");
}

// Installer run as root, with a cache folder that belongs to another user
// (an XDG_CACHE_HOME kept by sudo, a shared machine). That user must not
// be able to rename the run folder away and put one of their own in its
// place, nor have the installer run a package from a folder or file of
// theirs.
TEST_F(InstallAppTamperTest, AnotherUserCannotSwapTheRunFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "SKIPPED LOUDLY: the other user's attack needs root to make that user";
  ASSERT_EQ(getpwuid(kOtherUser), nullptr) << "uid " << kOtherUser << " has an account here";
  const std::string setpriv = "/usr/bin/setpriv";
  if (!file_exists(setpriv)) GTEST_SKIP() << "SKIPPED LOUDLY: no " << setpriv;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the other user may look in
  const std::string cache = dir.file("cache");
  const std::string temp = dir.file("tmp");
  fs::create_directories(cache + "/tarvo/downloads");
  fs::create_directories(temp);
  ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
  for (const std::string& path : {cache, cache + "/tarvo", cache + "/tarvo/downloads"}) {
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
  }
  ScopedEnv env;
  env.set("XDG_CACHE_HOME", cache);
  env.set("TMPDIR", temp);
  auto as_other_user = [&](const std::string& script) {
    return run_process({setpriv, "--reuid=" + std::to_string(kOtherUser), "--regid=" + std::to_string(kOtherUser),
                        "--clear-groups", "--", "/bin/sh", "-c", script});
  };

  RunFolder folder;
  ASSERT_TRUE(folder.Create());
  ASSERT_EQ(folder.Path().rfind(temp + "/", 0), 0u) << folder.Path() << " is not below " << temp;
  const std::string package = make_package(folder.Path() + "/package.bin", 6);
  const std::string signed_copy = dir.file("signed copy.bin");
  fs::copy_file(package, signed_copy);
  ASSERT_EQ(chmod(signed_copy.c_str(), 0644), 0);
  struct stat before {};
  ASSERT_EQ(stat(folder.Path().c_str(), &before), 0);
  const std::string marker = dir.file("attacker ran");
  const std::string payload = "#!/bin/sh\n: > " + sh_quote(marker) + "\nexit 4\n";
  const tarvo::test::ProcessResult swap = as_other_user(
      "mv " + sh_quote(folder.Path()) + " " + sh_quote(cache + "/away") + " || exit 7\nmkdir " +
      sh_quote(folder.Path()) + "\ncp " + sh_quote(signed_copy) + " " + sh_quote(package) + "\nprintf '%s' " +
      sh_quote(payload) + " 1<> " + sh_quote(package) + "\n");
  EXPECT_EQ(swap.exit_code, 7) << "the other user moved the run folder: " << swap.output;
  struct stat after {};
  ASSERT_EQ(stat(folder.Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  {
    InstallApp app;
    prepare(app, package);
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.GetExitCode(), 6);
  }

  // Where the folder had been theirs (the run folder in their cache folder)
  // or the file is theirs, nothing is run, whatever they write into it.
  const std::string theirs = cache + "/tarvo/downloads/run-theirs";
  ASSERT_EQ(as_other_user("mkdir " + sh_quote(theirs) + " && cp " + sh_quote(signed_copy) + " " +
                          sh_quote(theirs + "/package.bin"))
                .exit_code,
            0);
  const std::string their_file = dir.file("their file.bin");
  fs::copy_file(signed_copy, their_file);
  ASSERT_EQ(chown(their_file.c_str(), kOtherUser, kOtherUser), 0);
  const struct {
    std::string package;
    std::string reason;
  } cases[] = {
      {theirs + "/package.bin", "the folder " + cache + " belongs to another user"},
      {their_file, "the file belongs to another user"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(as_other_user("printf '%s' " + sh_quote(payload) + " 1<> " + sh_quote(c.package)).exit_code, 0);
    LogCapture log;
    InstallApp app;
    prepare(app, c.package);
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.GetExitCode(), -1) << c.package;
    EXPECT_TRUE(log.contains("package refused by the code signature check, not started: " + c.reason)) << c.package;
  }
  EXPECT_FALSE(file_exists(marker)) << "the other user's code ran";
}

}  // namespace
