/*
 * Tests GlobalConfig. Init reads a JSON file and refuses it if it is too large, fails to parse or
 * holds no values. The command line, with its silent switch and --params, is only taken after a
 * successful load. GetValue looks in "common" first and then in "win", renders each value as text,
 * and gives empty text when "common" is absent. The fixture logs to a file it reads back, and
 * GetInstance is checked across threads.
 */
#include "base/config/global_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <thread>

#include "base/log/log.h"
#include "support/temp_dir.h"

namespace {

using tarvo::test::TempDir;

// A private configuration over a file written by the test, with the log
// going to a file the test can read.
class GlobalConfigTest : public testing::Test {
 protected:
  // Logging starts before each test so that Init's messages land in a file inside the test's own
  // temporary folder.
  void SetUp() override { ASSERT_TRUE(log_init(dir.file("test_log.log"))); }
  void TearDown() override {
    // Log() may already have shut the log down, and stopped keeps TearDown from doing it a second
    // time.
    if (!stopped) log_shutdown();
  }

  // The default argument list holds only a program path, so no switch is set unless a test passes
  // one.
  bool Load(const std::string& json, std::vector<wxString> arguments = {"installer"}) {
    tarvo::test::write_file(dir.file("config_def.json"), json);
    return config.Init(dir.file("config_def.json"), arguments);
  }

  std::string Log() {
    log_shutdown();
    stopped = true;
    return tarvo::test::read_file(dir.file("test_log.log"));
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // Searching again from one past each hit also counts overlapping matches: "aa" occurs twice in
    // "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TempDir dir;
  GlobalConfig config;
  bool stopped = false;
};

TEST_F(GlobalConfigTest, LooksUpCommonThenWinAndRendersValues) {
  // url is in both sections and common's "u" wins. platform is only in win, so the lookup falls
  // back to it.
  ASSERT_TRUE(Load(R"({
    "common": {"url": "u", "concurrent": 8, "flag": true, "none": null, "name": "网盘",
               "carousel": {"tickcount": 3000, "res": []}, "list": [1, "a"]},
    "win": {"url": "w", "platform": "p", "concurrent": "9"}
  })"));
  struct Case {
    const char* key;
    const char* expected;
  };
  // Objects come back as compact JSON with res before tickcount, arrays keep their order, and null
  // and true come back as words. A key found in neither section gives empty text.
  const Case cases[] = {
      {"url", "u"},
      {"platform", "p"},
      {"channel", ""},
      {"concurrent", "8"},
      {"flag", "true"},
      {"none", "null"},
      {"name", "网盘"},
      {"carousel", R"({"res":[],"tickcount":3000})"},
      {"list", R"([1,"a"])"},
      {"URL", ""},  // names are case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(config.GetValue(c.key), c.expected) << c.key;
  EXPECT_EQ(Count(Log(), "config is empty"), 0);
}

TEST_F(GlobalConfigTest, NumberAndStringGiveTheSameText) {
  ASSERT_TRUE(Load(R"({"common": {"concurrent": "8"}, "win": {}})"));
  EXPECT_EQ(config.GetValue("concurrent"), "8");
}

TEST_F(GlobalConfigTest, WithoutCommonEveryLookupIsEmpty) {
  ASSERT_TRUE(Load(R"({"win": {"url": "w"}})"));
  EXPECT_EQ(config.GetValue("url"), "");
  EXPECT_EQ(config.GetValue("platform"), "");
  // Each lookup logs the error once, so two lookups give a count of two, and win's url is never
  // reached.
  EXPECT_EQ(Count(Log(), "[ERROR] config is empty"), 2);
}

TEST_F(GlobalConfigTest, InitRefusesMissingAndEmptyValues) {
  EXPECT_FALSE(config.Init(dir.file("missing.json"), {}));
  EXPECT_FALSE(Load("{}"));
  EXPECT_FALSE(Load(" [ ] "));
  // Each of {}, [ ] and null parses but holds no values. The three error lines counted below match
  // these three loads.
  EXPECT_FALSE(Load("null"));
  const std::string log = Log();
  EXPECT_NE(log.find("[INFO] config path: " + dir.file("missing.json")), std::string::npos);
  EXPECT_EQ(Count(log, "[ERROR] config is empty"), 3);
}

TEST_F(GlobalConfigTest, FolderOrDeviceAsConfigurationFailsWithoutThrowing) {
  // A folder named like a configuration file, and a device, cannot be read as one. Init must
  // return false and must not take /S from its arguments.
  ASSERT_EQ(mkdir(dir.file("folder.json").c_str(), 0700), 0);
  for (const std::string& path : {dir.file("folder.json"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    GlobalConfig fresh;
    bool loaded = true;
    EXPECT_NO_THROW(loaded = fresh.Init(path, {"installer", "/S"}));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(fresh.IsSilent()) << "no command line is taken from a configuration that was not read";
  }
}

// What a missing file does: start-up ends early, and no switch of the
// command line (a silent run's /S included) is taken.
TEST_F(GlobalConfigTest, UnparsableOrOversizedFileEndsStartUpWithoutCommandLine) {
  const std::size_t limit = GlobalConfig::kMaxConfigBytes;
  const struct {
    const char* name;
    std::string bytes;
    bool parse_logged;  // false: refused by its size, never read
  } cases[] = {
      {"zero bytes", "", true},
      {"comment", "// c\n{\"common\": {}}", true},
      {"trailing text", R"({"common": {"url": "u"}} x)", true},
      {"cut", R"({"common": {"url": )", true},
      {"random bytes", std::string("\x8f\x01\xfe{\"\x00\xc3(\x7f]\xff", 11), true},
      {"zeros", std::string(4096, '\0'), true},
      {"brackets never closed", std::string(limit, '['), true},
      {"valid but one byte over the limit",
       R"({"common": {"url": "u"}})" + std::string(limit + 1 - 24, ' '), false},
  };
  for (const auto& c : cases) {
    GlobalConfig fresh;
    tarvo::test::write_file(dir.file("bad.json"), c.bytes);
    EXPECT_FALSE(fresh.Init(dir.file("bad.json"), {"installer", "/S", "--params=abc"})) << c.name;
    EXPECT_FALSE(fresh.IsSilent()) << c.name;
    EXPECT_EQ(fresh.GetParams(), "") << c.name;
    EXPECT_EQ(fresh.GetValue("url"), "") << c.name;
  }
  const std::string log = Log();
  // The seven cases marked parse_logged each log one parse error. The oversized file is refused by
  // its size before any parsing.
  EXPECT_EQ(Count(log, "[ERROR] parse config error "), 7);
  EXPECT_NE(log.find("[ERROR] parse config error {\"common\": {\"url\": "), std::string::npos);
  // No argument line was logged, so the command line was never parsed after the failed loads.
  EXPECT_EQ(log.find("[DEBUG] arg "), std::string::npos) << "no command line read";
}

// A file of a gigabyte is refused by its size: nothing of it is read, so
// it costs no memory. Sparse, so the test writes nothing of it either.
TEST_F(GlobalConfigTest, GigabyteOfZerosIsRefusedUnread) {
  const std::string path = dir.file("huge.json");
  tarvo::test::write_file(path, "");
  // Extending the empty file to 2^30 bytes leaves it sparse. The absence of any parse error below
  // shows the size check came before reading.
  ASSERT_EQ(truncate(path.c_str(), 1LL << 30), 0);
  EXPECT_FALSE(config.Init(path, {"installer", "/S"}));
  EXPECT_FALSE(config.IsSilent());
  EXPECT_EQ(Count(Log(), "parse config error"), 0);
}

TEST_F(GlobalConfigTest, FileAtTheLimitIsRead) {
  const std::string json = R"({"common": {"url": "u"}})";
  // Blanks pad the object to exactly kMaxConfigBytes, so a file at the limit is still read and /S
  // is honoured.
  ASSERT_TRUE(Load(json + std::string(GlobalConfig::kMaxConfigBytes - json.size(), ' '), {"installer", "/S"}));
  EXPECT_TRUE(config.IsSilent());
  EXPECT_EQ(config.GetValue("url"), "u");
}

// Deep nesting that is valid JSON is parsed and freed without recursion
// (no stack overflow); not being an object, it gives no values.
TEST_F(GlobalConfigTest, DeeplyNestedValidArrayGivesNoValues) {
  const std::size_t depth = GlobalConfig::kMaxConfigBytes / 2;
  ASSERT_TRUE(Load(std::string(depth, '[') + std::string(depth, ']')));
  EXPECT_EQ(config.GetValue("url"), "");
}

TEST_F(GlobalConfigTest, CommandLineTable) {
  struct Case {
    std::vector<wxString> arguments;
    bool silent;
    const char* params;
  };
  // Only the exact texts /S and /s set silent. An empty --params= gives empty text, the last
  // --params wins and keeps its inner = signs, and --PARAMS is not matched.
  const Case cases[] = {
      {{"setup", "/S", "--params=abc"}, true, "abc"},
      {{"setup", "/s"}, true, ""},
      {{"setup", "/silent", "-s", "S", "/S "}, false, ""},
      {{"setup", "--params="}, false, ""},
      {{"setup", "--params=a", "--params=b"}, false, "b"},
      {{"setup", "--params=a=b==", "--PARAMS=x"}, false, "a=b=="},
      {{"/S"}, true, ""},  // the program path is tested like the rest
  };
  for (const Case& c : cases) {
    GlobalConfig fresh;
    fresh.ParseCommandLine(c.arguments);
    EXPECT_EQ(fresh.IsSilent(), c.silent) << c.arguments.size();
    EXPECT_EQ(fresh.GetParams(), c.params);
  }
}

TEST_F(GlobalConfigTest, ArgumentsTheCodePageCannotHoldMatchNothing) {
  // In the C locale neither 网盘 nor é can be converted, so those arguments are logged as empty and
  // match no switch.
  std::setlocale(LC_ALL, "C");  // plain ASCII code page
  GlobalConfig fresh;
  fresh.ParseCommandLine({"setup", wxString::FromUTF8("--params=网盘"), wxString::FromUTF8("/S\u00e9")});
  EXPECT_EQ(fresh.GetParams(), "");
  EXPECT_FALSE(fresh.IsSilent());
  EXPECT_NE(Log().find("[DEBUG] arg 1 : \r\n"), std::string::npos);
}

TEST_F(GlobalConfigTest, LogsEveryArgumentWithItsIndex) {
  ASSERT_TRUE(Load(R"({"common": {"url": "u"}})", {"/opt/setup", "/S", "--params=abc"}));
  EXPECT_TRUE(config.IsSilent());
  EXPECT_EQ(config.GetParams(), "abc");
  const std::string log = Log();
  EXPECT_NE(log.find("[DEBUG] arg 0 : /opt/setup\r\n"), std::string::npos);
  EXPECT_NE(log.find("[DEBUG] arg 1 : /S\r\n"), std::string::npos);
  EXPECT_NE(log.find("[DEBUG] arg 2 : --params=abc\r\n"), std::string::npos);
}

TEST(Singleton, HandsOutOneInstanceToEveryThread) {
  std::vector<std::shared_ptr<GlobalConfig>> seen(8);
  std::vector<std::thread> threads;
  // Eight threads ask for the instance at once, and each writes only its own slot of seen.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = GlobalConfig::GetInstance(); });
  for (auto& t : threads) t.join();
  for (const auto& p : seen) EXPECT_EQ(p.get(), seen.front().get());
  EXPECT_NE(seen.front(), nullptr);
}

}  // namespace
