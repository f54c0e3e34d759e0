// Downloads that fail or are stopped: each ends in one record and leaves no files.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "download_manager_fixture.h"
#include "support/log_capture.h"

namespace tarvo::test {
namespace {

TEST_F(DownloadManagerTest, EveryFailureEndsInOneFailedRecord) {
  TestServer server;
  server.add_route_json(R"([
    {"path": "/missing.bin", "status": 404, "body": "gone"},
    {"path": "/dropped.bin", "generate": 1048576, "drop_after": 4096},
    {"path": "/hangup.bin", "hangup": true}])");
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
  const Records records = collect_records(std::size(cases), 60s);
  ASSERT_EQ(records.size(), std::size(cases)) << "records so far: " << describe(records);
  int failed = 0;
  for (const auto& record : records) failed += record->success ? 0 : 1;
  EXPECT_EQ(failed, static_cast<int>(std::size(cases))) << describe(records);
  manager.Stop();
  EXPECT_FALSE(manager.PopCompletion()) << "one record per download";
  // The engine writes its log through the name the manager holds.
  EXPECT_NE(read_file(dir.file("engine_aria2.log")).find("Download aborted. URI=" + server.url("/missing.bin")),
            std::string::npos);
}

TEST_F(DownloadManagerTest, StopDownloadEndsARunningDownload) {
  // The progress page stops a download whose length is not the configured one.
  constexpr long long kServedSize = 50 << 20;
  TestServer server;
  server.add_route(generated("/package.bin", kServedSize, 1 << 20));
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

// When the engine quits by itself, what it had and what comes later must
// still end in records, or the progress page would wait for ever; what it
// had leaves no files.
TEST_F(DownloadManagerTest, DownloadsEndInRecordsWhenTheEngineQuits) {
  TestServer server;
  server.add_route(generated("/package.bin", 50 << 20, 1 << 20));
  START_ENGINE();
  LogCapture log;

  manager.AddDownload({server.url("/package.bin")});
  StatusRecord running;
  ASSERT_TRUE(wait_for_status([](const StatusRecord& r) { return r.completedLength > 0; }, &running));
  manager.QuitEngine();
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
  EXPECT_TRUE(log.contains("[ERROR] aria2::run returned 0. Unexpected exit."));
  EXPECT_TRUE(log.contains("[INFO] Aria2DownloadManager stopped."));
  EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{});
}

// A download that stalls (here 5 bytes a second) fails once it has gained
// too little over the window; a steady one above the limit goes on.
TEST_F(DownloadManagerTest, StalledDownloadFailsAfterTheLowSpeedWindow) {
  TestServer server;
  server.add_route(generated("/stalled.bin", 100000, 5));
  server.add_route(generated("/steady.bin", 60000, 20000));
  DownloadManager::EngineFiles files = engine_files();
  files.lowSpeedLimit = 1024;
  files.lowSpeedTime = 2s;
  if (DownloadManager::EngineReleased()) GTEST_SKIP() << "the engine was used in this process";
  ASSERT_TRUE(manager.Init(files));
  LogCapture log;

  manager.AddDownload({server.url("/stalled.bin")});
  manager.AddDownload({server.url("/steady.bin")});
  const Records records = collect_records(2, 30s);
  ASSERT_EQ(records.size(), 2u) << "the stalled download must end: " << describe(records);
  const std::map<std::string, bool> expected = {{downloads.file("package.bin"), false},
                                                {downloads.file("package-2.bin"), true}};
  EXPECT_EQ(outcome_by_file(records), expected);
  EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{"package-2.bin"});
  manager.Stop();
  const std::regex stopped(R"(\[ERROR\] Download GID -?\d+ gained less than 1024 bytes a second over 2 s; stopped\.)");
  EXPECT_TRUE(std::regex_search(log.text(), stopped)) << log.text();
}

// A failed download, a stopped one and one still running at Stop leave
// neither their partial file nor the engine's control file.
TEST_F(DownloadManagerTest, UnfinishedDownloadsLeaveNoFiles) {
  TestServer server;
  server.add_route_json(R"([
    {"path": "/dropped.bin", "generate": 4194304, "drop_after": 300000, "ranges": false},
    {"path": "/stopped.bin", "generate": 52428800, "rate": 1048576},
    {"path": "/running.bin", "generate": 52428800, "rate": 1048576}])");
  START_ENGINE();

  manager.AddDownload({server.url("/dropped.bin")});
  const std::unique_ptr<CompletionRecord> dropped = wait_for_completion(60s);
  ASSERT_TRUE(dropped);
  EXPECT_FALSE(dropped->success);
  EXPECT_EQ(dropped->filePath, downloads.file("package.bin"));
  EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{});

  manager.AddDownload({server.url("/stopped.bin")});
  StatusRecord stopped;
  ASSERT_TRUE(wait_for_status([](const StatusRecord& r) { return r.completedLength > 0; }, &stopped));
  ASSERT_TRUE(file_exists(downloads.file("package-2.bin")));
  manager.StopDownload(stopped.gid);
  const std::unique_ptr<CompletionRecord> record = record_once_unlisted(stopped.gid);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->success);
  EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{});

  manager.AddDownload({server.url("/running.bin")});
  StatusRecord running;
  ASSERT_TRUE(wait_for_status([](const StatusRecord& r) { return r.completedLength > 0; }, &running));
  ASSERT_TRUE(file_exists(downloads.file("package-3.bin")));
  manager.Stop();
  EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace tarvo::test
