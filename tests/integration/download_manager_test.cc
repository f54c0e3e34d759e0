#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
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

using namespace std::chrono_literals;
using tarvo::test::generated_body;
using tarvo::test::LogCapture;
using tarvo::test::read_file;
using tarvo::test::Route;
using tarvo::test::TempDir;
using tarvo::test::TestServer;
using tarvo::test::write_file;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The real engine on the real local test server. The engine library starts
// once per process (see DownloadManager), and ctest runs every test in a
// process of its own; run by hand, start one test at a time.
class DownloadManagerTest : public testing::Test {
 protected:
  void SetUp() override { set_concurrent("4"); }

  void TearDown() override { manager.Stop(); }

  // The "concurrent" value AddDownload reads from the configuration.
  void set_concurrent(const std::string& json_value) {
    const std::string path = dir.file("config_def.json");
    write_file(path, "{\"common\": {\"concurrent\": " + json_value + "}}");
    ASSERT_TRUE(GlobalConfig::GetInstance()->Init(path, {}));
  }

  bool start(const std::string& ca_certificate = "/etc/ssl/certs/ca-certificates.crt") {
    DownloadManager::EngineFiles files;
    files.logFile = dir.file("engine_aria2.log");
    files.caCertificate = ca_certificate;
    files.downloadFolder = downloads.path();
    return manager.Init(files);
  }

  // The next finished record, polled as the progress page polls; null after `limit`.
  std::unique_ptr<CompletionRecord> wait_for_completion(std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto record = manager.PopCompletion()) return record;
      if (std::chrono::steady_clock::now() > deadline) return nullptr;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Polls as the progress page does: once the status list no longer shows
  // the download, its record must be queued already. Null if it is not, or
  // if the download is still listed after `limit`.
  std::unique_ptr<CompletionRecord> record_once_unlisted(DownloadId gid, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      bool listed = false;
      for (const StatusRecord& record : manager.GetStatusSnapshot()) listed = listed || record.gid == gid;
      if (!listed) return manager.PopCompletion();
      std::this_thread::sleep_for(20ms);
    }
    return nullptr;
  }

  // Polls the status list until `wanted` holds for a record; false after `limit`.
  bool wait_for_status(const std::function<bool(const StatusRecord&)>& wanted, StatusRecord* found,
                       std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const StatusRecord& record : manager.GetStatusSnapshot()) {
        if (wanted(record)) {
          *found = record;
          return true;
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  TempDir dir;
  TempDir downloads;
  DownloadManager manager;
};

// Skips a test that runs after another one in the same process.
#define START_ENGINE(...)                                                                         \
  do {                                                                                            \
    if (DownloadManager::EngineReleased()) GTEST_SKIP() << "the engine was used in this process"; \
    ASSERT_TRUE(start(__VA_ARGS__));                                                              \
  } while (0)

TEST_F(DownloadManagerTest, MultiConnectionDownloadCompletesWithTheRightBytes) {
  constexpr long long kSize = 24 << 20;
  TestServer server;
  Route route;
  route.path = "/package.bin";
  route.generate = kSize;
  route.rate = 6 << 20;  // per connection: slow enough to watch, four of them
  server.add_route(route);
  START_ENGINE();

  manager.AddDownload({server.url("/package.bin")});
  StatusRecord running;
  ASSERT_TRUE(wait_for_status(
      [&](const StatusRecord& r) {
        return r.totalLength == kSize && r.completedLength > 0 && r.completedLength < kSize && r.downloadSpeed > 0;
      },
      &running));
  EXPECT_EQ(running.filePath, downloads.file("package.bin"));
  EXPECT_EQ(running.uploadSpeed, 0);

  const std::unique_ptr<CompletionRecord> done = record_once_unlisted(running.gid);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->success);
  EXPECT_EQ(done->gid, running.gid);
  EXPECT_EQ(done->filePath, downloads.file("package.bin"));
  EXPECT_TRUE(read_file(downloads.file("package.bin")) == generated_body(0, kSize));

  std::set<int> connections;
  int ranged = 0;
  for (const auto& request : server.requests("/package.bin")) {
    connections.insert(request.connection);
    if (!request.header("range").empty()) ++ranged;
  }
  EXPECT_EQ(connections.size(), 4u);
  EXPECT_GE(ranged, 3);

  manager.Stop();
  EXPECT_FALSE(manager.PopCompletion()) << "one download, one record";
}

TEST_F(DownloadManagerTest, EveryFailureEndsInOneFailedRecord) {
  TestServer server;
  Route missing;
  missing.path = "/missing.bin";
  missing.status = 404;
  missing.body = "gone";
  server.add_route(missing);
  Route dropped;
  dropped.path = "/dropped.bin";
  dropped.generate = 1 << 20;
  dropped.drop_after = 4096;
  server.add_route(dropped);
  Route hangup;
  hangup.path = "/hangup.bin";
  hangup.hangup = true;
  server.add_route(hangup);
  START_ENGINE();

  struct Case {
    const char* what;
    std::string url;
    std::string concurrent;
  } cases[] = {
      {"404", server.url("/missing.bin"), "4"},
      {"connection dropped after 4 KB, every time", server.url("/dropped.bin"), "4"},
      {"connection closed without an answer", server.url("/hangup.bin"), "4"},
      {"connection refused", "http://127.0.0.1:1/package.bin", "4"},
      {"scheme the engine cannot fetch", "gopher://127.0.0.1/package.bin", "4"},
      {"URI the engine drops", "not a uri", "4"},
      {"concurrent the engine refuses", server.url("/missing.bin"), "\"many\""},
      {"concurrent 0", server.url("/missing.bin"), "0"},
  };
  // Most of these end within the engine pass that starts them, so no
  // status list ever shows them. All at once: each costs a pass or two of
  // a second.
  for (const Case& c : cases) {
    set_concurrent(c.concurrent);
    manager.AddDownload({c.url});
  }
  std::string records;
  int failed = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::unique_ptr<CompletionRecord> record = wait_for_completion(60s);
    ASSERT_TRUE(record) << i << " records so far: " << records;
    records += std::to_string(record->gid) + " " + record->filePath + " " + (record->success ? "ok" : "failed") + "; ";
    if (!record->success) ++failed;
  }
  EXPECT_EQ(failed, static_cast<int>(std::size(cases))) << records;
  manager.Stop();
  EXPECT_FALSE(manager.PopCompletion()) << "one record per download";
}

TEST_F(DownloadManagerTest, SmallAndEmptyFilesSucceed) {
  TestServer server;
  Route small;
  small.path = "/small.bin";
  small.generate = 10000;
  server.add_route(small);
  Route empty;
  empty.path = "/empty.bin";
  empty.body = "";
  server.add_route(empty);
  START_ENGINE();

  manager.AddDownload({server.url("/small.bin")});
  manager.AddDownload({server.url("/empty.bin")});
  std::map<std::string, bool> outcome;
  for (int i = 0; i < 2; ++i) {
    const std::unique_ptr<CompletionRecord> record = wait_for_completion();
    ASSERT_TRUE(record);
    outcome[record->filePath] = record->success;
  }
  // The empty file succeeds although both of its lengths are 0.
  const std::map<std::string, bool> expected = {{downloads.file("small.bin"), true},
                                                {downloads.file("empty.bin"), true}};
  EXPECT_EQ(outcome, expected);
  EXPECT_TRUE(read_file(downloads.file("small.bin")) == generated_body(0, 10000));
  EXPECT_TRUE(tarvo::test::file_exists(downloads.file("empty.bin")));
  EXPECT_EQ(read_file(downloads.file("empty.bin")), "");
}

TEST_F(DownloadManagerTest, StopDownloadEndsARunningDownload) {
  // The progress page stops a download whose length is not the configured one.
  constexpr long long kServedSize = 50 << 20;
  TestServer server;
  Route route;
  route.path = "/package.bin";
  route.generate = kServedSize;
  route.rate = 1 << 20;
  server.add_route(route);
  START_ENGINE();

  manager.AddDownload({server.url("/package.bin")});
  StatusRecord running;
  ASSERT_TRUE(wait_for_status([](const StatusRecord& r) { return r.totalLength > 0; }, &running));
  EXPECT_EQ(running.totalLength, kServedSize);

  manager.StopDownload(running.gid);
  const std::unique_ptr<CompletionRecord> record = record_once_unlisted(running.gid);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->gid, running.gid);
  EXPECT_FALSE(record->success);
}

TEST_F(DownloadManagerTest, ChecksServerCertificatesAgainstTheCaBundle) {
  tarvo::test::TestCa ca;
  tarvo::test::TestServerOptions options;
  options.tls_cert = ca.server_cert;
  options.tls_key = ca.server_key;
  TestServer server(options);
  Route route;
  route.path = "/package.bin";
  route.generate = 100000;
  server.add_route(route);
  // Signed by a CA of its own that the engine is not given.
  tarvo::test::TestCa other_ca;
  tarvo::test::TestServerOptions other_options;
  other_options.tls_cert = other_ca.server_cert;
  other_options.tls_key = other_ca.server_key;
  TestServer untrusted(other_options);
  route.path = "/untrusted.bin";
  untrusted.add_route(route);
  START_ENGINE(ca.ca_cert);

  manager.AddDownload({server.url("/package.bin")});
  manager.AddDownload({untrusted.url("/untrusted.bin")});
  int succeeded = 0;
  for (int i = 0; i < 2; ++i) {
    const std::unique_ptr<CompletionRecord> record = wait_for_completion();
    ASSERT_TRUE(record);
    if (record->success) ++succeeded;
  }
  EXPECT_EQ(succeeded, 1);
  EXPECT_TRUE(read_file(downloads.file("package.bin")) == generated_body(0, 100000));
  EXPECT_FALSE(tarvo::test::file_exists(downloads.file("untrusted.bin")));
  EXPECT_TRUE(untrusted.requests().empty()) << "no request goes to an unchecked peer";
}

TEST_F(DownloadManagerTest, RefusesWorkWhenNotRunning) {
  LogCapture log;
  manager.AddDownload({"http://127.0.0.1:1/a"});
  manager.StopDownload(1);
  EXPECT_TRUE(manager.GetStatusSnapshot().empty());
  EXPECT_FALSE(manager.PopCompletion());
  manager.Stop();  // not running: nothing to stop
  START_ENGINE();
  manager.Stop();
  manager.Stop();
  manager.AddDownload({"http://127.0.0.1:1/a"});
  manager.StopDownload(1);
  EXPECT_FALSE(manager.PopCompletion());

  const std::string text = log.finish();
  auto count = [&](const std::string& line) {
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("[ERROR] Error: Download manager is not running. Cannot add download."), 2);
  EXPECT_EQ(count("[ERROR] Error: Download manager is not running. Cannot stop download."), 2);
  EXPECT_EQ(count("[INFO] Aria2DownloadManager started."), 1);
  EXPECT_EQ(count("[INFO] Downloader job thread started."), 1);
  EXPECT_EQ(count("[INFO] Downloader job thread exiting."), 1);
  EXPECT_EQ(count("[INFO] Aria2DownloadManager stopped."), 1);
}

TEST_F(DownloadManagerTest, EngineCannotStartTwicePerProcess) {
  START_ENGINE();
  LogCapture log;
  EXPECT_FALSE(manager.Init());  // already running
  manager.Stop();
  DownloadManager second;
  EXPECT_FALSE(second.Init());
  EXPECT_TRUE(contains(log.finish(), "[ERROR] DownloadManager::Init: the download engine was released"));
}

// The engine stops on SIGINT by itself (its signal handling is on); what it
// had and what comes later must still end in records, or the progress page
// would wait for ever.
TEST_F(DownloadManagerTest, DownloadsEndInRecordsWhenTheEngineQuits) {
  TestServer server;
  Route route;
  route.path = "/package.bin";
  route.generate = 50 << 20;
  route.rate = 1 << 20;
  server.add_route(route);
  START_ENGINE();
  LogCapture log;

  manager.AddDownload({server.url("/package.bin")});
  StatusRecord running;
  ASSERT_TRUE(wait_for_status([](const StatusRecord& r) { return r.completedLength > 0; }, &running));
  std::raise(SIGINT);
  std::unique_ptr<CompletionRecord> record = record_once_unlisted(running.gid);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->gid, running.gid);
  EXPECT_FALSE(record->success);

  manager.AddDownload({server.url("/package.bin")});
  record = wait_for_completion(2s);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->gid, 0u);
  EXPECT_FALSE(record->success);

  manager.Stop();
  EXPECT_TRUE(contains(log.finish(), "[ERROR] aria2::run returned 0. Unexpected exit."));
  EXPECT_TRUE(contains(log.finish(), "[INFO] Aria2DownloadManager stopped."));
}

}  // namespace
