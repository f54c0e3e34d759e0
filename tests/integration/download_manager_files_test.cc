// Where downloads are saved and under which names.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/platform/user_folders.h"
#include "download_manager_fixture.h"
#include "support/download_worker.h"
#include "support/poll_until.h"
#include "support/scoped_env.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

// The server's names for the file (its path, Content-Disposition) never
// reach the disk, and a file already in the folder is written over from the
// start rather than kept or resumed.
TEST_F(DownloadManagerTest, FilesAreNamedByTheInstaller) {
  TestServer server;
  Route named;
  named.path = "/server-name.bin";
  named.headers = {{"Content-Disposition", "attachment; filename=\"evil.bin\""}};
  named.body = "named by the header";
  Route climbing;
  climbing.path = "/dir/climbing.bin";
  climbing.headers = {{"Content-Disposition", "attachment; filename*=UTF-8''..%2F..%2Fevil2.bin"}};
  climbing.body = "climbing out";
  server.add_routes({named, climbing, generated("/package.bin", 100000)});
  // Same size, other bytes, no control file: a left-over of another package.
  write_file(downloads.file("package-3.bin"), std::string(100000, 'x'));
  START_ENGINE();

  manager.AddDownload({server.url("/server-name.bin")});
  manager.AddDownload({server.url("/dir/climbing.bin")});
  manager.AddDownload({server.url("/package.bin")});
  const Records records = collect_records(3);
  ASSERT_EQ(records.size(), 3u) << describe(records);
  const std::map<std::string, bool> expected = {{downloads.file("package.bin"), true},
                                                {downloads.file("package-2.bin"), true},
                                                {downloads.file("package-3.bin"), true}};
  EXPECT_EQ(outcome_by_file(records), expected);
  EXPECT_TRUE(read_file(downloads.file("package.bin")) == "named by the header");
  EXPECT_TRUE(read_file(downloads.file("package-2.bin")) == "climbing out");
  EXPECT_TRUE(read_file(downloads.file("package-3.bin")) == generated_body(0, 100000));
  manager.Stop();
  EXPECT_EQ(entries_below(downloads.path()), (std::set<std::string>{"package.bin", "package-2.bin", "package-3.bin"}));
  const fs::path above = fs::path(downloads.path()).parent_path();
  EXPECT_FALSE(fs::exists(above / "evil2.bin"));
  EXPECT_FALSE(fs::exists(above.parent_path() / "evil2.bin"));
  EXPECT_FALSE(file_exists("evil.bin"));
}

// Without a folder given, the manager saves into a folder of this run's own
// below the user's cache folder, and removes it at Stop once it is empty;
// the current folder is never written.
TEST_F(DownloadManagerTest, DownloadsGoToAFolderOfTheRunsOwn) {
  TempDir cache;
  ScopedEnv env;
  env.set("XDG_CACHE_HOME", cache.path());
  TestServer server;
  server.add_route(generated("/setup.bin", 10000));
  DownloadManager::EngineFiles files = engine_files();
  files.downloadFolder.clear();
  if (DownloadManager::EngineReleased()) GTEST_SKIP() << "the engine was used in this process";
  ASSERT_TRUE(manager.Init(files));

  manager.AddDownload({server.url("/setup.bin")});
  const std::unique_ptr<CompletionRecord> record = wait_for_completion();
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->success);
  const fs::path saved(record->filePath);
  EXPECT_EQ(saved.filename(), "package.bin");
  const fs::path folder = saved.parent_path();
  EXPECT_EQ(folder.parent_path(), fs::path(cache.path()) / "tarvo" / "downloads") << saved;
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(read_file(saved.string()) == generated_body(0, 10000));
  EXPECT_FALSE(file_exists("setup.bin"));
  EXPECT_FALSE(file_exists("package.bin"));

  fs::remove(saved);  // as the install runner does once the package ran
  manager.Stop();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(folder.parent_path()));
}

// A stop that meets the download's end: the engine has finished the
// download, and the stop is carried out before the worker reads that end,
// or after, while the finished record waits to be popped. Either way the
// download ends stopped and its file goes at once; a finished record that
// is never popped loses its file at Stop. Nothing the run saved stays, so
// the run folder goes too.
TEST_F(DownloadManagerTest, AStopThatMeetsTheDownloadsEndLeavesNothingBehind) {
  TempDir cache;
  ScopedEnv env;
  env.set("XDG_CACHE_HOME", cache.path());
  TestServer server;
  // Paced over 2 s, so that a status refresh lists it while under way.
  server.add_route(generated("/package.bin", 600000, 300000));
  DownloadManager::EngineFiles files = engine_files();
  files.downloadFolder.clear();
  if (DownloadManager::EngineReleased()) GTEST_SKIP() << "the engine was used in this process";
  ASSERT_TRUE(manager.Init(files));
  std::set<DownloadId> seen;
  // Adds the download and waits until the status list shows it.
  auto start_one = [&]() -> DownloadId {
    manager.AddDownload({server.url("/package.bin")});
    StatusRecord listed;
    if (!wait_for_status([&](const StatusRecord& r) { return seen.count(r.gid) == 0; }, &listed)) return 0;
    seen.insert(listed.gid);
    return listed.gid;
  };
  auto unlisted = [&](DownloadId gid) {
    return poll_until(
        [&] {
          for (const StatusRecord& r : manager.GetStatusSnapshot()) {
            if (r.gid == gid) return false;
          }
          return true;
        },
        20s);
  };

  {
    SCOPED_TRACE("stop carried out before the worker reads the end");
    const DownloadId gid = start_one();
    ASSERT_NE(gid, 0u);
    EndedUnread hold(manager, gid);
    ASSERT_TRUE(hold.WaitForCompletion());
    manager.StopDownload(gid);
    hold.Release();
    const std::unique_ptr<CompletionRecord> record = wait_for_completion();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->gid, gid);
    EXPECT_FALSE(record->success);
    EXPECT_FALSE(fs::exists(record->savedAs)) << record->savedAs;
  }
  {
    SCOPED_TRACE("stop carried out while the finished record waits");
    const DownloadId gid = start_one();
    ASSERT_NE(gid, 0u);
    ASSERT_TRUE(unlisted(gid));  // its record is queued
    manager.StopDownload(gid);
    ASSERT_TRUE(run_on_worker(manager, [](aria2::Session*) {}));  // after the stop
    const std::unique_ptr<CompletionRecord> record = manager.PopCompletion();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->gid, gid);
    EXPECT_FALSE(record->success);
    EXPECT_FALSE(fs::exists(record->savedAs)) << record->savedAs;
  }
  const fs::path downloads_root = fs::path(cache.path()) / "tarvo" / "downloads";
  {
    SCOPED_TRACE("finished, its record never popped");
    const DownloadId gid = start_one();
    ASSERT_NE(gid, 0u);
    ASSERT_TRUE(unlisted(gid));
    EXPECT_EQ(entries_below(downloads_root.string()).size(), 2u) << "the run folder and the whole package";
  }
  manager.Stop();
  EXPECT_EQ(entries_below(downloads_root.string()), std::set<std::string>{});
}

}  // namespace
}  // namespace tarvo::test
