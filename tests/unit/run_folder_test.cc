#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/download_manager/run_folder.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/poll_until.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tarvo::test::LogCapture;
using tarvo::test::poll_until;
using tarvo::test::read_file;
using tarvo::test::ScopedEnv;
using tarvo::test::TempDir;
using tarvo::test::write_file;

// A user id that no account has, standing in for another local user.
constexpr uid_t kOtherUser = 54321;

std::string parent_of(const RunFolder& folder) { return fs::path(folder.Path()).parent_path().string(); }

// The folder: below the cache folder when it can be made there, else below
// the temporary folder, else none at all; each one new, the user's alone.
TEST(RunFolderTest, CacheFolderThenTemporaryFolderThenNone) {
  TempDir root;
  write_file(root.file("a file"), "x");
  ScopedEnv env;
  struct Case {
    const char* what;
    std::string cache, temp;
    std::string parent;  // "" when no folder can be made
  } cases[] = {
      {"cache folder", root.file("cache"), root.file("tmp"), root.file("cache") + "/tarvo/downloads"},
      {"no cache folder", root.file("a file") + "/cache", root.file("tmp"), root.file("tmp")},
      {"neither", root.file("a file") + "/cache", root.file("a file") + "/tmp", ""},
  };
  fs::create_directories(root.file("tmp"));
  for (const Case& c : cases) {
    LogCapture log;  // its own folder goes below the temporary folder set next
    env.set("XDG_CACHE_HOME", c.cache);
    env.set("TMPDIR", c.temp);
    RunFolder first;
    RunFolder second;
    if (c.parent.empty()) {
      EXPECT_FALSE(first.Create()) << c.what;
      EXPECT_FALSE(first.IsOpen()) << c.what;
      EXPECT_EQ(first.Path(), "") << c.what;
      EXPECT_TRUE(log.contains("[ERROR] RunFolder: no download folder could be made.")) << c.what;
      continue;
    }
    ASSERT_TRUE(first.Create()) << c.what;
    ASSERT_TRUE(second.Create()) << c.what;
    EXPECT_EQ(parent_of(first), c.parent) << c.what;
    EXPECT_EQ(parent_of(second), c.parent) << c.what;
    EXPECT_NE(first.Path(), second.Path()) << c.what;
    EXPECT_EQ(fs::status(first.Path()).permissions(), fs::perms::owner_all) << c.what;
    const std::string kept = first.Path();
    const std::string removed = second.Path();
    write_file(kept + "/package.bin", "x");
    EXPECT_FALSE(first.RemoveIfEmpty()) << "not empty: " << c.what;
    EXPECT_TRUE(second.RemoveIfEmpty()) << c.what;
    EXPECT_TRUE(fs::exists(kept)) << c.what;
    EXPECT_FALSE(fs::exists(removed)) << c.what;
    EXPECT_FALSE(second.RemoveIfEmpty()) << "already let go: " << c.what;
  }
}

// The cache folder is used only where it and every folder above it belong
// to the user or root and nobody else can write them; a sticky folder that
// anyone can write (as /tmp) may be among those above.
TEST(RunFolderTest, CacheFolderThatOthersCouldChangeIsPassedOver) {
  const bool root_user = geteuid() == 0;
  struct Case {
    const char* what;
    mode_t outer_mode, cache_mode;
    uid_t cache_owner;  // the cache folder's, when running as root
    bool used;
  } cases[] = {
      {"private", 0700, 0700, 0, true},
      {"readable by all", 0755, 0755, 0, true},
      {"below a sticky folder anyone can write", 01777, 0700, 0, true},
      {"group may write it", 0755, 0775, 0, false},
      {"others may write it", 0755, 0757, 0, false},
      {"others may write a folder above it", 0777, 0700, 0, false},
      {"another user's", 0755, 0755, kOtherUser, false},
  };
  for (const Case& c : cases) {
    if (c.cache_owner != 0 && !root_user) continue;  // only root can give a folder away
    TempDir root;
    ScopedEnv env;
    const std::string outer = root.file("outer");
    const std::string cache = outer + "/cache";
    fs::create_directories(cache);
    fs::create_directories(root.file("tmp"));
    ASSERT_EQ(chmod(outer.c_str(), c.outer_mode), 0);
    ASSERT_EQ(chmod(cache.c_str(), c.cache_mode), 0);
    if (c.cache_owner != 0) {
      ASSERT_EQ(chown(cache.c_str(), c.cache_owner, c.cache_owner), 0);
    }
    env.set("XDG_CACHE_HOME", cache);
    env.set("TMPDIR", root.file("tmp"));
    LogCapture log;
    RunFolder folder;
    ASSERT_TRUE(folder.Create()) << c.what;
    EXPECT_EQ(parent_of(folder), c.used ? cache + "/tarvo/downloads" : root.file("tmp")) << c.what;
    EXPECT_EQ(log.contains("[WARN] RunFolder: cannot download below " + cache + "/tarvo/downloads"), !c.used)
        << c.what;
    EXPECT_TRUE(folder.RemoveIfEmpty()) << c.what;
  }
  if (!root_user) std::printf("[ SKIPPED  ] another user's cache folder: needs root\n");
}

// A link in the cache folder's path is followed where it is made; the
// folder's path is the real one, and what the link pointed at must pass.
TEST(RunFolderTest, PathIsTheRealOneBehindLinks) {
  TempDir root;
  ScopedEnv env;
  fs::create_directories(root.file("real/cache"));
  fs::create_directory_symlink(root.file("real"), root.file("link"));
  env.set("XDG_CACHE_HOME", root.file("link") + "/cache");
  RunFolder folder;
  ASSERT_TRUE(folder.Create());
  EXPECT_EQ(parent_of(folder), fs::canonical(root.file("real")).string() + "/cache/tarvo/downloads");
  EXPECT_TRUE(folder.RemoveIfEmpty());
}

// Clean-up removes the folder it made, not whatever has its name by then.
TEST(RunFolderTest, FolderPutInItsPlaceIsLeftAlone) {
  TempDir root;
  ScopedEnv env;
  env.set("XDG_CACHE_HOME", root.file("cache"));
  RunFolder folder;
  ASSERT_TRUE(folder.Create());
  const std::string path = folder.Path();
  fs::rename(path, root.file("moved away"));
  fs::create_directory(path);
  EXPECT_FALSE(folder.RemoveIfEmpty());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fs::exists(root.file("moved away")));
}

// A run that ended without its clean-up (killed, crashed, power cut) left
// its folder with a partial download; the next run's folder removes it, and
// only such folders: nothing of another program, of another user, behind a
// link, or of a run that still lives, in this process or another.
TEST(RunFolderTest, FoldersOfEndedRunsAreRemovedAndNothingElse) {
  const bool root_user = geteuid() == 0;
  TempDir root;
  ScopedEnv env;
  const std::string downloads = root.file("cache") + "/tarvo/downloads";
  const std::string temp = root.file("tmp");
  fs::create_directories(downloads);
  fs::create_directories(temp);
  env.set("XDG_CACHE_HOME", root.file("cache"));
  env.set("TMPDIR", temp);
  const auto ended_run = [](const std::string& path) {
    fs::create_directory(path);
    fs::permissions(path, fs::perms::owner_all);
    write_file(path + "/package.bin", "partial");
    write_file(path + "/package.bin.aria2", "control");
  };
  const std::string elsewhere = root.file("elsewhere");
  struct Case {
    const char* what;
    std::string path;
    std::function<void(const std::string&)> make;
    bool removed;
    bool needs_root = false;
  } cases[] = {
      {"an ended run's folder", downloads + "/run-Ended123", ended_run, true},
      {"an ended run's folder in the temporary folder", temp + "/tarvo-download-Ended123", ended_run, true},
      {"an ended run's empty folder", downloads + "/run-Empty123",
       [](const std::string& path) {
         fs::create_directory(path);
         fs::permissions(path, fs::perms::owner_all);
       },
       true},
      {"another program's folder", downloads + "/cache-Ended123", ended_run, false},
      {"a name one short", downloads + "/run-Ended12", ended_run, false},
      {"a name one long", downloads + "/run-Ended1234", ended_run, false},
      {"a name not of letters and digits", downloads + "/run-Ended.23", ended_run, false},
      {"our temporary name in the cache folder", downloads + "/tarvo-download-Ended123", ended_run, false},
      {"a file named like ours", downloads + "/run-AFile123",
       [](const std::string& path) { write_file(path, "x"); }, false},
      {"a link named like ours to a folder with files", downloads + "/run-ALink123",
       [&](const std::string& path) {
         ended_run(elsewhere);
         fs::create_directory_symlink(elsewhere, path);
       },
       false},
      {"a folder others may look into", downloads + "/run-Shown123",
       [&](const std::string& path) {
         ended_run(path);
         fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
       },
       false},
      {"another user's folder", downloads + "/run-Other123",
       [&](const std::string& path) {
         ended_run(path);
         ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
       },
       false, true},
      {"a folder holding a folder", downloads + "/run-Inner123",
       [&](const std::string& path) {
         ended_run(path);
         fs::create_directory(path + "/inner");
       },
       false},
  };
  for (const Case& c : cases) {
    if (c.needs_root && !root_user) continue;
    c.make(c.path);
  }
  // A run in another process that holds its folder's lock the same way
  // (flock on the folder).
  const std::string other_live = downloads + "/run-Alive123";
  ended_run(other_live);
  const std::string ready = root.file("locked");
  const std::string release = root.file("release");
  tarvo::test::ChildProcess holder(
      {"/usr/bin/flock", "--nonblock", other_live, "/bin/sh", "-c",
       "touch '" + ready + "'; i=0; while [ ! -e '" + release + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done"},
      {}, root.path(), root.file("holder output"));
  ASSERT_TRUE(poll_until([&] { return fs::exists(ready); }, std::chrono::seconds(30)))
      << read_file(root.file("holder output"));

  LogCapture log;
  RunFolder live;
  ASSERT_TRUE(live.Create());
  // A run started while this one downloads.
  write_file(live.Path() + "/package.bin", "downloading");
  RunFolder next;
  ASSERT_TRUE(next.Create());
  for (const Case& c : cases) {
    if (c.needs_root && !root_user) continue;
    EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), !c.removed) << c.what;
    if (!c.removed && fs::is_directory(fs::symlink_status(c.path))) {
      EXPECT_TRUE(fs::exists(c.path + "/package.bin") || fs::exists(c.path + "/inner")) << c.what;
    }
  }
  EXPECT_TRUE(fs::exists(elsewhere + "/package.bin")) << "through the link";
  EXPECT_TRUE(fs::exists(elsewhere + "/package.bin.aria2")) << "through the link";
  EXPECT_EQ(read_file(live.Path() + "/package.bin"), "downloading");
  EXPECT_TRUE(fs::exists(other_live + "/package.bin"));
  EXPECT_TRUE(log.contains("[INFO] RunFolder: removed 2 download folder(s) of ended runs below " + downloads)) << log.text();
  EXPECT_TRUE(log.contains("[INFO] RunFolder: removed 1 download folder(s) of ended runs below " + temp)) << log.text();

  // Once its process has ended, the other run's folder goes with the next run.
  write_file(release, "");
  EXPECT_EQ(holder.Wait(30), 0);
  RunFolder later;
  ASSERT_TRUE(later.Create());
  EXPECT_FALSE(fs::exists(other_live));
  EXPECT_TRUE(fs::exists(live.Path()));
  EXPECT_TRUE(fs::exists(next.Path()));
  EXPECT_TRUE(later.RemoveIfEmpty());
  EXPECT_TRUE(next.RemoveIfEmpty());
  fs::remove(live.Path() + "/package.bin");
  EXPECT_TRUE(live.RemoveIfEmpty());
  if (!root_user) std::printf("[ SKIPPED  ] another user's folder: needs root\n");
}

}  // namespace
