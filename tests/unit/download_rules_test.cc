#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "base/download_manager/download_rules.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(DownloadRulesTest, StatusIsRefreshedFrom600Milliseconds) {
  EXPECT_FALSE(status_refresh_due(milliseconds(0)));
  EXPECT_FALSE(status_refresh_due(milliseconds(599)));
  EXPECT_FALSE(status_refresh_due(nanoseconds(599999999)));
  EXPECT_TRUE(status_refresh_due(milliseconds(600)));
  EXPECT_TRUE(status_refresh_due(milliseconds(1000)));
}

TEST(DownloadRulesTest, SuccessNeedsTheEngineToCallItComplete) {
  struct Case {
    bool complete;
    long long completed, total;
    bool success;
  } cases[] = {
      {true, 1000, 1000, true},
      {true, 0, 0, true},     // a genuine empty file
      {false, 0, 0, false},   // a 404 or a refused connection
      {false, 500, 500, false},
      {true, 500, 1000, false},
      {false, 500, 1000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_succeeded(c.complete, c.completed, c.total), c.success)
        << c.complete << " " << c.completed << "/" << c.total;
  }
}

// The pass where a download starts, is queued or ends rebuilds the list at
// once; a pass that changes nothing waits for the 600 ms refresh.
TEST(DownloadRulesTest, StatusIsRefreshedWhenTheEngineListChanges) {
  struct Case {
    const char* what;
    std::vector<DownloadId> active, listed;
    std::size_t tracked;
    bool stale;
  } cases[] = {
      {"idle", {}, {}, 0, false},
      {"running, nothing new", {7}, {7}, 1, false},
      {"two running, nothing new", {7, 9}, {7, 9}, 2, false},
      {"just added and still queued, or started and ended within one pass", {}, {}, 1, true},
      {"started", {7}, {}, 1, true},
      {"ended", {}, {7}, 1, true},
      {"one of two ended", {9}, {7, 9}, 2, true},
      {"one running, one queued behind it", {7}, {7}, 2, true},
      {"the engine reordered its list", {9, 7}, {7, 9}, 2, true},
  };
  for (const Case& c : cases) EXPECT_EQ(status_list_stale(c.active, c.listed, c.tracked), c.stale) << c.what;
}

}  // namespace
