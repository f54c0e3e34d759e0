#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/download_manager/run_folder.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tarvo::test::LogCapture;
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

}  // namespace
