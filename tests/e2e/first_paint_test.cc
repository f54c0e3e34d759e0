#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "sandbox.h"
#include "support/child_process.h"
#include "support/poll_until.h"
#include "support/test_server.h"
#include "support/x_screen.h"

// Start-up's requests run on the UI thread before the event loop. A service
// that keeps them waiting must not keep the window off screen or blank: a
// user who sees nothing starts the installer again.
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvo::test::poll_until;
using tarvo::test::Route;

using tarvo::e2e::kConfigPath;
using tarvo::e2e::kPackagePath;
const char* const kWindowTitle = "TarvoSkorvelInstaller";

// Whether the connection that carried this request is still open: the
// client has not given up on it, nor has the server answered.
bool still_open(tarvo::test::TestServer& server, const tarvo::test::LoggedRequest& request) {
  for (const auto& span : server.connections()) {
    if (span.connection == request.connection) return span.closed == 0;
  }
  return false;
}

TEST(FirstPaintTest, SetupPageIsDrawnWhileTheConfigurationRequestWaits) {
  tarvo::e2e::Sandbox sandbox;
  sandbox.AddResources();
  const std::string package = sandbox.PutSignedPackage("#!/bin/sh\nexit 0\n");
  Route package_route;
  package_route.path = kPackagePath;
  package_route.file = std::string(kPackagePath).substr(1);
  sandbox.Serve(package_route, static_cast<long long>(fs::file_size(package)));
  // Accepted and never answered: the program gives up on it only after its
  // own time limit.
  Route stalled;
  stalled.path = kConfigPath;
  stalled.stall_ms = 600000;
  sandbox.server().add_route(stalled);
  sandbox.WriteConfig();

  tarvo::test::ChildProcess run(sandbox.command({}), sandbox.environment(), sandbox.current_dir(),
                                sandbox.file("output.txt"));
  auto& server = sandbox.server();
  ASSERT_TRUE(poll_until([&] { return !server.requests(kConfigPath).empty(); }, 60s))
      << "no download-configuration request\n" << sandbox.Log();

  tarvo::test::XScreen screen;
  std::optional<wxRect> frame;
  wxImage shown;
  const bool drawn = poll_until(
      [&] {
        frame = screen.find_window(kWindowTitle);
        return frame.has_value() && tarvo::test::install_button_shown(shown = screen.capture(*frame));
      },
      10s);
  // Read after the picture: the request was still waiting when it was taken.
  const bool pending = still_open(server, server.requests(kConfigPath).front());
  ASSERT_TRUE(frame.has_value()) << "no window on screen while the request waits\n" << sandbox.Log();
  EXPECT_EQ(frame->GetSize(), wxSize(880, 532));
  EXPECT_TRUE(drawn) << "the window shows no set-up page";
  EXPECT_TRUE(pending) << "the request had ended before the window was seen\n" << sandbox.Log();
  EXPECT_EQ(sandbox.Log().find("TarvoSkorvelInstallApp::OnRun"), std::string::npos)
      << "the event loop ran already";
  if (drawn) {
    const std::string shots = std::string(TARVO_RUN_DIR) + "/../screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(tarvo::test::save_png(shown, shots + "/e2e_setup_page_waiting.png"));
  }
}

}  // namespace
