/*
 * Tests that FinishPanel, once its timer fires, starts the client named in the config from the
 * install folder, sends one analytics event and asks its frame to close. It also checks that a
 * failed start is logged and still closes, and that the page draws its picture on white. Each test
 * calls Configure, and MakeClient when a client should exist, then Make and SetInstallDir before
 * the timer fires. The fixture holds the local analytics server, the environment and the temporary
 * folder, and these last across the test. The frame counts the close requests, so a test can check
 * there was exactly one.
 */
#include "downloadpanel/finish_panel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "base/common/wx_text.h"
#include "component/picture.h"
#include "gui_harness.h"
#include "installer_config.h"
#include "mainframe/custom_event.h"
#include "support/curl_test.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace tarvo::gui {
namespace {

using tarvo::test::file_exists;
using tarvo::test::read_file;

// A frame that counts the close requests its pages send.
class CountingFrame : public wxFrame {
 public:
  // The width of 880 is the width the picture test centres on.
  CountingFrame() : wxFrame(nullptr, wxID_ANY, "finish", wxPoint(40, 40), wxSize(880, 532), wxBORDER_NONE) {
    // Keeps the sender's id and message along with the count, so a test can tell which window
    // asked to close and with what text.
    Bind(EVT_CLOSE_APP, [this](CustomEvent& event) {
      ++closes;
      sender = event.GetId();
      message = event.GetMessage();
    });
  }
  int closes = 0;
  int sender = 0;
  wxString message;
};

class FinishPanelTest : public tarvo::test::CurlTest {
 protected:
  void SetUp() override {
    tarvo::test::Route analytics;
    analytics.path = "/api/analytics";
    server.add_route(analytics);
    // Started as root, the client runs as the desktop user: root here.
    env.set("PKEXEC_UID", std::nullopt);
    // When not running as root, both variables are unset.
    env.set("SUDO_UID", geteuid() == 0 ? std::optional<std::string>("0") : std::nullopt);
    // The folder name has a space and non-ASCII characters, so the quoting of the client path in
    // the start log line is exercised.
    folder = dir.file("Tarvo 客户端");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  }

  void TearDown() override {
    // The page is a child of the frame and is deleted with it; destroy_window waits for that
    // deferred deletion.
    if (frame != nullptr) destroy_window(frame);
  }

  void Configure(const std::string& name, const std::string& params) {
    // Pointing analytics_host at the local server's port makes the events land in server.requests.
    // The params travel base64-encoded in the installer option: "from=web&channel=x" reaches the
    // client decoded, as its second argument.
    use_config({{"name", name}, {"analytics_host", "127.0.0.1:" + std::to_string(server.port())}},
               {"installer", "--params=" + base64Encode(params)});
  }

  // A client that writes its arguments, one per line, and exits.
  void MakeClient(const std::string& name) {
    const std::string path = folder + "/" + name;
    // The script writes to args.tmp and then renames it to args, so file_exists(args) only turns
    // true once the whole content is there.
    tarvo::test::write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.file("args.tmp") +
                                      "' && mv '" + dir.file("args.tmp") + "' '" + dir.file("args") + "'\n");
    // Without the execute bit the start would fail, as in the no-such-client test.
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  FinishPanel* Make() {
    frame = new CountingFrame();
    page = new FinishPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    return page;
  }

  tarvo::test::TestServer server;
  tarvo::test::ScopedEnv env;
  tarvo::test::TempDir dir;
  std::string folder;
  CountingFrame* frame = nullptr;
  FinishPanel* page = nullptr;
};

TEST_F(FinishPanelTest, ArmedPageStartsTheClientOnceThenAsksToClose) {
  MakeClient("client");
  Configure("client", "from=web&channel=x");
  Make()->SetInstallDir(folder);
  tarvo::test::LogCapture log;
  page->StartTimer();
  EXPECT_TRUE(page->GetTimer().IsRunning());
  EXPECT_EQ(page->GetTimer().GetInterval(), 5000);
  EXPECT_EQ(page->GetTimer().GetId(), 6000);
  EXPECT_EQ(frame->closes, 0);
  // The timer's interval is 5000 ms, so the 9000 ms wait leaves 4 s of slack.
  ASSERT_TRUE(pump_until([&] { return frame->closes > 0; }, 9000));
  EXPECT_EQ(frame->closes, 1);
  EXPECT_EQ(frame->sender, page->GetId());
  EXPECT_EQ(frame->message, wxString::FromUTF8("安装程序已启动..."));
  EXPECT_FALSE(page->GetTimer().IsRunning()) << "a frame slow to close must not get a second start";

  // The client runs on its own after the close request, so the test polls for its output.
  ASSERT_TRUE(pump_until([&] { return file_exists(dir.file("args")); }, 10000));
  EXPECT_EQ(read_file(dir.file("args")), "--installer\nfrom=web&channel=x\n");
  EXPECT_TRUE(log.contains("[DEBUG] start tarvoskorvel: \"" + folder + "/client\" --installer from=web&channel=x\r\n"))
      << log.text();
  EXPECT_TRUE(log.contains("[DEBUG] CreateProcess success\r\n"));
  const auto events = server.requests("/api/analytics");
  ASSERT_EQ(events.size(), 1u);
  // The event type is URL-encoded, with the space sent as %20, and the event carries no value
  // field.
  EXPECT_NE(events[0].query.find("&type=start%20tarvoskorvel&"), std::string::npos) << events[0].query;
  EXPECT_EQ(events[0].query.find("&value="), std::string::npos);
}

TEST_F(FinishPanelTest, FailedStartIsLoggedAndTheCloseRequestSentAllTheSame) {
  Configure("no-such-client", "");
  Make()->SetInstallDir(folder);
  tarvo::test::LogCapture log;
  // Delivers the tick at once rather than waiting out the 5 s interval.
  fire_timer(page->GetTimer());
  EXPECT_EQ(frame->closes, 1);
  // With empty params, a trailing space follows --installer.
  EXPECT_TRUE(log.contains("[DEBUG] start tarvoskorvel: \"" + folder + "/no-such-client\" --installer \r\n"))
      << log.text();
  EXPECT_TRUE(log.contains("[ERROR] CreateProcess failed\r\n"));
  EXPECT_EQ(server.requests("/api/analytics").size(), 1u) << "the event goes out before the start";
}

TEST_F(FinishPanelTest, WhitePageWithThePictureCentredBelowTheTop) {
  Configure("client", "");
  Make();
  show_and_settle(frame);
  const wxImage picture = load_resource_picture("resource/start_bg.png").ConvertToImage();
  ASSERT_TRUE(picture.IsOk());
  const wxImage shown = capture(page);
  // Centres the picture across the 880-pixel page; a picture 600 wide would start at (880 - 600) /
  // 2 = 140.
  const int left = (880 - picture.GetWidth()) / 2;
  for (const wxPoint& p : {wxPoint(20, 20), wxPoint(picture.GetWidth() / 2, picture.GetHeight() / 2),
                           wxPoint(picture.GetWidth() - 30, picture.GetHeight() - 30)}) {
    // The picture's own transparency shows the white page.
    const Rgb raw = pixel(picture, p.x, p.y);
    const int a = picture.HasAlpha() ? picture.GetAlpha(p.x, p.y) : 255;
    // Blends a channel over white: with a = 128 and c = 0 it gives (0 + 255 * 127) / 255 = 127.
    const auto over_white = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
    const Rgb expected{over_white(raw.r), over_white(raw.g), over_white(raw.b)};
    EXPECT_TRUE(near(pixel(shown, left + p.x, 117 + p.y), expected, 8)) << p.x << "," << p.y;
  }
  // These points are expected outside the picture, so they must be exactly white, with a tolerance
  // of 0.
  for (const wxPoint& p : {wxPoint(5, 5), wxPoint(870, 520), wxPoint(440, 60), wxPoint(100, 300)}) {
    EXPECT_TRUE(near(pixel(shown, p.x, p.y), Rgb{255, 255, 255}, 0)) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace tarvo::gui
