#include "downloadpanel/download_panel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <aria2/aria2.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "base/download_manager/download_manager.h"
#include "component/custom_gauge.h"
#include "component/imagecarouselpanel/image_carousel_panel.h"
#include "downloadConfig/download_config.h"
#include "gui_harness.h"
#include "installer_config.h"
#include "mainframe/custom_event.h"
#include "mainframe/installer_state.h"
#include "mainframe/page_host.h"
#include "support/curl_test.h"
#include "support/download_worker.h"
#include "support/log_capture.h"
#include "support/poll_until.h"
#include "support/signing_certs.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace tarvo::gui {
namespace {

using tarvo::test::file_exists;
using tarvo::test::read_file;
using tarvo::test::Route;
using tarvo::test::SigningCerts;
using tarvo::test::TempDir;
using tarvo::test::write_file;

std::string text_of(const wxStaticText* text) { return text->GetLabel().utf8_string(); }

const wxColour kGrey(129, 137, 153);
const wxColour kRed(255, 0, 0);

// A frame that counts the install-success events its page sends and, as
// the page's host, records its close-button requests (show, force).
class HostFrame : public wxFrame, public PageHost {
 public:
  HostFrame() : wxFrame(nullptr, wxID_ANY, "progress", wxPoint(40, 40), wxSize(880, 532), wxBORDER_NONE) {
    Bind(EVT_INSTALL_OK, [this](CustomEvent& event) {
      ++install_ok;
      sender = event.GetId();
    });
  }
  void Resize(bool expanded) override { resizes.push_back(expanded); }
  void ShowCloseButton(bool show, bool force) override { close_buttons.push_back({show, force}); }
  int install_ok = 0;
  int sender = 0;
  std::vector<bool> resizes;
  std::vector<std::pair<bool, bool>> close_buttons;
};

using CloseRequests = std::vector<std::pair<bool, bool>>;

// The real engine on the local test server, and a package signed with a
// test CA. The engine library starts once per process and ctest runs each
// test in a process of its own.
class DownloadPanelTest : public tarvo::test::CurlTest {
 protected:
  static void TearDownTestSuite() {
    DownloadManager::GetInstance()->Stop();
    CurlTest::TearDownTestSuite();
  }

  void SetUp() override {
    g_state = STATE_IDLE;
    install_progress_counter() = 5;
    Route analytics;
    analytics.path = "/api/analytics";
    server.add_route(analytics);
    if (!DownloadManager::GetInstance()->GetStatusSnapshot().empty()) FAIL() << "a download is left over";
    static bool started = false;
    if (!started) {
      DownloadManager::EngineFiles files;
      files.logFile = engine_dir().file("aria2.log");
      files.caCertificate = "/etc/ssl/certs/ca-certificates.crt";
      files.downloadFolder = downloads_dir();
      ASSERT_TRUE(DownloadManager::GetInstance()->Init(files));
      started = true;
    }
  }

  void TearDown() override {
    if (frame != nullptr) destroy_window(frame);
  }

  static TempDir& engine_dir() {
    static TempDir dir;
    return dir;
  }
  static std::string downloads_dir() {
    const std::string folder = engine_dir().file("downloads");
    std::filesystem::create_directories(folder);
    return folder;
  }
  // What the download folder holds now.
  static std::set<std::string> Downloaded() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(downloads_dir())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // A signed package served at /NAME: a shell script that records its
  // arguments, sleeps, and exits with the code; padded to at least `size`.
  std::string MakePackage(const std::string& name, int exit_code, long long size = 0,
                          double sleep_s = 0, bool sign = true) {
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_file() + "'\n";
    if (sleep_s > 0) script += "sleep " + std::to_string(sleep_s) + "\n";
    script += "exit " + std::to_string(exit_code) + "\n";
    while (static_cast<long long>(script.size()) < size) script += "# " + std::string(98, 'x') + "\n";
    const std::string path = root.file(name);
    write_file(path, script);
    if (sign) SigningCerts::shared().sign(path);
    return path;
  }

  std::string args_file() const { return work.file("args"); }

  // Serves the file under the root at /NAME (rate in bytes a second).
  void Serve(const std::string& name, long long rate = 0, long long drop_after = -1, int status = 200) {
    Route route;
    route.path = "/" + name;
    route.file = name;
    route.rate = rate;
    route.drop_after = drop_after;
    route.status = status;
    server.add_route(route);
  }

  // The configuration and the download configuration for a package at
  // `url` of `size` bytes (the service itself is not there: its defaults).
  void Configure(const std::string& url, long long size) {
    use_config({{"url", server.url("/api/downloadconfig")},
                {"analytics_host", "127.0.0.1:" + std::to_string(server.port())},
                {"channel", "official"},
                {"default_version", "7.60.0"},
                {"default_download_url", url},
                {"install_package_size", std::to_string(size)},
                {"total_size", "1000"},
                {"concurrent", 2},
                {"carousel", {{"tickcount", 3000}, {"res", {{{"img", "carousel_1.png"}, {"url", ""}}}}}}});
    DownloadConfig::GetInstance()->fetch_download_url();
    ASSERT_EQ(DownloadConfig::GetInstance()->get_download_url(), url);
  }

  // As Configure, but the download configuration comes from the service,
  // whose answer holds `size_json` (JSON text, as it is) as the package size.
  void ConfigureFromService(const std::string& url, const std::string& size_json) {
    const std::string info = "{\"linux\": {\"official\": {\"href\": " + nlohmann::json(url).dump() +
                             ", \"version\": \"7.60.0\", \"install_package_size\": " + size_json +
                             ", \"total_size\": 1000}}}";
    Route answer;
    answer.path = "/api/downloadconfig";
    answer.content_type = "application/json";
    answer.body = nlohmann::json{{"errno", 0}, {"data", {{"conf_value", {{"info", info}}}}}}.dump();
    server.add_route(answer);
    use_config({{"url", server.url("/api/downloadconfig")},
                {"analytics_host", "127.0.0.1:" + std::to_string(server.port())},
                {"platform", "linux"},
                {"channel", "official"},
                {"default_download_url", ""},
                {"install_package_size", "0"},
                {"concurrent", 2},
                {"carousel", {{"tickcount", 3000}, {"res", {{{"img", "carousel_1.png"}, {"url", ""}}}}}}});
    DownloadConfig::GetInstance()->fetch_download_url();
    ASSERT_EQ(DownloadConfig::GetInstance()->get_download_url(), url);
  }

  long long SizeOf(const std::string& path) { return static_cast<long long>(read_file(path).size()); }

  DownloadPanel* Make() {
    frame = new HostFrame();
    page = new DownloadPanel(frame, wxPoint(0, 0), wxSize(880, 532));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    page->SetTrustedCertificates(SigningCerts::shared().trusted());
    return page;
  }

  // Runs until neither timer of the page runs any more.
  bool RunToTheEnd(int timeout_ms = 20000) {
    return pump_until(
        [&] {
          return g_state != STATE_IDLE && !page->GetDownloadTimer().IsRunning() &&
                 !page->GetInstallTimer().IsRunning();
        },
        timeout_ms);
  }

  // Waits until the engine has let go of every download and drops the
  // records nobody popped: a download's record is queued before the status
  // list without it is published.
  void DrainEngine() {
    EXPECT_TRUE(pump_until([] { return DownloadManager::GetInstance()->GetStatusSnapshot().empty(); }, 20000));
    while (DownloadManager::GetInstance()->PopCompletion()) {
    }
  }

  // With TARVO_SHOTS set to a folder, the page as it looks now goes there.
  void Shoot(const std::string& name) {
    if (const char* folder = std::getenv("TARVO_SHOTS")) save_png(capture(page), std::string(folder) + "/" + name);
  }

  std::vector<std::string> AnalyticsValues(const std::string& type) {
    std::vector<std::string> values;
    for (const auto& request : server.requests("/api/analytics")) {
      if (request.query.find("&type=" + type + "&") == std::string::npos) continue;
      const auto at = request.query.find("&value=");
      values.push_back(at == std::string::npos ? "" : request.query.substr(at + 7));
    }
    return values;
  }

  TempDir root;  // served files
  tarvo::test::TestServer server{tarvo::test::TestServerOptions{root.path(), {}, "", "", false}};
  TempDir work;  // install folders, package output
  HostFrame* frame = nullptr;
  DownloadPanel* page = nullptr;
};

TEST_F(DownloadPanelTest, BuiltPageShowsZeroProgressAndRotatesTheCarousel) {
  Configure(server.url("/none.bin"), 10);
  Make();
  show_and_settle(frame);
  EXPECT_EQ(text_of(page->GetProgressText()), "正在下载中，已完成 0%");
  EXPECT_EQ(text_of(page->GetSpeedText()), "下载速度 0MB/s  预计剩余: 0分0秒");
  EXPECT_EQ(page->GetProgressText()->GetForegroundColour(), kGrey);
  EXPECT_EQ(page->GetSpeedText()->GetForegroundColour(), kGrey);
  EXPECT_EQ(page->GetGauge()->GetRange(), 100);
  EXPECT_EQ(page->GetGauge()->GetValue(), 0);
  EXPECT_FALSE(page->GetDownloadTimer().IsRunning());
  EXPECT_FALSE(page->GetInstallTimer().IsRunning());
  EXPECT_EQ(page->GetDownloadTimer().GetId(), 6003);
  EXPECT_EQ(page->GetInstallTimer().GetId(), 6004);
  EXPECT_TRUE(page->GetCarousel()->GetTimer().IsRunning());
  EXPECT_EQ(page->GetCarousel()->GetItems().size(), 1u);
  EXPECT_EQ(page->GetStatus(), STATE_IDLE);

  // The layout on the 880-pixel window.
  const wxRect carousel = page->GetCarousel()->GetRect();
  EXPECT_EQ(carousel.x, 4);
  EXPECT_EQ(carousel.y, 38);
  EXPECT_EQ(carousel.width, 872);
  const wxRect gauge = page->GetGauge()->GetRect();
  EXPECT_EQ(gauge.x, 98);
  EXPECT_EQ(gauge.width, 684);
  EXPECT_EQ(gauge.height, 8);
  EXPECT_EQ(gauge.y, carousel.GetBottom() + 1 + 4);
  const wxRect progress = page->GetProgressText()->GetRect();
  const wxRect speed = page->GetSpeedText()->GetRect();
  EXPECT_EQ(progress.x, 98);
  EXPECT_EQ(speed.GetRight(), 98 + 684 - 1);
  EXPECT_GE(progress.y, gauge.GetBottom() + 1 + 10);
  EXPECT_EQ(std::max(progress.GetBottom(), speed.GetBottom()) + 1 + 36, 532);

  const wxImage shown = capture(page);
  EXPECT_TRUE(near(pixel(shown, 2, 200), Rgb{255, 255, 255}, 0)) << "white beside the carousel";
  EXPECT_TRUE(near(pixel(shown, 440, 10), Rgb{255, 255, 255}, 0)) << "white above it";
  EXPECT_TRUE(near(pixel(shown, 300, gauge.y + 4), Rgb{230, 245, 255}, 4)) << "the empty track";
}

TEST_F(DownloadPanelTest, FolderThatCannotBeCreatedFailsWithStateFive) {
  Configure(server.url("/none.bin"), 10);
  write_file(work.file("plain file"), "x");
  // A text that names no folder, or none of its own, counts as one that
  // cannot be made: the package would install somewhere else.
  const std::string relative = "relative-install-folder-" + std::to_string(getpid());
  const struct {
    const char* what;
    std::string folder;
  } cases[] = {{"below a file", work.file("plain file/sub")}, {"empty", ""}, {"relative", relative + "/sub"}};
  Make();
  for (const auto& c : cases) {
    g_state = STATE_IDLE;
    page->StartDownload(c.folder, true, false, false);
    EXPECT_EQ(page->GetStatus(), STATE_INSTALL_FAILED) << c.what;
    EXPECT_EQ(text_of(page->GetProgressText()), "安装目录创建失败，请重启程序重试") << c.what;
    EXPECT_EQ(page->GetProgressText()->GetForegroundColour(), kRed) << c.what;
    EXPECT_FALSE(page->GetDownloadTimer().IsRunning()) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(relative)) << "made below the current folder";
  EXPECT_TRUE(DownloadManager::GetInstance()->GetStatusSnapshot().empty()) << "a download was queued";
}

TEST_F(DownloadPanelTest, NoPackageAddressFailsWithStateTwo) {
  use_config({{"analytics_host", "127.0.0.1:" + std::to_string(server.port())}, {"url", server.url("/x")}});
  DownloadConfig::GetInstance()->fetch_download_url();
  ASSERT_EQ(DownloadConfig::GetInstance()->get_download_url(), "");
  tarvo::test::LogCapture log;
  Make()->StartDownload(work.file("new/folder"), true, false, false);
  EXPECT_EQ(page->GetStatus(), STATE_DOWNLOAD_FAILED);
  EXPECT_EQ(text_of(page->GetProgressText()), "网络未连接，请连接网络后重新启动程序。");
  EXPECT_EQ(page->GetProgressText()->GetForegroundColour(), kRed);
  EXPECT_FALSE(page->GetDownloadTimer().IsRunning());
  EXPECT_TRUE(file_exists(work.file("new/folder"))) << "the folder comes first";
  EXPECT_TRUE(log.contains("[DEBUG] download_url: \r\n")) << log.text();
}

TEST_F(DownloadPanelTest, CompletedDownloadRunsThePackageAndEndsInStateFour) {
  const std::string package = MakePackage("setup ok.bin", 0, 0, 1.5);
  Serve("setup ok.bin");
  Configure(server.url("/setup%20ok.bin"), SizeOf(package));
  Make();
  show_and_settle(frame);
  const std::string folder = work.file("Tarvo 安装");
  tarvo::test::LogCapture log;
  page->StartDownload(folder, false, true, true);
  EXPECT_EQ(page->GetStatus(), STATE_DOWNLOADING);
  EXPECT_TRUE(page->GetDownloadTimer().IsRunning());
  EXPECT_EQ(page->GetDownloadTimer().GetInterval(), 300);
  EXPECT_TRUE(file_exists(folder));

  EXPECT_TRUE(frame->close_buttons.empty());
  ASSERT_TRUE(pump_until([&] { return page->GetStatus() == STATE_INSTALLING; }, 15000));
  EXPECT_EQ(frame->close_buttons, (CloseRequests{{false, false}})) << "no closing while the package runs";
  EXPECT_FALSE(page->GetDownloadTimer().IsRunning());
  EXPECT_TRUE(page->GetInstallTimer().IsRunning());
  EXPECT_EQ(page->GetInstallTimer().GetInterval(), 550);
  EXPECT_FALSE(page->GetSpeedText()->IsShown());
  // The first install tick shows 6 %.
  ASSERT_TRUE(pump_until([&] { return page->GetGauge()->GetValue() == 6; }, 3000));
  EXPECT_EQ(text_of(page->GetProgressText()), "正在安装客户端，已完成 6%");
  EXPECT_EQ(page->GetGauge()->GetRange(), 100);
  Shoot("progress_installing.png");

  ASSERT_TRUE(RunToTheEnd());
  EXPECT_EQ(page->GetStatus(), STATE_INSTALL_OK);
  EXPECT_EQ(frame->install_ok, 1);
  EXPECT_EQ(frame->sender, page->GetId());
  EXPECT_EQ(frame->close_buttons, (CloseRequests{{false, false}})) << "success closes the window instead";
  EXPECT_TRUE(frame->resizes.empty());
  EXPECT_EQ(text_of(page->GetProgressText()), "正在安装客户端，已完成 100%");
  EXPECT_EQ(page->GetProgressText()->GetForegroundColour(), kGrey);
  EXPECT_EQ(page->GetGauge()->GetValue(), 100);

  const std::string saved = downloads_dir() + "/package.bin";
  EXPECT_EQ(read_file(args_file()),
            "/I\n \n/S\n" + folder + "\n/P\n0\n/O\n1\n/E\n1\n");
  EXPECT_FALSE(file_exists(saved)) << "the package is deleted once it exited";
  EXPECT_EQ(AnalyticsValues("install_finish"), std::vector<std::string>{"0"});
  const std::string& lines = log.text();
  EXPECT_TRUE(std::regex_search(lines, std::regex(R"(\[INFO\] Download GID -?\d+ \(文件: )" + saved +
                                                  R"(\) 成功完成! \r\n)")))
      << lines;
  EXPECT_TRUE(std::regex_search(lines, std::regex(R"(\[INFO\] download package ok, total_time = \d+, concurrent = 2\r\n)")))
      << lines;
  EXPECT_TRUE(log.contains("[DEBUG] download_url: " + server.url("/setup%20ok.bin") + "\r\n"));
}

TEST_F(DownloadPanelTest, SizeDifferentFromTheConfigurationStopsTheDownload) {
  const std::string package = MakePackage("mismatch.bin", 0, 400000);
  Serve("mismatch.bin", 100000);
  for (long long delta : {1, -1}) {
    g_state = STATE_IDLE;
    const long long configured = SizeOf(package) + delta;
    Configure(server.url("/mismatch.bin"), configured);
    Make();
    tarvo::test::LogCapture log;
    page->StartDownload(work.file("m"), true, false, false);
    ASSERT_TRUE(RunToTheEnd()) << delta;
    EXPECT_EQ(page->GetStatus(), STATE_DOWNLOAD_FAILED) << delta;
    EXPECT_EQ(text_of(page->GetProgressText()), "下载安装包大小与配置不符，下载任务已暂停。请重启程序尝试。");
    EXPECT_EQ(page->GetProgressText()->GetForegroundColour(), kRed);
    EXPECT_TRUE(page->GetSpeedText()->IsShown());
    EXPECT_TRUE(log.contains("[INFO] total size not match, now/config: " + std::to_string(SizeOf(package)) + "/" +
                             std::to_string(configured) + "\r\n"))
        << log.text();
    // The engine stops it: it leaves the active list and never completes.
    DrainEngine();
    EXPECT_FALSE(file_exists(args_file()));
    destroy_window(frame);
    frame = nullptr;
  }
}

TEST_F(DownloadPanelTest, FailedDownloadShowsTheNetworkMessage) {
  const std::string package = MakePackage("net.bin", 0, 300000);
  struct Case {
    const char* what;
    int status;
    long long drop_after;
  } cases[] = {{"404", 404, -1}, {"dropped", 200, 1000}};
  for (const Case& c : cases) {
    g_state = STATE_IDLE;
    Serve("net.bin", 0, c.drop_after, c.status);
    Configure(server.url("/net.bin"), SizeOf(package));
    Make();
    show_and_settle(frame);
    tarvo::test::LogCapture log;
    page->StartDownload(work.file("n"), true, false, false);
    ASSERT_TRUE(pump_until([&] { return page->GetStatus() == STATE_DOWNLOAD_FAILED; }, 30000)) << c.what;
    EXPECT_EQ(text_of(page->GetProgressText()), "网络连接中断，下载任务已暂停。请连接网络后，重启程序以继续。")
        << c.what;
    EXPECT_EQ(page->GetProgressText()->GetForegroundColour(), kRed);
    EXPECT_TRUE(std::regex_search(log.text(), std::regex(R"(\[INFO\] Download GID -?\d+ \(文件: .*\) 失败或中止! \r\n)")))
        << log.text();
    EXPECT_FALSE(file_exists(args_file())) << c.what;
    EXPECT_TRUE(frame->close_buttons.empty()) << c.what << ": the button stays as it was";
    Shoot(std::string("progress_failed_") + c.what + ".png");
    DrainEngine();
    destroy_window(frame);
    frame = nullptr;
  }
}

TEST_F(DownloadPanelTest, PackageExitCodesGiveTheirTextsAndStateFive) {
  struct Case {
    int code;
    bool sign;
    const char* text;
  } cases[] = {
      {1, true, "安装目录无效"},         {2, true, "磁盘空间不足"},   {3, true, "目录没有写权限"},
      {4, true, "系统权限限制"},         {5, true, "创建目录失败"},   {6, true, "系统不支持"},
      {7, true, "临时目录空间不足，解压失败"},
      {0, false, "安装失败，请重启程序尝试。"},  // unsigned: never started, -1
  };
  std::vector<std::string> expected_values;
  for (const Case& c : cases) {
    g_state = STATE_IDLE;
    const std::string name = "code" + std::to_string(c.code) + (c.sign ? "" : "u") + ".bin";
    const std::string package = MakePackage(name, c.code, 0, 0, c.sign);
    Serve(name);
    Configure(server.url("/" + name), SizeOf(package));
    Make();
    page->StartDownload(work.file("c"), true, false, false);
    ASSERT_TRUE(RunToTheEnd()) << c.code;
    EXPECT_EQ(page->GetStatus(), STATE_INSTALL_FAILED) << c.code;
    EXPECT_EQ(text_of(page->GetProgressText()), c.text) << c.code;
    EXPECT_EQ(page->GetProgressText()->GetForegroundColour(), kRed) << c.code;
    EXPECT_EQ(page->GetGauge()->GetValue(), 100) << "the bar stays full";
    EXPECT_EQ(frame->install_ok, 0);
    // Hidden while the package ran, the button comes back even if hidden.
    EXPECT_EQ(frame->close_buttons, (CloseRequests{{false, false}, {true, true}})) << c.code;
    EXPECT_EQ(Downloaded(), std::set<std::string>{}) << c.code;
    expected_values.push_back(c.sign ? std::to_string(c.code) : "-1");
    destroy_window(frame);
    frame = nullptr;
  }
  EXPECT_EQ(AnalyticsValues("install_finish"), expected_values);
}

TEST_F(DownloadPanelTest, RateLimitedDownloadShowsPercentSpeedAndTimeLeft) {
  const std::string package = MakePackage("slow.bin", 0, 900000);
  Serve("slow.bin", 200000);
  const long long size = SizeOf(package);
  Configure(server.url("/slow.bin"), size);
  Make();
  show_and_settle(frame);
  page->StartDownload(work.file("s"), true, false, false);
  const std::regex progress(R"(正在下载中，已完成 (\d+)%)");
  const std::regex speed(R"(下载速度 (\d+\.\d)MB/s  预计剩余: (\d+)分(\d+)秒)");
  std::smatch p, s;
  std::string progress_text, speed_text;
  ASSERT_TRUE(pump_until(
      [&] {
        progress_text = text_of(page->GetProgressText());
        speed_text = text_of(page->GetSpeedText());
        return std::regex_match(progress_text, p, progress) && std::stoi(p[1]) > 10 &&
               std::regex_match(speed_text, s, speed) && std::stod(s[1]) > 0;
      },
      15000))
      << progress_text << " / " << speed_text;
  EXPECT_LT(std::stoi(p[1]), 100);
  EXPECT_NEAR(std::stod(s[1]), 0.2, 0.15) << speed_text;
  EXPECT_LT(std::stoi(s[2]) * 60 + std::stoi(s[3]), 10) << speed_text;
  EXPECT_EQ(page->GetGauge()->GetRange(), size);
  EXPECT_GT(page->GetGauge()->GetValue(), 0);
  Shoot("progress_downloading.png");
  ASSERT_TRUE(RunToTheEnd());
  EXPECT_EQ(page->GetStatus(), STATE_INSTALL_OK);
}

TEST_F(DownloadPanelTest, CancelStopsTheDownloadRemovesItsFileAndNothingWritesItAgain) {
  const std::string package = MakePackage("cancel.bin", 0, 2000000);
  Serve("cancel.bin", 100000);
  Configure(server.url("/cancel.bin"), SizeOf(package));
  Make()->CancelDownload();  // nothing runs: nothing happens
  EXPECT_EQ(page->GetStatus(), STATE_IDLE);
  page->StartDownload(work.file("x"), true, false, false);
  const std::string saved = downloads_dir() + "/package.bin";
  ASSERT_TRUE(pump_until([&] { return page->GetGauge()->GetValue() > 0; }, 15000));
  ASSERT_TRUE(file_exists(saved));
  page->CancelDownload();
  EXPECT_EQ(page->GetStatus(), STATE_DOWNLOADING) << "the state stays for the frame's analytics";
  EXPECT_FALSE(file_exists(saved));
  EXPECT_TRUE(pump_until([] { return DownloadManager::GetInstance()->GetStatusSnapshot().empty(); }, 20000));
  // Holding no download the engine runs no passes; a pass that was still
  // due comes within the worker's 600 ms refresh.
  pump_events(700);
  EXPECT_FALSE(file_exists(saved)) << "the engine did not write it again";
  EXPECT_EQ(Downloaded(), std::set<std::string>{}) << "nor its control file";
  EXPECT_FALSE(file_exists(args_file()));
}

// A quit confirmed after the download ended but before the page's next
// poll: the whole package is on disk and no poll will ever take it.
TEST_F(DownloadPanelTest, CancelRemovesAPackageThatFinishedSinceTheLastPoll) {
  const std::string package = MakePackage("done.bin", 0, 200000);
  Serve("done.bin", 400000);
  Configure(server.url("/done.bin"), SizeOf(package));
  Make();
  // Queued as the page queues it, but without the page's polls.
  DownloadManager::GetInstance()->AddDownload(std::vector<std::string>{server.url("/done.bin")});
  const auto listed = [] { return !DownloadManager::GetInstance()->GetStatusSnapshot().empty(); };
  ASSERT_TRUE(pump_until(listed, 15000));
  // Off the list means its record is queued.
  ASSERT_TRUE(pump_until([&] { return !listed(); }, 15000));
  const std::string saved = downloads_dir() + "/package.bin";
  ASSERT_EQ(SizeOf(saved), SizeOf(package));
  page->CancelDownload();
  EXPECT_FALSE(file_exists(saved));
  EXPECT_EQ(DownloadManager::GetInstance()->PopCompletion(), nullptr) << "its record went with it";
  EXPECT_EQ(Downloaded(), std::set<std::string>{});
  EXPECT_FALSE(file_exists(args_file()));
}

// The stop of a download whose size differs meets its end: the engine has
// finished the whole package, and the page, reading the status list of
// before that end, stops the download before the manager has read the end.
// The package must not stay behind.
TEST_F(DownloadPanelTest, StopThatMeetsTheDownloadsEndLeavesNoPackage) {
  const std::string package = MakePackage("raced.bin", 0, 600000);
  Serve("raced.bin", 300000);  // about 2 s, so that the status list shows it under way
  Configure(server.url("/raced.bin"), SizeOf(package) + 1);
  Make();
  tarvo::test::LogCapture log;
  page->StartDownload(work.file("r"), true, false, false);
  // No events are handled meanwhile: the page does not poll yet.
  const std::shared_ptr<DownloadManager> downloads = DownloadManager::GetInstance();
  StatusSnapshot listed;
  ASSERT_TRUE(tarvo::test::poll_until(
      [&] {
        listed = downloads->GetStatusSnapshot();
        return !listed.empty() && listed.front().totalLength > 0;
      },
      std::chrono::seconds(20)));
  tarvo::test::EndedUnread hold(*downloads, listed.front().gid);
  ASSERT_TRUE(hold.WaitForCompletion());
  const std::string saved = downloads_dir() + "/package.bin";
  EXPECT_EQ(SizeOf(saved), SizeOf(package)) << "the whole package is on disk";

  ASSERT_TRUE(pump_until([&] { return !page->GetDownloadTimer().IsRunning(); }, 5000));
  EXPECT_EQ(page->GetStatus(), STATE_DOWNLOAD_FAILED);
  EXPECT_EQ(text_of(page->GetProgressText()), "下载安装包大小与配置不符，下载任务已暂停。请重启程序尝试。");
  hold.Release();
  EXPECT_TRUE(tarvo::test::poll_until([&] { return Downloaded().empty(); }, std::chrono::seconds(10)))
      << *Downloaded().begin();
  EXPECT_TRUE(log.contains("[DEBUG] stop download")) << log.text();
  EXPECT_TRUE(std::regex_search(log.text(), std::regex(R"(\[INFO\] Download GID -?\d+ ended before its stop was carried out; its file is removed\.\r\n)")))
      << log.text();
  EXPECT_FALSE(file_exists(args_file()));
  DrainEngine();
}

// A success for a download the engine no longer knew names no file
// ("Unknown (handle gone)"). Nothing is run, not even a signed package that
// lies under that name in the current folder, where the path leads from
// there; with no size configured no size check stands in the way either.
// Nor does a quit that finds such a record remove that file.
TEST_F(DownloadPanelTest, SuccessWithoutItsOwnFileIsAFailedDownload) {
  const std::string package = MakePackage("forgotten.bin", 0, 200000);
  Serve("forgotten.bin", 400000);  // listed while under way
  Configure(server.url("/forgotten.bin"), 0);
  // The engine keeps no result of a finished download: the manager finds
  // the download gone when it reads its end.
  ASSERT_TRUE(tarvo::test::run_on_worker(*DownloadManager::GetInstance(), [](aria2::Session* session) {
    ASSERT_EQ(aria2::changeGlobalOption(session, {{"max-download-result", "0"}}), 0);
  }));
  TempDir current;
  write_file(current.file("Unknown (handle gone)"), read_file(package));
  ASSERT_EQ(chmod(current.file("Unknown (handle gone)").c_str(), 0755), 0);
  const std::string before = std::filesystem::current_path().string();
  std::filesystem::current_path(current.path());
  struct Back {
    std::string folder;
    ~Back() { std::filesystem::current_path(folder); }
  } back{before};
  Make();
  tarvo::test::LogCapture log;
  page->StartDownload(work.file("g"), true, false, false);
  ASSERT_TRUE(pump_until([&] { return page->GetStatus() != STATE_DOWNLOADING; }, 20000));
  EXPECT_EQ(page->GetStatus(), STATE_DOWNLOAD_FAILED);
  EXPECT_EQ(text_of(page->GetProgressText()), "网络连接中断，下载任务已暂停。请连接网络后，重启程序以继续。");
  const std::string& lines = log.text();
  EXPECT_TRUE(log.contains(" succeeded without its own file (path: Unknown (handle gone), saved as: " + downloads_dir() +
                           "/package.bin); counted as failed.\r\n"))
      << lines;
  EXPECT_TRUE(std::regex_search(lines, std::regex(R"(\[INFO\] Download GID -?\d+ \(文件: Unknown \(handle gone\)\) 失败或中止! \r\n)")))
      << lines;
  EXPECT_FALSE(page->GetInstallTimer().IsRunning());
  EXPECT_FALSE(file_exists(args_file())) << "a package ran";
  EXPECT_EQ(AnalyticsValues("install_finish"), std::vector<std::string>{});
  DrainEngine();

  // Finished since the last poll, as a quit finds it.
  const std::shared_ptr<DownloadManager> downloads = DownloadManager::GetInstance();
  downloads->AddDownload(std::vector<std::string>{server.url("/forgotten.bin")});
  ASSERT_TRUE(pump_until([&] { return !downloads->GetStatusSnapshot().empty(); }, 15000));
  ASSERT_TRUE(pump_until([&] { return downloads->GetStatusSnapshot().empty(); }, 15000));
  page->CancelDownload();
  EXPECT_EQ(downloads->PopCompletion(), nullptr) << "the quit took the record";
  EXPECT_TRUE(file_exists(current.file("Unknown (handle gone)"))) << "a file of the current folder was removed";
}

// A package that starts and finishes between two status polls is checked
// on the finished file, before anything runs; so are configured sizes that
// are no byte count at all, which must never let a package through.
TEST_F(DownloadPanelTest, FinishedPackageOfAnotherSizeIsNeverStarted) {
  const std::string package = MakePackage("quick.bin", 0);
  Serve("quick.bin");
  const long long size = SizeOf(package);
  struct Case {
    const char* what;
    std::string size_json;
    long long logged;  // the configured size as the log line shows it
  } cases[] = {
      {"one byte more", std::to_string(size + 1), size + 1},
      {"one byte less", std::to_string(size - 1), size - 1},
      {"2^32 more", std::to_string(4294967296LL + size), -1},
      {"negative", "-1", -1},
      {"1e300", "1e300", -1},
      {"10^26", "100000000000000000000000000", -1},
      {"true", "true", -1},
  };
  for (const Case& c : cases) {
    g_state = STATE_IDLE;
    ConfigureFromService(server.url("/quick.bin"), c.size_json);
    Make();
    tarvo::test::LogCapture log;
    page->StartDownload(work.file("q"), true, false, false);
    ASSERT_TRUE(RunToTheEnd()) << c.what;
    EXPECT_EQ(page->GetStatus(), STATE_DOWNLOAD_FAILED) << c.what;
    EXPECT_EQ(text_of(page->GetProgressText()), "下载安装包大小与配置不符，下载任务已暂停。请重启程序尝试。") << c.what;
    EXPECT_EQ(page->GetProgressText()->GetForegroundColour(), kRed) << c.what;
    EXPECT_FALSE(file_exists(args_file())) << c.what << ": the package ran";
    DrainEngine();
    EXPECT_EQ(Downloaded(), std::set<std::string>{}) << c.what;
    EXPECT_TRUE(log.contains("[INFO] total size not match, now/config: " + std::to_string(size) + "/" +
                             std::to_string(c.logged) + "\r\n"))
        << c.what << "\n" << log.text();
    destroy_window(frame);
    frame = nullptr;
  }
  EXPECT_EQ(AnalyticsValues("install_finish"), std::vector<std::string>{});
}

// A configured size of 0 is not known: both checks are skipped with one
// line, and the package installs.
TEST_F(DownloadPanelTest, ConfiguredSizeZeroSkipsTheCheck) {
  const std::string package = MakePackage("unsized.bin", 0, 300000);
  Serve("unsized.bin", 150000);  // slow enough for the status poll to see it
  Configure(server.url("/unsized.bin"), 0);
  Make();
  tarvo::test::LogCapture log;
  page->StartDownload(work.file("z"), true, false, false);
  bool polled = false;  // the status poll saw the download under way
  ASSERT_TRUE(pump_until(
      [&] {
        polled = polled || page->GetGauge()->GetRange() == SizeOf(package);
        return page->GetStatus() != STATE_DOWNLOADING;
      },
      20000));
  EXPECT_TRUE(polled);
  ASSERT_TRUE(RunToTheEnd());
  EXPECT_EQ(page->GetStatus(), STATE_INSTALL_OK);
  EXPECT_TRUE(file_exists(args_file()));
  const std::string& text = log.text();
  const std::string line = "[INFO] install package size not configured (0); size check skipped\r\n";
  const std::size_t first = text.find(line);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "one line: " << text;
  EXPECT_EQ(text.find("total size not match"), std::string::npos) << text;
}

// An answer without a length has no total for the status poll to compare:
// the manager stops it once it holds more than the configured size, and
// the page fails on the size as for a wrong announced length.
TEST_F(DownloadPanelTest, AnswerWithoutALengthStopsOncePastTheConfiguredSize) {
  server.add_route_json(R"({"path": "/endless.bin", "endless": true, "chunked": true})");
  Configure(server.url("/endless.bin"), 300000);
  Make();
  tarvo::test::LogCapture log;
  page->StartDownload(work.file("e"), true, false, false);
  ASSERT_TRUE(RunToTheEnd());
  EXPECT_EQ(page->GetStatus(), STATE_DOWNLOAD_FAILED);
  EXPECT_EQ(text_of(page->GetProgressText()), "下载安装包大小与配置不符，下载任务已暂停。请重启程序尝试。");
  EXPECT_EQ(page->GetProgressText()->GetForegroundColour(), kRed);
  std::smatch logged;
  const std::string text = log.text();
  ASSERT_TRUE(std::regex_search(text, logged, std::regex(R"(\[INFO\] total size not match, now/config: (\d+)/300000\r\n)")))
      << text;
  EXPECT_GT(std::stoll(logged[1]), 300000);
  EXPECT_EQ(server.requests("/endless.bin").size(), 1u) << "tried again";
  DrainEngine();
  EXPECT_EQ(Downloaded(), std::set<std::string>{});
  EXPECT_FALSE(file_exists(args_file()));
}

}  // namespace
}  // namespace tarvo::gui
