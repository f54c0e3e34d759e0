/*
 * Tests the two openers for log files written by appending: open_file_for_append hands back an
 * open stdio stream, and HeldFile::open holds the opened file under a name other programs can
 * write through. Both must refuse links, FIFOs and folders planted at the path. Writes through the
 * held name must keep reaching the opened file after the path is renamed away and replaced by a
 * link.
 */
#include "base/platform/append_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace {

using tarvo::platform::HeldFile;
using tarvo::test::file_exists;
using tarvo::test::read_file;
using tarvo::test::TempDir;
using tarvo::test::write_file;

// Writes the way another program would, through a fresh stream in append mode. A failed ASSERT
// here only returns from this helper.
void append(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

// Both openers refuse whatever was planted at the name, without waiting
// (a FIFO) and without touching what a link leads to.
TEST(AppendFile, RefusesLinksAndSpecialFilesAtTheName) {
  // The victim's content must survive every case below, whatever the name pointed at.
  TempDir dir;
  write_file(dir.file("victim"), "victim's own bytes");
  struct Case {
    const char* what;
    std::function<void(const std::string& name)> plant;
  } cases[] = {
      {"symbolic link to a file", [&](const std::string& name) { ASSERT_EQ(symlink(dir.file("victim").c_str(), name.c_str()), 0); }},
      {"symbolic link to nothing yet",
       [&](const std::string& name) { ASSERT_EQ(symlink(dir.file("made-through-link").c_str(), name.c_str()), 0); }},
      {"hard link to a file", [&](const std::string& name) { ASSERT_EQ(link(dir.file("victim").c_str(), name.c_str()), 0); }},
      {"FIFO", [](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }},
      {"folder", [](const std::string& name) { ASSERT_EQ(mkdir(name.c_str(), 0700), 0); }},
  };
  struct Opener {
    const char* name;
    std::function<bool(const std::string&)> opens;
  } openers[] = {
      {"open_file_for_append", [](const std::string& p) { return tarvo::platform::open_file_for_append(p).ok(); }},
      {"HeldFile::open", [](const std::string& p) { return HeldFile::open(p).ok(); }},
  };
  // n counts across both loops, so each of the 10 opener-and-case pairs plants at a new name.
  int n = 0;
  for (const Opener& opener : openers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(opener.name) + ": " + c.what);
      const std::string name = dir.file("planted-" + std::to_string(++n) + ".log");
      // For the FIFO case, an opener that waited for a reader would hang the test here.
      c.plant(name);
      EXPECT_FALSE(opener.opens(name));
      EXPECT_EQ(read_file(dir.file("victim")), "victim's own bytes");
      // The dangling link must not have created its target.
      EXPECT_FALSE(file_exists(dir.file("made-through-link")));
    }
  }
}

TEST(AppendFile, CreatesThenAppendsAsGiven) {
  TempDir dir;
  const std::string path = dir.file("run.log");
  // Each line gets its own open, and the stream closes when `file` goes out of scope. The second
  // line therefore checks that opening an existing file appends to it instead of truncating it.
  for (const char* line : {"one\r\n", "two\r\n"}) {
    tarvo::platform::Result<tarvo::platform::ScopedFile> file = tarvo::platform::open_file_for_append(path);
    ASSERT_TRUE(file.ok()) << file.status().system_error();
    std::fputs(line, file.value().get());
  }
  EXPECT_EQ(read_file(path), "one\r\ntwo\r\n");
}

// The held name reaches the file that was opened, also once the path has
// been renamed away and a link put in its place.
TEST(AppendFile, HeldNameReachesTheOpenedFileWhateverHappensToThePath) {
  TempDir dir;
  write_file(dir.file("victim"), "");
  const std::string path = dir.file("engine_aria2.log");
  write_file(path, "earlier\n");
  tarvo::platform::Result<HeldFile> held = HeldFile::open(path);
  ASSERT_TRUE(held.ok()) << held.status().system_error();
  // An empty name would make the appends below fail silently.
  ASSERT_FALSE(held.value().name().empty());
  append(held.value().name(), "first\n");
  // After this, the path names a link to the victim. The write below must still reach the renamed
  // file, after "earlier" and "first".
  ASSERT_EQ(rename(path.c_str(), dir.file("moved").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("victim").c_str(), path.c_str()), 0);
  append(held.value().name(), "second\n");
  EXPECT_EQ(read_file(dir.file("moved")), "earlier\nfirst\nsecond\n");
  EXPECT_EQ(read_file(dir.file("victim")), "");
  // A default-constructed HeldFile holds no name.
  EXPECT_TRUE(HeldFile().name().empty());
}

}  // namespace
