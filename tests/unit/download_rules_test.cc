#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/download_manager/download_rules.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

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

TEST(DownloadRulesTest, OnlyHttpAndHttpsReachTheEngine) {
  struct Case {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:8080/p.bin", true},
      {"https://example.com/p.bin", true},
      {"HTTPS://example.com/p.bin", true},
      {"ftp://example.com/p.bin", false},
      {"sftp://example.com/p.bin", false},
      {"file:///etc/passwd", false},
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", false},
      {"http:/example.com/p.bin", false},
      {"http:example.com", false},
      {" http://example.com/p.bin", false},
      {"httpx://example.com/p.bin", false},
      {"p.torrent", false},
      {"/tmp/p.metalink", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(download_uri_allowed(c.uri), c.allowed) << c.uri;
}

TEST(DownloadRulesTest, SavedFilesAreNamedByTheirNumberAndTheSystemsProgramExtension) {
  struct Case {
    int n;
    const char* extension;
    const char* name;
  } cases[] = {
      {1, "", "package.bin"},       {2, "", "package-2.bin"},       {17, "", "package-17.bin"},
      {1, ".exe", "package.exe"},   {2, ".exe", "package-2.exe"},   {17, ".exe", "package-17.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(package_file_name(c.n, c.extension), c.name) << c.n << c.extension;
}

// The engine names a saved file by its folder in its own form; where the
// system separates with backslashes that form has none.
TEST(DownloadRulesTest, FoldersInTheEnginesForm) {
  struct Case {
    const char* folder;
    char separator;
    const char* form;
  } cases[] = {
      {"/home/u/.cache/tarvo/downloads/run-a1b2c3d4", '/', "/home/u/.cache/tarvo/downloads/run-a1b2c3d4"},
      {"/home/u/odd\\name", '/', "/home/u/odd\\name"},  // a backslash is a letter there
      {"C:\\Users\\u\\AppData\\Local\\tarvo\\downloads\\run-0123456789abcdef", '\\',
       "C:/Users/u/AppData/Local/tarvo/downloads/run-0123456789abcdef"},
      {"C:/mixed\\form", '\\', "C:/mixed/form"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine_path_form(c.folder, c.separator), c.form) << c.folder;
}

// Only a success whose file is the one the download was saved as hands a
// file over to be run.
TEST(DownloadRulesTest, OnlyASuccessWithItsSavedFileHandsItOver) {
  const std::string saved = "/run/package.bin";
  struct Case {
    const char* what;
    bool success;
    std::string path, saved_as;
    bool hands_over;
  } cases[] = {
      {"its own file", true, saved, saved, true},
      {"the engine no longer knew it", true, "Unknown (handle gone)", saved, false},
      {"no files", true, "Unknown", saved, false},
      {"another file", true, "/run/package-2.bin", saved, false},
      {"never taken by the engine", true, "Unknown", "", false},
      {"an empty path saved as nothing", true, "", "", false},
      {"failed", false, saved, saved, false},
  };
  for (const Case& c : cases) {
    CompletionRecord record;
    record.success = c.success;
    record.filePath = c.path;
    record.savedAs = c.saved_as;
    EXPECT_EQ(hands_over_saved_file(record), c.hands_over) << c.what;
  }
}

TEST(DownloadRulesTest, PackageSizeAgainstTheConfiguredSize) {
  struct Case {
    long long actual, configured;
    PackageSizeCheck expected;
  } cases[] = {
      {923, 923, PackageSizeCheck::kMatches},
      {923, 924, PackageSizeCheck::kDiffers},
      {924, 923, PackageSizeCheck::kDiffers},
      {629145600, 0, PackageSizeCheck::kNotConfigured},  // 0: not known
      {0, 0, PackageSizeCheck::kNotConfigured},
      {-1, -1, PackageSizeCheck::kDiffers},  // a file that cannot be read against a size that is none
      {923, -1, PackageSizeCheck::kDiffers},
      {-1, 923, PackageSizeCheck::kDiffers},
      {2147483647, 2147483647, PackageSizeCheck::kMatches},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_package_size(c.actual, c.configured), c.expected) << c.actual << "/" << c.configured;
  }
}

TEST(DownloadRulesTest, SizeBoundIsTheConfiguredSizeElseTheRoomLeft) {
  constexpr long long kLargest = 2147483647;
  struct Case {
    long long configured, free_space, expected;
  } cases[] = {
      {923, 10, 923},  // a known size is the bound, whatever the room
      {2147483647, -1, 2147483647},
      {-1, 1000000, 0},  // no size matches a negative one: no byte fits
      {0, 5000000, 5000000},
      {0, 0, 0},  // a full volume takes nothing
      {0, 1LL << 40, kLargest},
      {0, -1, kLargest},  // the room is not known
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_size_bound(c.configured, c.free_space, kLargest), c.expected)
        << c.configured << " with " << c.free_space << " free";
  }
}

TEST(DownloadRulesTest, EngineTimeoutsAreHalfTheStallWindow) {
  struct Case {
    milliseconds window;
    int seconds;
  } cases[] = {
      {milliseconds(60000), 30}, {milliseconds(2000), 1}, {milliseconds(1999), 1}, {milliseconds(500), 1},
      {milliseconds(7000), 3},   {milliseconds(0), 60},   {milliseconds(-5), 60},  {milliseconds(3600000), 600},
  };
  for (const Case& c : cases) EXPECT_EQ(engine_timeout_seconds(c.window), c.seconds) << c.window.count();
}

// Never 0: the engine would not ask a busy server again.
TEST(DownloadRulesTest, BusyServerWaitIsATwentiethOfTheStallWindow) {
  struct Case {
    milliseconds window;
    int seconds;
  } cases[] = {
      {milliseconds(60000), 3},    {milliseconds(59999), 2}, {milliseconds(20000), 1},
      {milliseconds(2000), 1},     {milliseconds(0), 3},     {milliseconds(-5), 3},
      {milliseconds(3600000), 180}, {milliseconds(100000000), 600},
  };
  for (const Case& c : cases) EXPECT_EQ(engine_retry_wait_seconds(c.window), c.seconds) << c.window.count();
}

TEST(DownloadRulesTest, TooSlowOnlyOverAWholeWindowBelowTheLimit) {
  using Clock = ProgressWindow::Clock;
  const Clock::time_point t0 = Clock::now();
  auto at = [&](milliseconds ms) { return t0 + ms; };

  // Stalled from the start: too slow once a whole window has passed.
  ProgressWindow stalled(1024, seconds(60));
  EXPECT_FALSE(stalled.TooSlow(at(milliseconds(0)), 0));
  EXPECT_FALSE(stalled.TooSlow(at(milliseconds(30000)), 100));
  EXPECT_FALSE(stalled.TooSlow(at(milliseconds(59999)), 200));
  EXPECT_TRUE(stalled.TooSlow(at(milliseconds(60000)), 300));

  // Fast, then stalled: the fast start does not carry it once it is a
  // window behind.
  ProgressWindow fast_then_stalled(1024, seconds(10));
  long long completed = 0;
  bool slow = false;
  for (int s = 0; s <= 10; ++s, completed += 1 << 20) slow = slow || fast_then_stalled.TooSlow(at(seconds(s)), completed);
  EXPECT_FALSE(slow);
  for (int s = 11; s <= 20; ++s) slow = slow || fast_then_stalled.TooSlow(at(seconds(s)), completed);
  EXPECT_FALSE(slow) << "the window still holds the fast second";
  EXPECT_TRUE(fast_then_stalled.TooSlow(at(seconds(21)), completed));

  // Exactly at the limit is not below it; one byte less is.
  ProgressWindow at_limit(1000, seconds(2));
  EXPECT_FALSE(at_limit.TooSlow(at(seconds(0)), 0));
  EXPECT_FALSE(at_limit.TooSlow(at(seconds(2)), 2000));
  EXPECT_FALSE(at_limit.TooSlow(at(seconds(4)), 4000));
  EXPECT_TRUE(at_limit.TooSlow(at(seconds(6)), 5999));

  // Irregular samples: the window starts at the last sample at or before
  // now - window, so a late sample never shortens it.
  ProgressWindow irregular(1000, seconds(10));
  EXPECT_FALSE(irregular.TooSlow(at(seconds(0)), 0));
  EXPECT_FALSE(irregular.TooSlow(at(seconds(9)), 15000));
  EXPECT_FALSE(irregular.TooSlow(at(seconds(12)), 15000)) << "15000 bytes in 12 s";
  EXPECT_TRUE(irregular.TooSlow(at(seconds(20)), 15000)) << "nothing in the 11 s since 9 s";

  // 0 switches the check off.
  for (ProgressWindow off : {ProgressWindow(0, seconds(1)), ProgressWindow(1024, seconds(0))}) {
    for (int s = 0; s < 100; s += 10) EXPECT_FALSE(off.TooSlow(at(seconds(s)), 0));
  }
}

// Sampled once a second over a 60 s window with a limit far below every
// pattern's average: only a download that is idle most of the time ends,
// such as one that gains a burst every 30 s (a reconnect after the
// engine's timeout) and nothing in between.
TEST(DownloadRulesTest, MostlyIdleOnceIdleForMoreThanAWindowOfTheLastTwo) {
  using Clock = ProgressWindow::Clock;
  using Verdict = ProgressWindow::Verdict;
  const Clock::time_point t0 = Clock::now();
  struct Case {
    const char* what;
    // Whether the download grows in second s.
    bool (*grows)(int s);
    int ends_at;  // first second judged mostly idle; -1: never within 300 s
  } cases[] = {
      // 30 s idle twice, then 20 s: more than 60 s of the last 120 s.
      {"a burst every 30 s", [](int s) { return s % 30 == 0; }, 80},
      {"a block every 16 s, as the engine counts 1 KB/s", [](int s) { return s % 16 == 0; }, -1},
      {"a burst every 10 s", [](int s) { return s % 10 == 0; }, -1},
      {"steady", [](int) { return true; }, -1},
      {"one gap of a whole window, then steady", [](int s) { return s < 10 || s >= 69; }, -1},
      {"two 40 s gaps within two minutes", [](int s) { return s < 10 || (s >= 50 && s < 60) || s >= 100; }, 79},
  };
  for (const Case& c : cases) {
    ProgressWindow window(1, seconds(60));
    long long completed = 0;
    int ended = -1;
    for (int s = 0; s <= 300 && ended < 0; ++s) {
      if (c.grows(s)) completed += 100000;
      const Verdict verdict = window.Judge(t0 + seconds(s), completed);
      if (verdict != Verdict::kGoingOn) {
        EXPECT_EQ(verdict, Verdict::kMostlyIdle) << c.what;
        ended = s;
      }
    }
    EXPECT_EQ(ended, c.ends_at) << c.what;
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
