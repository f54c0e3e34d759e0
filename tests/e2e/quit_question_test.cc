#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sandbox.h"
#include "support/child_process.h"
#include "support/poll_until.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/x_screen.h"

// The quit question of the real program's window, opened with a real click
// on the close button while the package downloads, then either confirmed or
// left open while the download ends and the package starts.
namespace {

namespace fs = std::filesystem;
using tarvo::test::poll_until;
using tarvo::test::write_file;

const char* const kWindowTitle = "TarvoSkorvelInstaller";
const wxSize kDialogSize(464, 212);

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

// The sandbox's program with a slow signed package. The package marks that
// it runs and then waits for the test's go-ahead, so the test sees the
// install in progress for as long as it needs.
class QuitQuestionTest : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_.AddResources();
    // Three pieces of 1 MiB at 512 KiB/s: the question is up long before
    // the last byte.
    const std::string package = sandbox_.PutSignedPackage(
        "#!/bin/sh\n"
        ": > '" + started() + "'\n"
        "while [ ! -e '" + go() + "' ]; do sleep 0.05; done\n"
        "while [ $# -gt 0 ]; do [ \"$1\" = /S ] && mkdir -p \"$2\" && : > \"$2/TarvoSkorvel\"; shift; done\n"
        "exit 0\n" + std::string(3 << 20, '#'));
    tarvo::test::Route download;
    download.path = tarvo::e2e::kPackagePath;
    download.file = std::string(tarvo::e2e::kPackagePath).substr(1);
    download.rate = 512 << 10;
    sandbox_.Serve(download, static_cast<long long>(fs::file_size(package)));
    sandbox_.WriteConfig();
  }

  void TearDown() override {
    write_file(go(), "");  // a package left waiting by a failed assertion ends
    if (run_.joinable()) run_.join();
  }

  std::string started() const { return sandbox_.mark("package-started"); }
  std::string go() const { return sandbox_.mark("package-go"); }
  std::string Log() const { return sandbox_.Log(); }

  // Starts the program with its window, clicks install and at once the
  // close button; returns once the quit question is on screen and painted.
  void OpenTheQuestionDuringTheDownload() {
    run_ = std::thread([this] { result_ = sandbox_.Run({}, 90); });
    ASSERT_TRUE(poll_until(
        [&] {
          if (Log().find("TarvoSkorvelInstallApp::OnRun") == std::string::npos) return false;
          frame_ = screen_.find_window(kWindowTitle);
          return frame_.has_value();
        },
        std::chrono::seconds(20)))
        << Log();
    std::optional<tarvo::test::Run> button;
    ASSERT_TRUE(poll_until(
        [&] {
          button = tarvo::test::longest_run(screen_.capture(*frame_), 440, blue);
          return button.has_value() && button->bottom - button->top >= 40;
        },
        std::chrono::seconds(10)))
        << "the install button was not drawn";
    screen_.click(frame_->GetPosition() + wxPoint(440, (button->top + button->bottom) / 2));
    screen_.click(frame_->GetPosition() + wxPoint(880 - 34 + 8, 18 + 8));
    ASSERT_TRUE(poll_until(
        [&] {
          dialog_ = screen_.find_window(kDialogSize);
          return dialog_.has_value() && tarvo::test::longest_run(screen_.capture(*dialog_), 160, blue).has_value();
        },
        std::chrono::seconds(20)))
        << "no quit question\n" << Log();
    ASSERT_FALSE(fs::exists(started())) << "the package ran before the question was up";
  }

  // Nothing downloaded stays behind in the folder the program started in,
  // nor the run's download folder.
  void ExpectNothingDownloadedLeft() const {
    EXPECT_TRUE(fs::is_empty(sandbox_.current_dir()));
    EXPECT_TRUE(!fs::exists(sandbox_.download_folders()) || fs::is_empty(sandbox_.download_folders()));
  }

  tarvo::e2e::Sandbox sandbox_;
  tarvo::test::XScreen screen_;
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
  EXPECT_EQ(sandbox_.Events(),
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
  EXPECT_EQ(sandbox_.Events(),
            (std::vector<std::string>{"start", "installing", "install_finish=0", "installok"}));
  EXPECT_TRUE(fs::exists(sandbox_.install_dir() + "/TarvoSkorvel"));
  ExpectNothingDownloadedLeft();
}

}  // namespace
