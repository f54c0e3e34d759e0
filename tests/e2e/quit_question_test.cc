#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/analytics_events.h"
#include "support/child_process.h"
#include "support/signing_certs.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "x_screen.h"

// The quit question of the real program's window, opened with a real click
// on the close button while the package downloads, then either confirmed or
// left open while the download ends and the package starts.
namespace {

namespace fs = std::filesystem;
using tarvo::test::read_file;
using tarvo::test::write_file;

const char* const kWindowTitle = "TarvoSkorvelInstaller";
const wxSize kDialogSize(464, 212);

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool blue(unsigned char r, unsigned char g, unsigned char b) { return b > 200 && r < 120 && g < 200; }

// A corner button's glyph: some dark pixel in its 16 x 16 square.
bool glyph_at(const wxImage& window, int left) {
  for (int y = 18; y < 34; ++y) {
    for (int x = left; x < left + 16; ++x) {
      if (window.GetRed(x, y) + window.GetGreen(x, y) + window.GetBlue(x, y) < 3 * 170) return true;
    }
  }
  return false;
}

// The program in a folder of its own, a local server with the download
// configuration, a slow signed package and the analytics sink. The package
// marks that it runs and then waits for the test's go-ahead, so the test
// sees the install in progress for as long as it needs.
class QuitQuestionTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin() + "/resource");
    fs::create_directories(downloads());
    fs::create_directories(root_.file("data"));
    fs::copy_file(TARVO_PROGRAM_PATH, bin() + "/TarvoSkorvelInstaller");
    const std::string run_resources = std::string(TARVO_RUN_DIR) + "/resource";
    for (const auto& entry : fs::directory_iterator(run_resources)) {
      const std::string name = entry.path().filename().string();
      if (name != "config_def.json" && name != "cacert.pem") fs::copy_file(entry.path(), bin() + "/resource/" + name);
    }
    const auto& certs = tarvo::test::SigningCerts::shared();
    write_file(bin() + "/resource/cacert.pem", read_file(run_resources + "/cacert.pem") + read_file(certs.trusted()));

    // Three pieces of 1 MiB at 512 KiB/s: the question is up long before
    // the last byte.
    const std::string package = root_.file("www/package.bin");
    write_file(package,
               "#!/bin/sh\n"
               ": > '" + started() + "'\n"
               "while [ ! -e '" + go() + "' ]; do sleep 0.05; done\n"
               "while [ $# -gt 0 ]; do [ \"$1\" = /S ] && mkdir -p \"$2\" && : > \"$2/TarvoSkorvel\"; shift; done\n"
               "exit 0\n" + std::string(3 << 20, '#'));
    certs.sign(package);

    tarvo::test::TestServerOptions options;
    options.root = root_.file("www");
    server_.emplace(options);
    tarvo::test::Route download;
    download.path = "/package.bin";
    download.file = "package.bin";
    download.rate = 512 << 10;
    tarvo::test::Route sink;
    sink.path = "/api/analytics";
    sink.body = "ok";
    tarvo::test::Route answer;
    answer.path = "/api/downloadconfig";
    answer.content_type = "application/json";
    const nlohmann::json info = {{"linux",
                                  {{"official",
                                    {{"href", server_->url("/package.bin")},
                                     {"version", "7.60.0"},
                                     {"install_package_size", static_cast<long long>(fs::file_size(package))},
                                     {"total_size", 1 << 20}}}}}};
    answer.body = nlohmann::json{{"errno", 0}, {"data", {{"conf_value", {{"info", info.dump()}}}}}}.dump();
    server_->add_routes({download, sink, answer});

    nlohmann::json config = nlohmann::json::parse(read_file(std::string(TARVO_SOURCE_DIR) + "/resource/config_def.json"));
    config["common"]["url"] = server_->url("/api/downloadconfig");
    config["common"]["analytics_host"] = "127.0.0.1:" + std::to_string(server_->port());
    config["common"]["default_download_url"] = "";
    write_file(bin() + "/resource/config_def.json", config.dump(2));
  }

  void TearDown() override {
    write_file(go(), "");  // a package left waiting by a failed assertion ends
    if (run_.joinable()) run_.join();
  }

  std::string bin() const { return root_.file("bin"); }
  std::string downloads() const { return root_.file("downloads"); }
  std::string started() const { return root_.file("package-started"); }
  std::string go() const { return root_.file("package-go"); }
  std::string install_dir() const { return root_.file("data/tarvo/TarvoSkorvel"); }
  std::string download_folders() const { return root_.file("cache/tarvo/downloads"); }

  std::string Log() const {
    for (const auto& entry : fs::directory_iterator(bin())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 8 && name.compare(name.size() - 8, 8, "_log.log") == 0) return read_file(entry.path().string());
    }
    return "";
  }

  // Starts the program with its window, clicks install and at once the
  // close button; returns once the quit question is on screen and painted.
  void OpenTheQuestionDuringTheDownload() {
    run_ = std::thread([this] {
      result_ = tarvo::test::run_process({bin() + "/TarvoSkorvelInstaller"}, 90,
                                         {{"XDG_CONFIG_HOME", root_.file("config")},
                                          {"XDG_DATA_HOME", root_.file("data")},
                                          {"XDG_CACHE_HOME", root_.file("cache")}},
                                         downloads());
    });
    ASSERT_TRUE(poll_until(
        [&] {
          if (Log().find("TarvoSkorvelInstallApp::OnRun") == std::string::npos) return false;
          frame_ = screen_.find_window(kWindowTitle);
          return frame_.has_value();
        },
        std::chrono::seconds(20)))
        << Log();
    std::optional<tarvo::e2e::Run> button;
    ASSERT_TRUE(poll_until(
        [&] {
          button = tarvo::e2e::longest_run(screen_.capture(*frame_), 440, blue);
          return button.has_value() && button->bottom - button->top >= 40;
        },
        std::chrono::seconds(10)))
        << "the install button was not drawn";
    screen_.click(frame_->GetPosition() + wxPoint(440, (button->top + button->bottom) / 2));
    screen_.click(frame_->GetPosition() + wxPoint(880 - 34 + 8, 18 + 8));
    ASSERT_TRUE(poll_until(
        [&] {
          dialog_ = screen_.find_window(kDialogSize);
          return dialog_.has_value() && tarvo::e2e::longest_run(screen_.capture(*dialog_), 160, blue).has_value();
        },
        std::chrono::seconds(20)))
        << "no quit question\n" << Log();
    ASSERT_FALSE(fs::exists(started())) << "the package ran before the question was up";
  }

  // Nothing downloaded stays behind, nor the run's download folder.
  void ExpectNothingDownloadedLeft() const {
    EXPECT_TRUE(fs::is_empty(downloads()));
    EXPECT_TRUE(!fs::exists(download_folders()) || fs::is_empty(download_folders()));
  }

  tarvo::test::TempDir root_;
  std::optional<tarvo::test::TestServer> server_;
  tarvo::e2e::XScreen screen_;
  std::optional<wxRect> frame_, dialog_;
  std::thread run_;
  tarvo::test::ProcessResult result_;
};

TEST_F(QuitQuestionTest, ConfirmedDuringTheDownloadEndsWithTheStateAndNoPackage) {
  OpenTheQuestionDuringTheDownload();
  if (HasFatalFailure()) return;
  screen_.click(dialog_->GetPosition() + wxPoint(160, 212 - 14 - 8 - 18));
  run_.join();
  EXPECT_EQ(result_.exit_code, 1) << Log();
  EXPECT_EQ(tarvo::test::analytics_events(*server_),
            (std::vector<std::string>{"start", "installing", "manual_close=1"}));
  EXPECT_FALSE(fs::exists(started()));
  ExpectNothingDownloadedLeft();
}

// The package starts while the question is open: the question goes as if
// cancelled, the window shows the install with its close button hidden,
// and the run ends as an install does.
TEST_F(QuitQuestionTest, OpenWhenThePackageStartsIsClosedAndTheInstallShownToItsEnd) {
  OpenTheQuestionDuringTheDownload();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(poll_until([&] { return fs::exists(started()); }, std::chrono::seconds(60))) << Log();
  EXPECT_TRUE(poll_until([&] { return !screen_.find_window(kDialogSize).has_value(); }, std::chrono::seconds(10)))
      << "the question stayed open while the package ran";
  // Only the minimise button, in the close button's place.
  wxImage shown;
  EXPECT_TRUE(poll_until(
      [&] {
        const auto frame = screen_.find_window(kWindowTitle);
        if (!frame) return false;
        shown = screen_.capture(*frame);
        return !glyph_at(shown, 880 - 68) && glyph_at(shown, 880 - 34);
      },
      std::chrono::seconds(10)))
      << "the window did not stay up with only the minimise button";

  write_file(go(), "");
  run_.join();
  EXPECT_EQ(result_.exit_code, 4) << Log();
  EXPECT_EQ(tarvo::test::analytics_events(*server_),
            (std::vector<std::string>{"start", "installing", "install_finish=0", "installok"}));
  EXPECT_TRUE(fs::exists(install_dir() + "/TarvoSkorvel"));
  ExpectNothingDownloadedLeft();
}

}  // namespace
