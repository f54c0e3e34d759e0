#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/system/client_registry.h"
#include "sandbox.h"
#include "support/child_process.h"
#include "support/poll_until.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/x_screen.h"

// The real program, copied into a program folder of its own with a resource
// folder whose configuration points at a local server, runs as a user would
// start it. Each scenario is a start state (installed client, package on
// the server, configuration), a run (switches) and the end state (exit code,
// analytics events, install folder, registry).
namespace {

namespace fs = std::filesystem;
using tarvo::test::poll_until;
using tarvo::test::read_file;
using tarvo::test::Route;
using tarvo::test::write_file;

using tarvo::e2e::kOfferedVersion;
using tarvo::test::install_blue;
using tarvo::test::install_button_shown;
using tarvo::e2e::kPackagePath;
const char* const kWindowTitle = "TarvoSkorvelInstaller";

// kBusyOnce: the server answers the first request with 503 (Retry-After: 1);
// kAlwaysBusy: it answers every request so.
enum class Package { kSigned, kTampered, kMissing, kBusyOnce, kAlwaysBusy };
// The user's answer to the message dialog that start-up opens.
enum class Answer { kNone, kOk, kCancel };

// One installer run's world: the sandbox with the package on its server,
// the download configuration for it, and a registry store to read back.
class InstallWorld : public tarvo::e2e::Sandbox {
 public:
  // package_rate: bytes per second the server sends the package at (0: no
  // limit); padding: bytes of filler after the script's last line.
  InstallWorld(Package package, bool with_config, int package_rate = 0, size_t padding = 0) {
    AddResources();
    const std::string package_file = PutSignedPackage(package_script() + std::string(padding, '#'));
    if (package == Package::kTampered) {
      std::string bytes = read_file(package_file);
      bytes[bytes.find("exit 0")] = '#';  // the content no longer matches its signature
      write_file(package_file, bytes);
    }
    Route package_route;
    package_route.path = kPackagePath;
    if (package == Package::kMissing) {
      package_route.status = 404;
      package_route.body = "not here";
    } else {
      package_route.file = std::string(kPackagePath).substr(1);
      package_route.rate = package_rate;
    }
    if (package == Package::kBusyOnce || package == Package::kAlwaysBusy) {
      package_route.busy_first = package == Package::kBusyOnce ? 1 : 1000000;
      package_route.retry_after = "1";
    }
    Serve(package_route, static_cast<long long>(fs::file_size(package_file)));
    if (with_config) WriteConfig();
  }

  // In the user's data folder, which exists; the install folder does not
  // until the package makes it.
  std::string install_dir() const { return data_home() + "/tarvo/TarvoSkorvel"; }
  // Where the program makes its download folder for each run.
  std::string download_folders() const { return cache_home() + "/tarvo/downloads"; }

  // launcher: a program that starts it, with its own arguments before it.
  tarvo::test::ProcessResult Run(const std::vector<std::string>& arguments, int timeout_seconds,
                                 const std::vector<std::string>& launcher = {}) const {
    std::vector<std::string> argv = launcher;
    argv.push_back(program());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return tarvo::test::run_process(argv, timeout_seconds, environment(), current_dir());
  }
  // The program started in the background; its output goes to Output().
  std::unique_ptr<tarvo::test::ChildProcess> Start(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<tarvo::test::ChildProcess>(argv, environment(), current_dir(), file("output.txt"));
  }
  std::string Output() const { return tarvo::test::file_exists(file("output.txt")) ? read_file(file("output.txt")) : ""; }

  // What the registry store says now, read the way start-up reads it.
  std::pair<std::wstring, std::string> Registered() const {
    tarvo::test::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", config_home());
    ClientRegistry registry;
    return {registry.get_install_dir(false), registry.get_installed_version(false)};
  }

 private:
  static std::string package_script() {
    std::string script = read_file(std::string(TARVO_SOURCE_DIR) + "/tools/demo-package.sh");
    const std::pair<std::string, std::string> values[] = {
        {"@REGISTRY_TOOL@", std::string(TARVO_RUN_DIR) + "/tarvo-registry"},
        {"@VERSION@", kOfferedVersion},
        {"@CLIENT_NAME@", "TarvoSkorvel"}};
    for (const auto& [key, value] : values) script.replace(script.find(key), key.size(), value);
    return script;
  }
};

// One row: the state a run starts from, how it is run, the state it must
// end in. A row names the fields that differ from the defaults here.
struct Scenario {
  explicit Scenario(const char* name) : name(name) {}

  Scenario& with_client(const char* version) { installed_version = version; return *this; }
  Scenario& without_config() { config = false; return *this; }
  Scenario& with_package(Package kind) { package = kind; return *this; }
  Scenario& run_with(std::vector<std::string> list) { arguments = std::move(list); return *this; }
  // Started by a parent that ignores SIGCHLD, which the program inherits.
  Scenario& started_ignoring_child_signals() { launcher = {"env", "--ignore-signal=CHLD"}; return *this; }
  Scenario& answering(Answer given) { answer = given; return *this; }
  Scenario& keeping_the_window_open() { stays_open = true; return *this; }
  Scenario& exit_code_is(int code) { exit_code = code; return *this; }
  Scenario& events_are(std::vector<std::string> list) { events = std::move(list); return *this; }
  Scenario& installing_the_client() { installed = true; return *this; }

  const char* name;
  // start state
  const char* installed_version = nullptr;  // nullptr: no client registered
  bool config = true;
  Package package = Package::kSigned;
  // run
  std::vector<std::string> arguments;
  std::vector<std::string> launcher;  // empty: started directly
  Answer answer = Answer::kNone;
  // end state
  bool stays_open = false;  // the window stays up until the test ends the run (SIGTERM)
  int exit_code = 0;
  std::vector<std::string> events;
  bool installed = false;  // the package installed the client and registered it
};

// The filled part of the progress gauge (its track is a pale blue).
bool gauge_fill(unsigned char r, unsigned char g, unsigned char b) { return b > 200 && r < 150 && g > 120; }

// Pixels of the image in the rectangle for which wanted(r, g, b) holds.
int count_pixels(const wxImage& image, const wxRect& area,
                 bool (*wanted)(unsigned char r, unsigned char g, unsigned char b)) {
  int count = 0;
  for (int y = area.GetTop(); y <= area.GetBottom(); ++y) {
    for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
      count += wanted(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) ? 1 : 0;
    }
  }
  return count;
}

// The progress page's gauge, 8 high, 98 pixels in from the window's left
// edge below the carousel, shows a part of the download done.
bool gauge_shows_progress(const wxImage& page) {
  return count_pixels(page, wxRect(100, 456, 20, 20), gauge_fill) >= 4 * 20;
}

// The message dialog is 464 x 212; its buttons are 128 x 36, a pair
// centred with OK on the left, or one alone in the middle for the notice.
void AnswerTheDialog(Answer answer) {
  tarvo::test::XScreen screen;
  std::optional<wxRect> dialog;
  wxImage shown;
  // Up and painted: its buttons' blue (a blue face or a blue rim and
  // label) is on screen.
  const bool painted = poll_until(
      [&] {
        dialog = screen.find_window(wxSize(464, 212));
        if (!dialog) return false;
        shown = screen.capture(*dialog);
        return count_pixels(shown, wxRect(90, 212 - 70, 284, 60), install_blue) > 100;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(dialog.has_value()) << "no dialog came up";
  ASSERT_TRUE(painted) << "the dialog's buttons were not drawn";
  // A pair of buttons has a gap at the centre; the notice's one covers it.
  const bool pair = !tarvo::test::longest_run(shown, 232, install_blue).has_value();
  wxPoint target = pair ? wxPoint(answer == Answer::kOk ? 160 : 304, 212 - 14 - 8 - 18) : wxPoint(232, 212 - 14 - 18);
  screen.click(dialog->GetPosition() + target);
}

// Runs a scenario whose window stays up: once the window is on screen,
// start-up has handed over to the event loop and the expected events have
// reached the server, nothing more happens by itself, so the run is ended
// the way a session ends it.
tarvo::test::ProcessResult RunUntilIdleThenStop(InstallWorld& world, const Scenario& s) {
  tarvo::test::ProcessResult result;
  const std::unique_ptr<tarvo::test::ChildProcess> run = world.Start(s.arguments);
  tarvo::test::XScreen screen;
  const bool idle = poll_until(
      [&] {
        return world.Log().find("TarvoSkorvelInstallApp::OnRun\r\n") != std::string::npos &&
               screen.find_window(kWindowTitle).has_value() && world.Events() == s.events;
      },
      std::chrono::seconds(45));
  EXPECT_TRUE(idle) << "window, event loop or events missing\n" << world.Log() << world.Output();
  EXPECT_TRUE(run->Running()) << world.Log() << world.Output();
  run->Signal(SIGTERM);
  const std::optional<int> code = run->Wait(45);
  result.timed_out = !code.has_value();
  result.exit_code = code.value_or(-1);
  result.output = world.Output();
  return result;
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class InstallFlowTest : public testing::TestWithParam<Scenario> {};

TEST_P(InstallFlowTest, EndsInTheExpectedState) {
  const Scenario& s = GetParam();
  InstallWorld world(s.package, s.config);
  if (s.installed_version != nullptr) world.RegisterClient(s.installed_version);

  tarvo::test::ProcessResult result;
  if (s.stays_open) {
    result = RunUntilIdleThenStop(world, s);
  } else if (s.answer == Answer::kNone) {
    result = world.Run(s.arguments, 45, s.launcher);
  } else {
    std::thread run([&] { result = world.Run(s.arguments, 45); });
    AnswerTheDialog(s.answer);
    run.join();
  }
  const std::string log = world.Log();
  EXPECT_FALSE(result.timed_out) << log << result.output;
  EXPECT_EQ(result.exit_code, s.exit_code) << log << result.output;
  EXPECT_EQ(world.Events(), s.events) << log;
  if (s.exit_code != 255) {
    EXPECT_NE(log.find("[DEBUG] TarvoSkorvelInstallApp::OnRun status = " + std::to_string(s.exit_code) + " \r\n"),
              std::string::npos)
        << log;
  }

  const auto [dir, version] = world.Registered();
  // An install over a client goes into that client's folder.
  const std::string target = s.installed_version != nullptr ? world.old_client_dir() : world.install_dir();
  const bool client_there = fs::exists(target + "/TarvoSkorvel");
  EXPECT_EQ(client_there, s.installed);
  if (s.installed) {
    EXPECT_EQ(dir, fs::path(target).wstring());
    EXPECT_EQ(version, kOfferedVersion);
    EXPECT_EQ(read_file(target + "/install-switches.txt"), "/S=" + target + "\n/P=1\n/O=0\n/E=0\n");
    EXPECT_NE(log.find("[INFO] Process exited with code: 0\r\n"), std::string::npos) << log;
  } else if (s.installed_version != nullptr) {
    EXPECT_EQ(dir, fs::path(world.old_client_dir()).wstring()) << "the earlier install is untouched";
    EXPECT_EQ(version, s.installed_version);
  } else {
    EXPECT_EQ(dir, L"");
  }
  // Nothing downloaded stays behind, nor the run's download folder, and the
  // current folder is never written.
  EXPECT_TRUE(fs::is_empty(world.current_dir()));
  EXPECT_TRUE(!fs::exists(world.download_folders()) || fs::is_empty(world.download_folders()));
  if (!s.config) {
    EXPECT_TRUE(world.server().requests().empty()) << "nothing asked without a configuration";
  }
}

const std::vector<std::string> kSilent{"/S"};

INSTANTIATE_TEST_SUITE_P(
    Scenarios, InstallFlowTest,
    testing::Values(
        Scenario("SilentFreshInstall")
            .run_with(kSilent)
            .exit_code_is(4)
            .events_are({"start", "installing", "install_finish=0", "installok"})
            .installing_the_client(),
        Scenario("SilentFreshInstallWithChildSignalsIgnored")
            .run_with(kSilent)
            .started_ignoring_child_signals()
            .exit_code_is(4)
            .events_are({"start", "installing", "install_finish=0", "installok"})
            .installing_the_client(),
        Scenario("SilentWithNewerClientInstalled")
            .with_client("99.1.0")
            .run_with(kSilent)
            .exit_code_is(255)
            .events_are({"start"}),
        Scenario("SilentWithEqualClientInstalledKeepsTheWindow")
            .with_client(kOfferedVersion)
            .run_with(kSilent)
            .keeping_the_window_open()
            .events_are({"start"}),
        Scenario("NoConfiguration").without_config().exit_code_is(255),
        Scenario("SilentWithABadPackageSignature")
            .with_package(Package::kTampered)
            .run_with(kSilent)
            .exit_code_is(5)
            .events_are({"start", "installing", "install_finish=-1"}),
        Scenario("SilentWithThePackageMissing")
            .with_package(Package::kMissing)
            .run_with(kSilent)
            .exit_code_is(2)
            .events_are({"start", "installing"}),
        Scenario("SilentWithThePackageServerBusyAtFirst")
            .with_package(Package::kBusyOnce)
            .run_with(kSilent)
            .exit_code_is(4)
            .events_are({"start", "installing", "install_finish=0", "installok"})
            .installing_the_client(),
        Scenario("SilentWithThePackageServerBusyForGood")
            .with_package(Package::kAlwaysBusy)
            .run_with(kSilent)
            .exit_code_is(2)
            .events_are({"start", "installing"}),
        Scenario("OverwriteQuestionCancelled")
            .with_client(kOfferedVersion)
            .answering(Answer::kCancel)
            .events_are({"start"}),
        Scenario("OverwriteQuestionAcceptedForAnOlderClient")
            .with_client("7.10.0")
            .answering(Answer::kOk)
            .exit_code_is(4)
            .events_are({"start", "installing", "install_finish=0", "installok"})
            .installing_the_client(),
        Scenario("DowngradeNoticeForANewerClient")
            .with_client("99.1.0")
            .answering(Answer::kOk)
            .exit_code_is(255)
            .events_are({"start", "degrade_close"})),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// A silent run whose install folder the rules refuse ends before anything
// is downloaded or started: state 5 as the exit code (the install failed,
// and not for the network), the rule's message in the log, and no event
// after "start" (nothing was installing). The folder comes from the user's
// data folder, here one named with bytes that are no text, or one the user
// cannot write (root writes anywhere, so as root the run is the user
// "nobody's").
TEST(SilentRefusedFolderTest, EndsWithStateFiveBeforeTheDownload) {
  const struct {
    const char* what;
    std::string data_folder;
    bool writable;
    const char* message;
  } cases[] = {
      {"bytes ff fe", "data\xff\xfe", true, "安装目录无效"},
      {"bytes ed a0 80 (a lone surrogate)", "data\xed\xa0\x80", true, "安装目录无效"},
      {"not writable", "data-read-only", false, "目录没有写权限"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallWorld world(Package::kSigned, true);
    const std::string data = world.file(c.data_folder);
    std::map<std::string, std::string> environment = world.environment();
    environment["XDG_DATA_HOME"] = data;
    std::vector<std::string> argv = world.command({"/S"});
    if (!c.writable) {
      fs::create_directories(data);
      if (geteuid() == 0) {
        using tarvo::e2e::kNobody;
        tarvo::e2e::run_as_nobody(world.file("home"), &environment, &argv);
        // Everything of the run becomes that user's but the data folder,
        // which stays root's: readable, not writable.
        for (const auto& entry : fs::recursive_directory_iterator(world.root())) {
          if (entry.path() != data) {
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
          }
        }
        ASSERT_EQ(chown(world.root().c_str(), kNobody, kNobody), 0);
        fs::permissions(data, fs::perms(0755));
      } else {
        fs::permissions(data, fs::perms(0555));
      }
    }
    const tarvo::test::ProcessResult result = tarvo::test::run_process(argv, 45, environment, world.current_dir());
    if (!c.writable && geteuid() != 0) fs::permissions(data, fs::perms(0755));

    const std::string log = world.Log();
    EXPECT_FALSE(result.timed_out) << log << result.output;
    EXPECT_EQ(result.exit_code, 5) << log << result.output;
    EXPECT_NE(log.find(std::string("[ERROR] MainFrame::OnInstall install folder refused: ") + c.message +
                       ", folder = "),
              std::string::npos)
        << log;
    EXPECT_TRUE(world.server().requests(kPackagePath).empty()) << "the package was downloaded";
    EXPECT_EQ(log.find("install cmd:"), std::string::npos) << log;
    EXPECT_EQ(world.Events(), std::vector<std::string>{"start"});
    EXPECT_EQ(world.Registered().first, L"");
    // The package never ran, so it left its switches nowhere.
    for (const auto& entry : fs::recursive_directory_iterator(world.root())) {
      EXPECT_NE(entry.path().filename(), "install-switches.txt") << entry.path();
    }
  }
}

// The visible window, driven with real pointer input on the test's X
// server: the set-up page, a click on install, the progress page, success.
TEST(InstallWindowTest, ClickOnInstallShowsProgressAndInstalls) {
  // A slow package keeps the progress page up long enough to look at; the
  // engine counts only whole 1 MiB pieces as done, so it spans three.
  InstallWorld world(Package::kSigned, true, 512 << 10, 3 << 20);
  tarvo::test::XScreen screen;
  tarvo::test::ProcessResult result;
  std::thread run([&] { result = world.Run({}, 60); });
  // A failed assertion returns early: the run ends by its time limit.
  struct Joiner {
    std::thread& thread;
    ~Joiner() {
      if (thread.joinable()) thread.join();
    }
  } joiner{run};

  const std::string shots = std::string(TARVO_RUN_DIR) + "/../screenshots";
  fs::create_directories(shots);
  std::optional<wxRect> frame;
  // The window is on screen from the frame's creation; the set-up page
  // takes clicks once start-up has handed over to the event loop.
  poll_until(
      [&] {
        if (world.Log().find("TarvoSkorvelInstallApp::OnRun") == std::string::npos) return false;
        frame = screen.find_window(kWindowTitle);
        return frame.has_value();
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(frame.has_value()) << world.Log();
  EXPECT_EQ(frame->GetSize(), wxSize(880, 532));
  wxImage setup;
  EXPECT_TRUE(poll_until([&] { return install_button_shown(setup = screen.capture(*frame)); },
                         std::chrono::seconds(10)))
      << "the install button (56 high) was not drawn";
  EXPECT_TRUE(tarvo::test::save_png(setup, shots + "/e2e_setup_page.png"));

  const auto button = tarvo::test::longest_run(setup, 440, install_blue);
  ASSERT_TRUE(button.has_value());
  screen.click(frame->GetPosition() + wxPoint(440, (button->top + button->bottom) / 2));

  // The engine takes a few seconds to start; the slow download then fills
  // the gauge piece by piece.
  wxImage progress;
  const bool progress_seen = poll_until(
      [&] {
        progress = screen.capture(*frame);
        return !install_button_shown(progress) && gauge_shows_progress(progress);
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(progress_seen) << "no download progress on the progress page";
  EXPECT_TRUE(tarvo::test::save_png(progress, shots + "/e2e_progress_page.png"));

  run.join();
  EXPECT_EQ(result.exit_code, 4) << world.Log();
  EXPECT_EQ(world.Events(), (std::vector<std::string>{"start", "installing", "install_finish=0", "installok"}));
  EXPECT_TRUE(fs::exists(world.install_dir() + "/TarvoSkorvel"));
}

// Files in the download folders of all runs, of whatever run folder.
std::vector<std::string> DownloadedFiles(const InstallWorld& world) {
  std::vector<std::string> found;
  if (!fs::exists(world.download_folders())) return found;
  for (const auto& entry : fs::recursive_directory_iterator(world.download_folders())) {
    if (!entry.is_directory()) found.push_back(entry.path().string());
  }
  return found;
}

std::string Listing(const InstallWorld& world) {
  std::string text;
  if (!fs::exists(world.download_folders())) return text;
  for (const auto& entry : fs::recursive_directory_iterator(world.download_folders())) text += entry.path().string() + "\n";
  return text;
}

// A run killed outright has no clean-up of its own (the same as a crash or
// a power cut): the next run removes the folder it downloaded into, with
// the partial package and the engine's control file.
TEST(KilledRunTest, NextRunRemovesTheKilledRunsDownloadFolder) {
  // Trickled, so that the kill lands while the package is coming in.
  InstallWorld world(Package::kSigned, true, 16 << 10, 8 << 20);
  {
    const std::unique_ptr<tarvo::test::ChildProcess> killed = world.Start({"/S"});
    ASSERT_TRUE(poll_until([&] { return !DownloadedFiles(world).empty(); }, std::chrono::seconds(60)))
        << world.Log() << world.Output();
    ASSERT_TRUE(killed->Running());
    killed->Signal(SIGKILL);
    EXPECT_FALSE(killed->Wait(30).has_value()) << "ended by the signal";
  }
  const std::vector<std::string> left = DownloadedFiles(world);
  ASSERT_FALSE(left.empty()) << "the killed run left nothing to clean up";
  const fs::path killed_folder = fs::path(left.front()).parent_path();
  EXPECT_TRUE(fs::exists(killed_folder / "package.bin")) << Listing(world);

  Route fast;
  fast.path = kPackagePath;
  fast.file = std::string(kPackagePath).substr(1);
  world.server().add_route(fast);
  const tarvo::test::ProcessResult next = world.Run({"/S"}, 90);
  const std::string log = world.AllLogs();
  EXPECT_EQ(next.exit_code, 4) << log << next.output;
  EXPECT_FALSE(fs::exists(killed_folder)) << Listing(world);
  EXPECT_TRUE(fs::is_empty(world.download_folders())) << Listing(world);
  EXPECT_NE(log.find("[INFO] RunFolder: removed 1 download folder(s) of ended runs below " + world.download_folders()),
            std::string::npos)
      << log;
}

// Two installers started at once on one account: the second one's clean-up
// leaves the first one's folder alone while it downloads, and both install.
TEST(KilledRunTest, RunStartedDuringAnothersDownloadLeavesItsFolder) {
  InstallWorld world(Package::kSigned, true, 256 << 10, 2 << 20);
  const std::unique_ptr<tarvo::test::ChildProcess> first = world.Start({"/S"});
  ASSERT_TRUE(poll_until([&] { return !DownloadedFiles(world).empty(); }, std::chrono::seconds(60)))
      << world.Log() << world.Output();
  const fs::path first_folder = fs::path(DownloadedFiles(world).front()).parent_path();
  const tarvo::test::ProcessResult second = world.Run({"/S"}, 120);
  const std::optional<int> first_code = first->Wait(120);
  const std::string log = world.AllLogs();
  EXPECT_EQ(second.exit_code, 4) << log << second.output;
  EXPECT_EQ(first_code, std::optional<int>(4)) << log << world.Output();
  EXPECT_EQ(log.find("download folder(s) of ended runs"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(first_folder)) << "removed by its own run at its end\n" << Listing(world);
  EXPECT_TRUE(fs::is_empty(world.download_folders())) << Listing(world);
  EXPECT_TRUE(fs::exists(world.install_dir() + "/TarvoSkorvel"));
}

}  // namespace
