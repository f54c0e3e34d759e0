// The page's folder rules on this machine's real file system (POSIX
// paths); the Windows forms are in tests/unit/install_dir_rules_test.cc.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>

#include <cstdio>
#include <functional>
#include <string>

#include "setpanel/set_panel.h"
#include "support/fifo_reader.h"
#include "support/temp_dir.h"

namespace {

const char kProbe[] = "94440509-9CA9-4E70-B406-D574DCFD31A3.tmp";

wxString wide(const std::string& utf8) { return wxString::FromUTF8(utf8); }

TEST(SetPanelFolderRules, NormalisesWithThisMachinesSeparator) {
  EXPECT_EQ(SetPanel::NormalizeInstallDir("/opt/apps/"), "/opt/apps/TarvoSkorvel");
  EXPECT_EQ(SetPanel::NormalizeInstallDir("/opt/TarvoSkorvel//"), "/opt/TarvoSkorvel");
  EXPECT_EQ(SetPanel::NormalizeInstallDir(""), "/TarvoSkorvel");
}

TEST(SetPanelFolderRules, WriteProbeLeavesNothingBehind) {
  tarvo::test::TempDir dir;
  EXPECT_TRUE(SetPanel::CanWriteDir(wide(dir.path())));
  EXPECT_FALSE(tarvo::test::file_exists(dir.file(kProbe)));

  // A file of the probe's name is truncated and removed like the probe.
  tarvo::test::write_file(dir.file(kProbe), "left by someone");
  EXPECT_TRUE(SetPanel::CanWriteDir(wide(dir.path())));
  EXPECT_FALSE(tarvo::test::file_exists(dir.file(kProbe)));

  EXPECT_FALSE(SetPanel::CanWriteDir(wide(dir.file("missing"))));
  tarvo::test::write_file(dir.file("plain"), "x");
  EXPECT_FALSE(SetPanel::CanWriteDir(wide(dir.file("plain"))));
  EXPECT_FALSE(SetPanel::CanWriteDir("/proc")) << "no one creates files there";
}

// The probe's name is fixed and published, so anyone who may write the
// folder can plant something there first. The probe removes the name and
// proves the folder writable as ever, and no other file is written,
// emptied, created or waited on.
TEST(SetPanelFolderRules, WriteProbeNeverGoesThroughWhatHoldsItsName) {
  tarvo::test::TempDir dir;
  const std::string probe = dir.file(kProbe);
  const std::string users_file = dir.file("letter.txt");
  const std::string elsewhere = dir.file("created elsewhere");
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a symbolic link to the user's file", [&] { ASSERT_EQ(symlink(users_file.c_str(), probe.c_str()), 0); }},
      {"a symbolic link to nothing yet", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), probe.c_str()), 0); }},
      {"a second name of the user's file", [&] { ASSERT_EQ(link(users_file.c_str(), probe.c_str()), 0); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(probe.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarvo::test::write_file(users_file, "the user's own words");
    c.plant();
    bool writable = false;
    EXPECT_TRUE(tarvo::test::returns_without_a_reader(probe, [&] { writable = SetPanel::CanWriteDir(wide(dir.path())); }));
    EXPECT_TRUE(writable);
    EXPECT_EQ(tarvo::test::read_file(users_file), "the user's own words");
    EXPECT_FALSE(tarvo::test::file_exists(elsewhere));
    struct stat left {};
    EXPECT_NE(lstat(probe.c_str(), &left), 0) << "the name is left taken";
    std::remove(probe.c_str());
    std::remove(elsewhere.c_str());
  }

  // A folder of that name is not removed, and no probe can be made.
  ASSERT_TRUE(wxFileName::Mkdir(wide(probe)));
  EXPECT_FALSE(SetPanel::CanWriteDir(wide(dir.path())));
  EXPECT_TRUE(wxDirExists(wide(probe)));
}

TEST(SetPanelFolderRules, ValidationExaminesTheFolderAboveTheInstallFolder) {
  tarvo::test::TempDir dir;
  tarvo::test::write_file(dir.file("plain"), "x");
  ASSERT_TRUE(wxFileName::Mkdir(wide(dir.file("数据"))));
  struct Case {
    std::string folder;
    const char* message;  // empty: accepted
  };
  const Case cases[] = {
      {dir.path() + "/tarvo/TarvoSkorvel", ""},
      {dir.path() + "/TarvoSkorvel", ""},
      {dir.path() + "/数据/TarvoSkorvel", ""},
      {"  " + dir.path() + "//TarvoSkorvel/ \t", ""},
      {dir.path() + "/missing/tarvo/TarvoSkorvel", "安装目录无效"},
      {dir.path() + "/plain/TarvoSkorvel", "安装目录无效"},
      {dir.path() + "/" + std::string(300, 'a') + "/TarvoSkorvel", "安装目录无效"},
      {"/proc/tarvo/TarvoSkorvel", "目录没有写权限"},
      // The root's client folder leaves nothing to examine.
      {"/TarvoSkorvel", "安装目录无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    wxString message = "as passed";
    const bool ok = SetPanel::ValidateInstallDir(wide(c.folder), message);
    EXPECT_EQ(ok, c.message[0] == '\0');
    EXPECT_EQ(message, ok ? wxString("as passed") : wide(c.message));
  }
  EXPECT_FALSE(tarvo::test::file_exists(dir.file(kProbe)));
}

}  // namespace
