#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

#include "sandbox.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

// The real program, copied into a program folder of its own, as a user would
// run it.
namespace {

namespace fs = std::filesystem;

class StartupTest : public testing::Test {
 protected:
  tarvo::test::ProcessResult Run(const std::vector<std::string>& arguments) {
    started = std::time(nullptr);
    auto result = sandbox.Run(arguments, 60);
    finished = std::time(nullptr);
    return result;
  }

  // The one "<seconds>_log.log" next to the program, named by a second of
  // the run.
  std::string LogText() {
    std::string found;
    for (const auto& entry : fs::directory_iterator(sandbox.bin())) {
      const std::string name = entry.path().filename().string();
      std::smatch match;
      if (!std::regex_match(name, match, std::regex(R"(([1-9][0-9]*)_log\.log)"))) continue;
      EXPECT_TRUE(found.empty()) << "two log files";
      const long long second = std::stoll(match[1].str());
      EXPECT_GE(second, static_cast<long long>(started));
      EXPECT_LE(second, static_cast<long long>(finished));
      found = entry.path().string();
    }
    EXPECT_FALSE(found.empty()) << "no log file";
    return tarvo::test::read_file(found);
  }

  tarvo::e2e::Sandbox sandbox;
  std::time_t started = 0, finished = 0;
};

TEST_F(StartupTest, WithoutConfigurationEndsEarlyWithMinusOne) {
  const auto result = Run({});
  EXPECT_EQ(result.exit_code, 255) << result.output;
  const std::string log = LogText();
  const std::regex expected(
      R"(^\[[^\]]+\] \[INFO\] \*{17} Log system initialized \*{17}\r\n)"
      R"(\[[^\]]+\] \[INFO\] config path: )" + sandbox.bin() + R"(/resource/config_def\.json\r\n$)");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST_F(StartupTest, ReadsTheSwitchesOfAValidConfiguration) {
  tarvo::test::write_file(sandbox.resource("config_def.json"),
                          R"({"common": {"url": "http://127.0.0.1:9/none"}, "win": {}})");
  const auto result = Run({"/S", "--params=abc"});
  // Nothing downloads in this start, so it must not run on into the event loop.
  EXPECT_FALSE(result.timed_out);
  const std::string log = LogText();
  for (const std::string& line : {"[DEBUG] arg 0 : " + sandbox.program(), std::string("[DEBUG] arg 1 : /S"),
                                 std::string("[DEBUG] arg 2 : --params=abc"), std::string("[INFO] config init ok"),
                                 std::string("[DEBUG] config autostart = 1 params = abc")}) {
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line << "\n" << log;
  }
}

// A program folder that the user may run from but not write: start-up goes
// on without a log and says on stderr which folder could not take it.
// Root writes anywhere, so as root the program runs as the user "nobody".
TEST_F(StartupTest, ReadOnlyProgramFolderRunsWithoutItsLog) {
  const std::string dir = sandbox.bin();
  tarvo::test::write_file(sandbox.resource("config_def.json"),
                          R"({"common": {"url": "http://127.0.0.1:9/none"}, "win": {}})");
  const std::string home = sandbox.file("home");
  fs::create_directories(home);
  std::map<std::string, std::string> environment = sandbox.environment();
  environment["HOME"] = home;
  std::vector<std::string> argv = sandbox.command({"/S"});
  if (geteuid() == 0) {
    using tarvo::e2e::kNobody;
    tarvo::e2e::run_as_nobody(home, &environment, &argv);
    // The user's own folders become that user's.
    for (const std::string& folder :
         {home, sandbox.config_home(), sandbox.data_home(), sandbox.cache_home(), sandbox.temp_dir()}) {
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        ASSERT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0);
      }
      ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    }
    // The sandbox lets that user in; the program folder stays root's:
    // readable, not writable.
    fs::permissions(sandbox.root(), fs::perms(0755));
    fs::permissions(dir, fs::perms(0755));
  } else {
    fs::permissions(dir, fs::perms(0555));
  }
  started = std::time(nullptr);
  const auto result = tarvo::test::run_process(argv, 60, environment, sandbox.current_dir());
  fs::permissions(dir, fs::perms(0755));

  const std::regex notice("Error: Could not open log file " + dir +
                          R"(/[1-9][0-9]*_log\.log \([^)]+\): the folder )" + dir +
                          R"(/ cannot be written; running without a log file\.\n)");
  EXPECT_TRUE(std::regex_search(result.output, notice)) << result.output;
  // Start-up went on: the silent install ran and failed for want of a
  // download address, rather than ending early (255).
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 2) << result.output;
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_TRUE(entry.path() == sandbox.program() || entry.is_directory()) << "written: " << entry.path();
  }
}

TEST_F(StartupTest, EmptyConfigurationEndsEarly) {
  tarvo::test::write_file(sandbox.resource("config_def.json"), "{}");
  const auto result = Run({});
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_NE(LogText().find("[ERROR] config is empty\r\n"), std::string::npos);
}

}  // namespace
