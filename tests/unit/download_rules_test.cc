#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
