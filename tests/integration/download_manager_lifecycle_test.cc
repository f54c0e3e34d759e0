// Starting and stopping the manager, its threads, its signals and its log.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "base/foundation/thread_checker.h"
#include "download_manager_fixture.h"
#include "support/log_capture.h"

namespace tarvo::test {
namespace {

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

  const std::string& text = log.text();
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

// Every public operation belongs to the UI thread (the first caller): one
// called from another thread is reported with the manager's own place, and
// stops a debug build.
TEST_F(DownloadManagerTest, OperationsFromAnotherThreadAreReported) {
  // A sanitizer's own thread may run; the death tests start afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::regex report(R"(ASSERT FAIL @ [^\r\n]*download_manager\.cc\(\d+\))");
  struct Case {
    const char* name;
    std::function<void(DownloadManager&)> call;
  } cases[] = {
      {"AddDownload", [](DownloadManager& m) { m.AddDownload({"http://127.0.0.1:1/a"}); }},
      {"StopDownload", [](DownloadManager& m) { m.StopDownload(1); }},
      {"GetStatusSnapshot", [](DownloadManager& m) { (void)m.GetStatusSnapshot(); }},
      {"PopCompletion", [](DownloadManager& m) { (void)m.PopCompletion(); }},
      {"Stop", [](DownloadManager& m) { m.Stop(); }},
  };
  {
    LogCapture log;
    for (const Case& c : cases) c.call(manager);
    EXPECT_FALSE(std::regex_search(log.text(), report)) << "on the UI thread\n" << log.text();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto elsewhere = [&] { std::thread([&] { c.call(manager); }).join(); };
    if (tarvo::skorvel::base::foundation::kThreadChecksAbort) {
      EXPECT_DEATH(elsewhere(), R"(ASSERT FAIL @ .*download_manager\.cc\([0-9]+\))");
    } else {
      LogCapture log;
      elsewhere();
      EXPECT_TRUE(std::regex_search(log.text(), report)) << log.text();
    }
  }
}

TEST_F(DownloadManagerTest, EngineCannotStartTwicePerProcess) {
  START_ENGINE();
  LogCapture log;
  EXPECT_FALSE(manager.Init());  // already running
  manager.Stop();
  DownloadManager second;
  EXPECT_FALSE(second.Init());
  EXPECT_TRUE(log.contains("[ERROR] DownloadManager::Init: the download engine was released"));
}

// The installer's own signal handling must see SIGINT; the engine's handler
// would take it and quit under the running download.
TEST_F(DownloadManagerTest, EngineLeavesTheSignalsAlone) {
  static volatile std::sig_atomic_t seen = 0;
  struct Handler {
    Handler() { previous = std::signal(SIGINT, [](int) { seen = 1; }); }
    ~Handler() { std::signal(SIGINT, previous); }
    void (*previous)(int);
  } handler;
  TestServer server;
  server.add_route(generated("/package.bin", 2 << 20, 1 << 20));
  START_ENGINE();
  LogCapture log;

  manager.AddDownload({server.url("/package.bin")});
  StatusRecord running;
  ASSERT_TRUE(wait_for_status([](const StatusRecord& r) { return r.completedLength > 0; }, &running));
  std::raise(SIGINT);
  EXPECT_EQ(seen, 1);
  const std::unique_ptr<CompletionRecord> record = record_once_unlisted(running.gid);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->success);
  manager.Stop();
  EXPECT_FALSE(log.contains("Unexpected exit")) << log.text();
}

// The engine does not need its log: with a log file that cannot be written
// (a file stands where its folder should be, which stops root too) the
// engine starts without one and stderr names the folder.
TEST_F(DownloadManagerTest, EngineStartsWithoutALogItCannotWrite) {
  write_file(dir.file("not a folder"), "x");
  DownloadManager::EngineFiles files = engine_files();
  files.logFile = dir.file("not a folder") + "/1700000000_aria2.log";
  TestServer server;
  server.add_route(generated("/package.bin", 10000));
  if (DownloadManager::EngineReleased()) GTEST_SKIP() << "the engine was used in this process";
  testing::internal::CaptureStderr();
  const bool started = manager.Init(files);
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_NE(errors.find("Cannot write the download engine's log in " + dir.file("not a folder") + "/;"),
            std::string::npos)
      << errors;

  manager.AddDownload({server.url("/package.bin")});
  const std::unique_ptr<CompletionRecord> record = wait_for_completion();
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->success);
}

// The engine's log has a predictable name in the program folder: a link
// planted there is refused, so the engine runs without a log rather than
// write through it.
TEST_F(DownloadManagerTest, EngineNeverWritesItsLogThroughALink) {
  write_file(dir.file("victim"), "victim's own bytes");
  DownloadManager::EngineFiles files = engine_files();
  ASSERT_EQ(symlink(dir.file("victim").c_str(), files.logFile.c_str()), 0);
  TestServer server;
  server.add_route_json(R"({"path": "/missing.bin", "status": 404, "body": "gone"})");
  if (DownloadManager::EngineReleased()) GTEST_SKIP() << "the engine was used in this process";
  testing::internal::CaptureStderr();
  const bool started = manager.Init(files);
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_NE(errors.find("Cannot write the download engine's log in " + dir.path() + "/;"), std::string::npos) << errors;

  manager.AddDownload({server.url("/missing.bin")});
  const std::unique_ptr<CompletionRecord> record = wait_for_completion();
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->success);
  manager.Stop();
  EXPECT_EQ(read_file(dir.file("victim")), "victim's own bytes");
}

}  // namespace
}  // namespace tarvo::test
