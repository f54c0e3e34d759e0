// A package server that is busy (503) for a moment: the engine asks it
// again after a short wait, and gives up on one that stays busy before the
// stall window would end the download.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/download_manager/download_rules.h"
#include "download_manager_fixture.h"
#include "support/log_capture.h"

namespace tarvo::test {
namespace {

constexpr long long kSize = 3 << 20;

Route busy(const std::string& path, int requests, const std::string& retry_after) {
  Route route = generated(path, kSize);
  route.busy_first = requests;
  route.retry_after = retry_after;
  return route;
}

TEST_F(DownloadManagerTest, ServerBusyForAMomentStillDelivers) {
  struct Case {
    const char* what;
    Route route;
  } cases[] = {
      {"busy once, back in a second", busy("/once.bin", 1, "1")},
      {"busy once, no Retry-After", busy("/bare.bin", 1, "")},
      // The wait is the engine's own, however long the server asks for.
      {"busy once, back in an hour", busy("/hour.bin", 1, "3600")},
      {"busy for all but the last try", busy("/four.bin", 4, "1")},
  };
  TestServer server;
  for (const Case& c : cases) server.add_route(c.route);
  START_ENGINE();

  std::map<std::string, bool> expected;
  int n = 0;
  for (const Case& c : cases) {
    manager.AddDownload({server.url(c.route.path)});
    expected[downloads.file(package_file_name(++n, ""))] = true;
  }
  const Records records = collect_records(std::size(cases), 60s);
  ASSERT_EQ(records.size(), std::size(cases)) << describe(records);
  EXPECT_EQ(outcome_by_file(records), expected) << describe(records);
  n = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(read_file(downloads.file(package_file_name(++n, ""))) == generated_body(0, kSize)) << c.what;
    EXPECT_GT(server.requests(c.route.path).size(), static_cast<std::size_t>(c.route.busy_first)) << c.what;
  }
}

// Each ends in a failed record after the requests the engine's tries allow:
// a server that stays busy gets its five and no more, so the engine, not
// the stall rule, ends it; a 404 ends at the first answer; a connection
// closed without an answer is tried again as before.
TEST_F(DownloadManagerTest, BusyForGoodOrMissingFailsAfterItsTries) {
  Route missing;
  missing.path = "/missing.bin";
  missing.status = 404;
  missing.body = "gone";
  Route hangup;
  hangup.path = "/hangup.bin";
  hangup.hangup = true;
  struct Case {
    const char* what;
    Route route;
    std::size_t requests;
  } cases[] = {
      {"busy for good", busy("/busy.bin", 1000000, "1"), 5},
      {"404", missing, 1},
      {"closed without an answer", hangup, 5},
  };
  TestServer server;
  for (const Case& c : cases) server.add_route(c.route);
  START_ENGINE();
  LogCapture log;

  for (const Case& c : cases) manager.AddDownload({server.url(c.route.path)});
  const Records records = collect_records(std::size(cases), 60s);
  ASSERT_EQ(records.size(), std::size(cases)) << describe(records);
  for (const auto& record : records) EXPECT_FALSE(record->success) << describe(records);
  for (const Case& c : cases) EXPECT_EQ(server.requests(c.route.path).size(), c.requests) << c.what;
  manager.Stop();
  EXPECT_FALSE(log.contains("; stopped.")) << log.text();
  EXPECT_NE(read_file(dir.file("engine_aria2.log")).find("status=503"), std::string::npos);
  EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace tarvo::test
