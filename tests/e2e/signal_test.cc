#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sandbox.h"
#include "support/child_process.h"
#include "support/poll_until.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/x_screen.h"

// The real program, stopped from outside with SIGTERM, SIGINT or SIGHUP at
// each stage of a run: it must end through its own stop sequence (log
// written to the end, download stopped and its files gone, exit code = the
// installer state), and never kill a running package.
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvo::test::poll_until;
using tarvo::test::read_file;
using tarvo::test::Route;
using tarvo::test::write_file;

using tarvo::e2e::kConfigPath;
using tarvo::e2e::kPackagePath;
constexpr long long kStalledSize = 4 << 20;

// The installer as a child process that the test can signal.
using Installer = tarvo::test::ChildProcess;

enum class Stage {
  kSetupPage,          // window on the set-up page, the event loop idle
  kOverwriteQuestion,  // an older client is installed: the modal question is open
  kConfigRequest,      // silent: the download-configuration request is under way
  kStalledDownload,    // silent: the package download hangs after its first bytes
  kPackageRunning,     // silent: the downloaded package runs
};

// The sandbox's program with a package that waits to be let go, and marks
// through which the package and the test talk.
class SignalWorld : public tarvo::e2e::Sandbox {
 public:
  explicit SignalWorld(Stage stage) {
    AddResources();
    const std::string package_file = PutSignedPackage(PackageScript());
    Route package;
    package.path = kPackagePath;
    long long size = static_cast<long long>(fs::file_size(package_file));
    if (stage == Stage::kStalledDownload) {
      package.generate = size = kStalledSize;
      package.stall_after = 64 << 10;
      package.stall_ms = 600000;
    } else {
      package.file = std::string(kPackagePath).substr(1);
    }
    // Long enough to signal the program inside it, well within its limit.
    const int answer_delay_ms = stage == Stage::kConfigRequest ? 3000 : 0;
    Serve(package, size, answer_delay_ms);
    WriteConfig();
  }

  std::unique_ptr<Installer> Start(const std::vector<std::string>& arguments) const {
    return std::make_unique<Installer>(command(arguments), environment(), current_dir(), file("output.txt"));
  }

  std::string Output() const { return read_file(file("output.txt")); }

  // Files a download may leave: anything in the folders the engine may be
  // given (the working folder, the user's cache and temporary folders).
  std::vector<std::string> DownloadLeftovers() const {
    std::vector<std::string> found;
    for (const std::string& folder : {current_dir(), cache_home(), temp_dir()}) {
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) found.push_back(entry.path().string());
      }
    }
    return found;
  }

 private:
  // Reports its process id, then waits for the test to let it finish (a
  // minute at most, so a failed test leaves nothing running).
  std::string PackageScript() const {
    return "#!/bin/sh\n"
           "echo $$ > '" + mark("pid.part") + "' && mv '" + mark("pid.part") + "' '" + mark("pid") + "'\n"
           "i=0\n"
           "while [ ! -e '" + mark("release") + "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
           "echo done > '" + mark("done") + "'\n"
           "exit 0\n";
  }
};

// One row: where the run is stopped, by which signal, and the exit codes
// it may end with.
struct Case {
  explicit Case(const char* name) : name(name) {}

  Case& at(Stage where) { stage = where; return *this; }
  Case& sending(int number) { signal = number; return *this; }
  Case& exit_code_in(std::vector<int> codes) { exit_codes = std::move(codes); return *this; }

  const char* name;
  Stage stage = Stage::kSetupPage;
  int signal = SIGTERM;
  std::vector<int> exit_codes;  // any of these
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string signal_text(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "SIGHUP";
  }
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SignalTest : public testing::TestWithParam<Case> {};

TEST_P(SignalTest, EndsThroughTheStopSequenceWithTheInstallerState) {
  const Case& c = GetParam();
  SignalWorld world(c.stage);
  const bool silent = c.stage == Stage::kConfigRequest || c.stage == Stage::kStalledDownload ||
                      c.stage == Stage::kPackageRunning;
  if (c.stage == Stage::kOverwriteQuestion) world.RegisterClient("7.10.0");
  const std::unique_ptr<Installer> run = world.Start(silent ? std::vector<std::string>{"/S"} : std::vector<std::string>{});
  const auto state = [&] { return world.Log() + world.Output(); };

  // Bring the run to its stage.
  switch (c.stage) {
    case Stage::kSetupPage:
      ASSERT_TRUE(poll_until([&] { return contains(world.Log(), "TarvoSkorvelInstallApp::OnRun\r\n"); }, 60s)) << state();
      break;
    case Stage::kOverwriteQuestion: {
      tarvo::test::XScreen screen;
      ASSERT_TRUE(poll_until([&] { return screen.find_window(wxSize(464, 212)).has_value(); }, 60s)) << state();
      break;
    }
    case Stage::kConfigRequest:
      ASSERT_TRUE(poll_until([&] { return !world.server().requests(kConfigPath).empty(); }, 60s)) << state();
      break;
    case Stage::kStalledDownload:
      // The engine has the first bytes and its file is on disk.
      ASSERT_TRUE(poll_until([&] { return !world.server().requests(kPackagePath).empty(); }, 60s)) << state();
      ASSERT_TRUE(poll_until([&] { return !world.DownloadLeftovers().empty(); }, 30s)) << state();
      break;
    case Stage::kPackageRunning:
      ASSERT_TRUE(poll_until([&] { return fs::exists(world.mark("pid")); }, 60s)) << state();
      break;
  }
  ASSERT_TRUE(run->Running()) << state();
  run->Signal(c.signal);

  if (c.stage == Stage::kPackageRunning) {
    // The installer waits for the package and does not touch it.
    ASSERT_TRUE(poll_until([&] { return contains(world.Log(), "Stop waits for the installer package to end"); }, 30s))
        << state();
    const pid_t package = std::stoi(read_file(world.mark("pid")));
    EXPECT_TRUE(run->Running());
    EXPECT_EQ(kill(package, 0), 0) << "the package was ended";
    write_file(world.mark("release"), "");
  }

  // The configuration request may take its whole time limit (15 s).
  const std::optional<int> code = run->Wait(60);
  const std::string log = world.Log();
  ASSERT_TRUE(code.has_value()) << "did not end by itself\n" << log << world.Output();
  EXPECT_NE(std::find(c.exit_codes.begin(), c.exit_codes.end(), *code), c.exit_codes.end()) << *code << "\n" << log;

  // The stop sequence ran to the end and its last lines reached the file.
  const std::string status = std::to_string(*code);
  for (const std::string& line :
       {"[INFO] Stop requested by " + signal_text(c.signal) + ", state = ",
        "[DEBUG] TarvoSkorvelInstallApp::OnRun status = " + status + " \r\n",
        std::string("[DEBUG] TarvoSkorvelInstallApp::OnExit\r\n"), std::string("[INFO] Aria2DownloadManager stopped.\r\n")}) {
    EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
  }
  EXPECT_FALSE(contains(log, "Unexpected exit")) << log;
  EXPECT_TRUE(world.DownloadLeftovers().empty()) << "left behind: " << world.DownloadLeftovers().front() << "\n" << log;

  const std::vector<std::string> events = world.Events();
  switch (c.stage) {
    case Stage::kSetupPage:
    case Stage::kOverwriteQuestion:
    case Stage::kConfigRequest:
      // Nothing was started.
      EXPECT_EQ(events, std::vector<std::string>{"start"}) << log;
      EXPECT_TRUE(world.server().requests(kPackagePath).empty());
      break;
    case Stage::kStalledDownload:
      EXPECT_EQ(events, (std::vector<std::string>{"start", "installing"})) << log;
      break;
    case Stage::kPackageRunning:
      EXPECT_TRUE(fs::exists(world.mark("done"))) << "the package did not run to its end";
      EXPECT_EQ(events, (std::vector<std::string>{"start", "installing", "install_finish=0", "installok"})) << log;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, SignalTest,
    testing::Values(Case("SetupPageSigterm").at(Stage::kSetupPage).sending(SIGTERM).exit_code_in({0}),
                    Case("SetupPageSigint").at(Stage::kSetupPage).sending(SIGINT).exit_code_in({0}),
                    Case("SetupPageSighup").at(Stage::kSetupPage).sending(SIGHUP).exit_code_in({0}),
                    Case("OverwriteQuestionSigterm").at(Stage::kOverwriteQuestion).sending(SIGTERM).exit_code_in({0}),
                    Case("ConfigRequestSigterm").at(Stage::kConfigRequest).sending(SIGTERM).exit_code_in({0}),
                    Case("StalledDownloadSigterm").at(Stage::kStalledDownload).sending(SIGTERM).exit_code_in({1, 2}),
                    Case("StalledDownloadSigint").at(Stage::kStalledDownload).sending(SIGINT).exit_code_in({1, 2}),
                    Case("PackageRunningSigterm").at(Stage::kPackageRunning).sending(SIGTERM).exit_code_in({4})),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
