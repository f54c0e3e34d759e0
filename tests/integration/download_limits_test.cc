// How far a download may go: no more bytes than its size allows, and no
// longer than a server that keeps stalling lets it make progress.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/config/global_config.h"
#include "base/download_manager/download_manager.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvo::test::generated_body;
using tarvo::test::LogCapture;
using tarvo::test::read_file;
using tarvo::test::TempDir;
using tarvo::test::TestServer;
using tarvo::test::write_file;

constexpr long long kLargest = 1 << 20;  // the bound of a download of unknown size here

// The real engine on the local test server, one manager per test process
// (the engine library starts once per process; ctest runs each test alone).
class DownloadLimitsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (DownloadManager::EngineReleased()) GTEST_SKIP() << "the engine was used in this process";
    const std::string config = dir.file("config_def.json");
    write_file(config, R"({"common": {"concurrent": 4}})");
    ASSERT_TRUE(GlobalConfig::GetInstance()->Init(config, {}));
  }

  void TearDown() override { manager.Stop(); }

  bool Start(std::chrono::milliseconds lowSpeedTime = 60s) {
    DownloadManager::EngineFiles files;
    files.logFile = dir.file("engine_aria2.log");
    files.caCertificate = "/etc/ssl/certs/ca-certificates.crt";
    files.downloadFolder = downloads.path();
    files.lowSpeedTime = lowSpeedTime;
    files.largestDownload = kLargest;
    return manager.Init(files);
  }

  // The next finished record, polled as the progress page polls; null after `limit`.
  std::unique_ptr<CompletionRecord> NextRecord(std::chrono::milliseconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto record = manager.PopCompletion()) return record;
      std::this_thread::sleep_for(20ms);
    }
    return nullptr;
  }

  std::set<std::string> Downloaded() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(downloads.path())) names.insert(entry.path().filename().string());
    return names;
  }

  TempDir dir;
  TempDir downloads;
  DownloadManager manager;
};

// Answers without a length (chunked, or ended by closing the connection),
// endless ones and lengths that promise more or less than the body: a
// download stops as soon as it holds more than its size, in the engine
// pass that sees it, leaves no file and is not tried again; one that does
// not pass it finishes.
TEST_F(DownloadLimitsTest, ADownloadEndsOnceItPassesItsSize) {
  TestServer server;
  server.add_route_json(R"([
    {"path": "/endless-chunked", "endless": true, "chunked": true},
    {"path": "/endless", "endless": true},
    {"path": "/one-more", "generate": 300001, "chunked": true},
    {"path": "/exact", "generate": 300000, "chunked": true},
    {"path": "/announced-more", "generate": 3000000},
    {"path": "/longer-than-announced", "generate": 600000, "headers": {"Content-Length": "300000"}},
    {"path": "/unknown-within", "generate": 900000, "chunked": true}])");
  ASSERT_TRUE(Start());
  struct Case {
    const char* path;
    long long expected_size;  // 0: not known, bounded by kLargest
    bool succeeds;
    long long bytes;  // what the finished file holds; else the bound that was passed
    bool runs_past;  // goes on well past the bound, so it is stopped while running
  } cases[] = {
      {"/endless-chunked", 300000, false, 300000, true},
      {"/endless", 300000, false, 300000, true},
      {"/one-more", 300000, false, 300000, false},
      {"/exact", 300000, true, 300000, false},
      {"/announced-more", 300000, false, 300000, true},
      {"/longer-than-announced", 300000, true, 300000, false},
      {"/endless-chunked", 0, false, kLargest, true},
      {"/unknown-within", 0, true, 900000, false},
  };
  int added = 0;
  for (const Case& c : cases) {
    server.clear_requests();
    LogCapture log;
    manager.AddDownload({server.url(c.path)}, c.expected_size);
    const std::string file = downloads.file(++added == 1 ? "package.bin" : "package-" + std::to_string(added) + ".bin");
    const std::unique_ptr<CompletionRecord> record = NextRecord();
    ASSERT_TRUE(record) << c.path << ": never ended";
    EXPECT_EQ(record->success, c.succeeds) << c.path;
    EXPECT_EQ(record->tooLarge, !c.succeeds) << c.path;
    EXPECT_EQ(record->filePath, file) << c.path;
    if (c.succeeds) {
      EXPECT_EQ(record->completedLength, c.bytes) << c.path;
      EXPECT_TRUE(read_file(file) == generated_body(0, c.bytes)) << c.path;
      fs::remove(file);
    } else {
      EXPECT_GT(record->completedLength, c.bytes) << c.path;
      // One engine pass reads at most 16 KiB a connection; a check on the
      // status refresh would let a loopback answer run megabytes past.
      EXPECT_LE(record->completedLength, c.bytes + 4 * 16384) << c.path;
      // Stopped while it ran; one that ended within the pass that passed
      // its bound is refused at its end instead.
      const std::regex stopped(R"(\[ERROR\] Download GID -?\d+ received \d+ bytes, more than the )" +
                               std::to_string(c.bytes) + R"( expected; stopped\.)");
      EXPECT_TRUE(std::regex_search(log.text(), stopped) || !c.runs_past) << c.path << "\n" << log.text();
      // A stopped download is not tried again.
      EXPECT_LE(server.requests(c.path).size(), 4u) << c.path;
    }
    EXPECT_EQ(Downloaded(), std::set<std::string>{}) << c.path;
  }
}

// A server that sends half of every range it is asked for and then stalls:
// the engine reconnects after half a stall window and gains something each
// time, so no window ever looks slow; the download ends all the same, as
// idle most of the time. Slow but steady downloads alongside it finish.
// The stall window is scaled to 6 s here, a tenth of the product's, which
// ends such a download in about 80 s; the steady ones are scaled alike: the
// engine counts bytes in 16 KiB blocks, which 1 KB/s completes every 16 s
// of a 60 s window, and 10 KB/s every 1.6 s of a 6 s one.
TEST_F(DownloadLimitsTest, StallsAfterEveryReconnectEndWhileSteadyDownloadsFinish) {
  TestServer server;
  server.add_route_json(R"([
    {"path": "/half", "generate": 4194304, "stall_ms": 600000, "stall_after_percent": 50},
    {"path": "/steady-1", "generate": 40960, "rate": 10240},
    {"path": "/steady-2", "generate": 40960, "rate": 10240}])");
  ASSERT_TRUE(Start(6s));
  LogCapture log;
  manager.AddDownload({server.url("/half")}, 4194304);
  manager.AddDownload({server.url("/steady-1")}, 40960);
  manager.AddDownload({server.url("/steady-2")}, 40960);

  std::map<std::string, bool> outcome;
  for (int i = 0; i < 3; ++i) {
    const std::unique_ptr<CompletionRecord> record = NextRecord(120s);
    ASSERT_TRUE(record) << "every download must end";
    EXPECT_FALSE(record->tooLarge);
    outcome[record->filePath] = record->success;
  }
  const std::map<std::string, bool> expected = {{downloads.file("package.bin"), false},
                                                {downloads.file("package-2.bin"), true},
                                                {downloads.file("package-3.bin"), true}};
  EXPECT_EQ(outcome, expected);
  EXPECT_TRUE(read_file(downloads.file("package-2.bin")) == generated_body(0, 40960));
  EXPECT_TRUE(read_file(downloads.file("package-3.bin")) == generated_body(0, 40960));

  std::set<std::string> ranges;
  for (const auto& request : server.requests("/half")) ranges.insert(request.header("range"));
  EXPECT_GT(ranges.size(), 4u) << "the engine never reconnected for what was left";
  EXPECT_TRUE(std::regex_search(log.text(), std::regex(R"(\[ERROR\] Download GID -?\d+ received nothing for more than 6 s of the last 12 s; stopped\.)")))
      << log.text();
  EXPECT_EQ(log.text().find("gained less than"), std::string::npos) << "a window looked slow:\n" << log.text();
  EXPECT_EQ(Downloaded(), (std::set<std::string>{"package-2.bin", "package-3.bin"}));
}

}  // namespace
