#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "sandbox.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

// A silent run of the real program whose configuration file is no JSON:
// start-up ends as it does without the file, before any window or service.
namespace {

TEST(BadConfigTest, UnparsableConfigurationEndsASilentRunEarly) {
  tarvo::e2e::Sandbox sandbox;
  tarvo::test::write_file(sandbox.resource("config_def.json"), std::string("\x8f\x01{\"common\"\xff", 12));

  const auto result = sandbox.Run({"/S"}, 60);
  EXPECT_FALSE(result.timed_out) << "waited for a user";
  EXPECT_EQ(result.exit_code, 255) << result.output;

  // The log ends with the parse error: no command line, no download
  // worker, no window.
  const std::string log = sandbox.Log();
  const std::regex expected(
      R"(^\[[^\]]+\] \[INFO\] \*{17} Log system initialized \*{17}\r\n)"
      R"(\[[^\]]+\] \[INFO\] config path: )" + sandbox.bin() + R"(/resource/config_def\.json\r\n)"
      R"(\[[^\]]+\] \[ERROR\] parse config error [^\r\n]*\r\n$)");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

}  // namespace
