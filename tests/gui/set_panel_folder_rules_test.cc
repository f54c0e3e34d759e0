// The page's folder rules on this machine's real file system (POSIX
// paths); the Windows forms are in tests/unit/install_dir_rules_test.cc.

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "setpanel/set_panel.h"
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
