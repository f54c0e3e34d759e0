/*
 * Integration tests for set_autostart, run against a temporary XDG_CONFIG_HOME. Enabling writes a
 * desktop entry named after the program's file stem under config/autostart, disabling deletes it,
 * and each failure logs one error line for its step. The fixture points the environment at its own
 * folder before each test, and entry() together with LogCapture lets a test read back both the
 * file and the log. One test hands the written entry to GLib's gio launcher, to check that the
 * Exec quoting survives a real desktop parser.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/system/autostart.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/poll_until.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using tarvo::test::file_exists;
using tarvo::test::read_file;

class AutostartTest : public ::testing::Test {
 protected:
  // SetUp runs after the members are constructed, so dir already exists when its config path is
  // put into the environment.
  void SetUp() override { env.set("XDG_CONFIG_HOME", dir.file("config")); }
  // The entry is named by the program's stem without its extension: /opt/p gives p.desktop, and
  // client.sh gives client.desktop.
  std::string entry(const std::string& stem) const { return dir.file("config/autostart/" + stem + ".desktop"); }

  tarvo::test::TempDir dir;
  tarvo::test::ScopedEnv env;
};

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  tarvo::test::LogCapture log;
  const std::string program = "/opt/Tarvo Client/TarvoSkorvel.bin";
  ASSERT_TRUE(set_autostart(program, true));
  EXPECT_EQ(read_file(entry("TarvoSkorvel")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=TarvoSkorvel\n"
            "Exec=\"/opt/Tarvo Client/TarvoSkorvel.bin\"\n");
  EXPECT_TRUE(set_autostart(program, true)) << "enabling twice replaces the entry";
  EXPECT_TRUE(set_autostart(program, false));
  EXPECT_FALSE(file_exists(entry("TarvoSkorvel")));
  EXPECT_EQ(log.text().find("[ERROR]"), std::string::npos);
}

TEST_F(AutostartTest, DisablingAMissingEntryFails) {
  tarvo::test::LogCapture log;
  // This fresh config folder holds no entry, so removal must fail and log error code 2.
  EXPECT_FALSE(set_autostart("/opt/client/never-added", false));
  EXPECT_NE(log.text().find("[ERROR] 删除启动项失败，错误码: 2\r\n"), std::string::npos);
}

TEST_F(AutostartTest, ThePathIsOneQuotedExecArgument) {
  struct Case {
    std::string path;
    std::string exec;
  };
  const Case cases[] = {
      {"/opt/a b/p", R"(Exec="/opt/a b/p")"},
      {"/opt/$HOME/p", R"(Exec="/opt/\\$HOME/p")"},
      {"/opt/q\"x/p", R"(Exec="/opt/q\\"x/p")"},
      {"/opt/tick`x/p", R"(Exec="/opt/tick\\`x/p")"},
      {"/opt/back\\slash/p", R"(Exec="/opt/back\\\\slash/p")"},
      {"/opt/100%/p", R"(Exec="/opt/100%%/p")"},
      {"/opt/line\nbreak/p", R"(Exec="/opt/line\nbreak/p")"},
      {"/opt/\xE5\xAE\xA2\xE6\x88\xB7/p", "Exec=\"/opt/\xE5\xAE\xA2\xE6\x88\xB7/p\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(set_autostart(c.path, true));
    // Every case has the stem p, so each enable overwrites the same entry, which is read back at
    // once.
    const std::string text = read_file(entry("p"));
    // The newlines on both sides make the match a whole Exec line rather than a fragment of one.
    EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
  }
}

// The desktop's own launcher (GLib's, as session managers use) must start
// the program from the entry, quoting and all.
TEST_F(AutostartTest, TheDesktopLauncherRunsTheEntry) {
  if (!file_exists("/usr/bin/gio")) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  // The folder name holds a space, $, a double quote and a backtick, so the launch works only if
  // the entry escapes all of them for the launcher.
  const std::string folder = dir.file("a b$c\"d `e");
  const std::string program = folder + "/client.sh";
  const std::string marker = dir.file("ran");
  tarvo::test::write_file(program, "#!/bin/sh\necho started > '" + marker + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ASSERT_TRUE(set_autostart(program, true));

  // The launch may return before the script has run, so the marker is polled for, up to 20 s,
  // instead of being checked at once.
  const auto result = tarvo::test::run_process({"gio", "launch", entry("client")}, 30,
                                               {{"XDG_CONFIG_HOME", dir.file("config")}});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  tarvo::test::poll_until([&] { return file_exists(marker); }, std::chrono::seconds(20), std::chrono::milliseconds(20));
  EXPECT_EQ(read_file(marker), "started\n");
}

TEST_F(AutostartTest, FailuresLogTheirStep) {
  struct Case {
    const char* name;
    void (*prepare)(const tarvo::test::TempDir& dir);
    bool enable;
    std::string line;
  };
  // A file in place of the config folder makes the autostart folder impossible to create. A folder
  // in place of the entry makes both the write and the removal fail, each with its own logged
  // code.
  const Case cases[] = {
      {"config folder is a file", [](const tarvo::test::TempDir& d) { tarvo::test::write_file(d.file("config"), ""); },
       true, "[ERROR] 无法打开注册表项，错误码: 3\r\n"},
      {"entry is a folder",
       [](const tarvo::test::TempDir& d) { std::filesystem::create_directories(d.file("config/autostart/p.desktop")); },
       true, "[ERROR] 写入注册表失败，错误码: 5\r\n"},
      {"entry is a folder, disable",
       [](const tarvo::test::TempDir& d) { std::filesystem::create_directories(d.file("config/autostart/p.desktop")); },
       false, "[ERROR] 删除启动项失败，错误码: 2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder and environment, so an obstacle prepared for one case does not
    // carry over into the next.
    tarvo::test::TempDir case_dir;
    tarvo::test::ScopedEnv case_env;
    case_env.set("XDG_CONFIG_HOME", case_dir.file("config"));
    c.prepare(case_dir);
    tarvo::test::LogCapture log;
    EXPECT_FALSE(set_autostart("/opt/p", c.enable));
    EXPECT_NE(log.text().find(c.line), std::string::npos);
  }
}

}  // namespace
