// Downloads that succeed: bytes, connections, certificates, queues.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>

#include "download_manager_fixture.h"
#include "support/log_capture.h"

namespace tarvo::test {
namespace {

TEST_F(DownloadManagerTest, MultiConnectionDownloadCompletesWithTheRightBytes) {
  constexpr long long kSize = 24 << 20;
  TestServer server;
  // Slow enough to watch, on each of four connections.
  server.add_route(generated("/package.bin", kSize, 6 << 20));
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

  // Split over connections, but never more open at once than "concurrent":
  // under load the engine may drop a connection and open another.
  int ranged = 0;
  for (const auto& request : server.requests("/package.bin")) {
    if (!request.header("range").empty()) ++ranged;
  }
  EXPECT_GE(ranged, 3);
  const std::vector<ConnectionSpan> spans = server.connections();
  EXPECT_LE(most_open_at_once(spans), 4) << spans.size() << " connections in all";
  EXPECT_GE(most_open_at_once(spans), 2);

  manager.Stop();
  EXPECT_FALSE(manager.PopCompletion()) << "one download, one record";
}

TEST_F(DownloadManagerTest, SmallAndEmptyFilesSucceed) {
  TestServer server;
  server.add_route_json(R"([
    {"path": "/small.bin", "generate": 10000},
    {"path": "/empty.bin", "body": ""}])");
  START_ENGINE();

  manager.AddDownload({server.url("/small.bin")});
  manager.AddDownload({server.url("/empty.bin")});
  const Records records = collect_records(2);
  ASSERT_EQ(records.size(), 2u) << describe(records);
  // The empty file succeeds although both of its lengths are 0. Files are
  // named by the order they were added in.
  const std::map<std::string, bool> expected = {{downloads.file("package.bin"), true},
                                                {downloads.file("package-2.bin"), true}};
  EXPECT_EQ(outcome_by_file(records), expected);
  EXPECT_TRUE(read_file(downloads.file("package.bin")) == generated_body(0, 10000));
  EXPECT_TRUE(tarvo::test::file_exists(downloads.file("package-2.bin")));
  EXPECT_EQ(read_file(downloads.file("package-2.bin")), "");
}

// The engine cuts a file at 1 MiB pieces; 24 MiB and 800 bytes start out
// as ranges of 7, 6, 6 and 5 pieces over four connections. The answer from
// byte 0 comes at a quarter of a MiB a second, the others at 8 MiB a second:
// the fast ones are done while the slow one has most of its pieces left,
// and must take pieces of it over, or the download lasts 28 s.
TEST_F(DownloadManagerTest, AConnectionThatIsDoneTakesOverPiecesOfAnother) {
  constexpr long long kSize = (24 << 20) + 800;
  TestServer server;
  Route route = generated("/package.bin", kSize, 8 << 20);
  route.start_rate = 256 << 10;
  server.add_route(route);
  START_ENGINE();

  manager.AddDownload({server.url("/package.bin")});
  const std::unique_ptr<CompletionRecord> record = wait_for_completion(60s);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->success);
  EXPECT_TRUE(read_file(downloads.file("package.bin")) == generated_body(0, kSize));

  // Under load the engine may drop a connection and open another, so the
  // number of connections in all varies; what holds is the bound on open
  // ones, ranged requests, and a connection asking again on its way.
  std::map<int, int> requests_per_connection;
  int ranged = 0;
  for (const auto& request : server.requests("/package.bin")) {
    ++requests_per_connection[request.connection];
    if (!request.header("range").empty()) ++ranged;
  }
  std::string seen;
  int took_over = 0;
  for (const auto& [connection, count] : requests_per_connection) {
    seen += std::to_string(connection) + ":" + std::to_string(count) + " ";
    if (count > 1) ++took_over;
  }
  EXPECT_GE(ranged, 4) << "connection:requests " << seen;
  EXPECT_LE(most_open_at_once(server.connections()), 4) << "connection:requests " << seen;
  EXPECT_GE(took_over, 1) << "connection:requests " << seen;
}

TEST_F(DownloadManagerTest, ChecksServerCertificatesAgainstTheCaBundle) {
  tarvo::test::TestCa ca;
  TestServer server(serving_tls(ca));
  server.add_route(generated("/package.bin", 100000));
  // Signed by a CA of its own that the engine is not given.
  tarvo::test::TestCa other_ca;
  TestServer untrusted(serving_tls(other_ca));
  untrusted.add_route(generated("/untrusted.bin", 100000));
  START_ENGINE(ca.ca_cert);

  manager.AddDownload({server.url("/package.bin")});
  manager.AddDownload({untrusted.url("/untrusted.bin")});
  const Records records = collect_records(2);
  ASSERT_EQ(records.size(), 2u) << describe(records);
  EXPECT_EQ(records[0]->success + records[1]->success, 1) << describe(records);
  EXPECT_TRUE(read_file(downloads.file("package.bin")) == generated_body(0, 100000));
  EXPECT_FALSE(tarvo::test::file_exists(downloads.file("untrusted.bin")));
  EXPECT_TRUE(untrusted.requests().empty()) << "no request goes to an unchecked peer";
}

// The engine is idle after each record, so every download but the first
// is added while the worker waits for work. Each record is queued in the
// pass where its download ends: a worker that noticed ends only on its
// 600 ms refresh would need more than 17 s for the chain (29 refreshes
// apart), which the shared limit does not allow.
TEST_F(DownloadManagerTest, DownloadsAddedOneAfterAnotherToAnIdleWorkerEachEndInARecord) {
  constexpr int kDownloads = 30;
  TestServer server;
  server.add_route_json(R"({"path": "/tiny/", "prefix": true, "generate": 1000})");
  START_ENGINE();
  LogCapture log;

  const auto deadline = std::chrono::steady_clock::now() + 15s;
  std::set<DownloadId> ids;
  for (int i = 0; i < kDownloads; ++i) {
    manager.AddDownload({server.url("/tiny/tiny" + std::to_string(i) + ".bin")});
    const std::string name = i == 0 ? "package.bin" : "package-" + std::to_string(i + 1) + ".bin";
    std::unique_ptr<CompletionRecord> record;
    while (!record && std::chrono::steady_clock::now() < deadline) {
      record = manager.PopCompletion();
      if (!record) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(record) << "download " << i << " has no record yet";
    EXPECT_TRUE(record->success) << i;
    EXPECT_EQ(record->filePath, downloads.file(name));
    EXPECT_TRUE(read_file(downloads.file(name)) == generated_body(0, 1000)) << i;
    ids.insert(record->gid);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kDownloads));
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kDownloads));
  EXPECT_TRUE(manager.GetStatusSnapshot().empty());

  // The worker waits for work again; Stop wakes it.
  manager.Stop();
  EXPECT_TRUE(log.contains("[INFO] Downloader job thread exiting."));
  EXPECT_FALSE(manager.PopCompletion()) << "one record per download";
}

// The engine runs five downloads at a time and queues the rest: those
// waiting behind the others still start and end in a record each.
TEST_F(DownloadManagerTest, DownloadsQueuedBehindOthersEachEndInARecord) {
  constexpr int kDownloads = 8;
  TestServer server;
  // Slow enough that the first five still run when the last three are queued.
  server.add_route_json(R"({"path": "/slow/", "prefix": true, "generate": 200000, "rate": 400000})");
  START_ENGINE();

  for (int i = 0; i < kDownloads; ++i) manager.AddDownload({server.url("/slow/file" + std::to_string(i) + ".bin")});
  const Records records = collect_records(kDownloads, 60s);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kDownloads)) << describe(records);
  std::set<DownloadId> ids;
  for (const auto& record : records) ids.insert(record->gid);
  std::map<std::string, bool> expected;
  expected[downloads.file("package.bin")] = true;
  for (int i = 2; i <= kDownloads; ++i) expected[downloads.file("package-" + std::to_string(i) + ".bin")] = true;
  EXPECT_EQ(outcome_by_file(records), expected);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kDownloads));
  manager.Stop();
  EXPECT_FALSE(manager.PopCompletion()) << "one record per download";
}

}  // namespace
}  // namespace tarvo::test
