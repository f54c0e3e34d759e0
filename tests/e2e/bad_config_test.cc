#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

// A silent run of the real program whose configuration file is no JSON:
// start-up ends as it does without the file, before any window or service.
namespace {

namespace fs = std::filesystem;

TEST(BadConfigTest, UnparsableConfigurationEndsASilentRunEarly) {
  tarvo::test::TempDir dir;
  const std::string program = dir.file("TarvoSkorvelInstaller");
  fs::copy_file(TARVO_PROGRAM_PATH, program);
  tarvo::test::write_file(dir.file("resource/config_def.json"), std::string("\x8f\x01{\"common\"\xff", 12));

  const auto result = tarvo::test::run_process({program, "/S"}, 60);
  EXPECT_FALSE(result.timed_out) << "waited for a user";
  EXPECT_EQ(result.exit_code, 255) << result.output;

  std::string log;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().extension() == ".log") log = tarvo::test::read_file(entry.path().string());
  }
  // The log ends with the parse error: no command line, no download
  // worker, no window.
  const std::regex expected(
      R"(^\[[^\]]+\] \[INFO\] \*{17} Log system initialized \*{17}\r\n)"
      R"(\[[^\]]+\] \[INFO\] config path: )" + dir.path() + R"(/resource/config_def\.json\r\n)"
      R"(\[[^\]]+\] \[ERROR\] parse config error [^\r\n]*\r\n$)");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

}  // namespace
