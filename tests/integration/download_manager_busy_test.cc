// A package server that is busy (503), or a gateway in front of it that
// answers 502 or 504, for a moment: the engine asks again after a short
// wait, and gives up on one that stays so before the stall window would
// end the download.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/download_manager/download_rules.h"
#include "download_manager_fixture.h"
#include "support/log_capture.h"

namespace tarvo::test {
namespace {

constexpr long long kSize = 3 << 20;

Route busy(const std::string& path, int requests, const std::string& retry_after, int status = 503) {
  Route route = generated(path, kSize);
  route.busy_first = requests;
  route.retry_after = retry_after;
  route.busy_status = status;
  return route;
}

// The engine's wait (retry-wait, 3 s for the default stall window) came
// after each busy answer, before the request that followed it; without it
// the engine asks again at once or not at all. Half of it, so that a
// coarse timer still passes. (The connections opened once an answer came
// start together.)
void expect_a_wait_after_each_busy_answer(const std::vector<LoggedRequest>& requests, const Route& route,
                                          const char* what) {
  for (std::size_t i = 1; i < requests.size() && i <= static_cast<std::size_t>(route.busy_first); ++i) {
    EXPECT_GE(requests[i].time - requests[i - 1].time, 1.5) << what << ": request " << i << " came at once";
  }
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
      {"a gateway's 502 once", busy("/bad-gateway.bin", 1, "", 502)},
      {"a gateway's 504 once", busy("/gateway-timeout.bin", 1, "", 504)},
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
    expect_a_wait_after_each_busy_answer(server.requests(c.route.path), c.route, c.what);
  }
}

// Each ends in a failed record after the requests the engine's tries allow:
// a server that stays busy, or a gateway that keeps answering 502 or 504,
// gets its five and no more, a wait apart, so the engine, not the stall
// rule, ends it; a 404 ends at the first answer; a connection closed
// without an answer is tried again as before.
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
      {"a gateway's 502 for good", busy("/bad-gateway.bin", 1000000, "", 502), 5},
      {"a gateway's 504 for good", busy("/gateway-timeout.bin", 1000000, "", 504), 5},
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
  for (const Case& c : cases) {
    EXPECT_EQ(server.requests(c.route.path).size(), c.requests) << c.what;
    expect_a_wait_after_each_busy_answer(server.requests(c.route.path), c.route, c.what);
  }
  manager.Stop();
  EXPECT_FALSE(log.contains("; stopped.")) << log.text();
  EXPECT_NE(read_file(dir.file("engine_aria2.log")).find("status=503"), std::string::npos);
  EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace tarvo::test
