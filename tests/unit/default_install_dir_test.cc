#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/system/default_install_dir.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct FolderCase {
  std::optional<std::string> data_home;  // below the temporary folder, unless relative or empty
  std::string home;                      // below the temporary folder
  std::string expected;                  // below the temporary folder
};

// Every folder lies in a temporary folder, since asking for the default
// folder creates the data folder when it is missing.
TEST(DefaultInstallDir, IsBelowTheUsersDataFolder) {
  const FolderCase cases[] = {
      {"/data", "/home/u", "/data/tarvo/TarvoSkorvel"},
      {"/data/", "/home/u", "/data/tarvo/TarvoSkorvel"},
      {"/d\xC3\xA4ta", "/home/u", "/d\xC3\xA4ta/tarvo/TarvoSkorvel"},
      {std::nullopt, "/home/u", "/home/u/.local/share/tarvo/TarvoSkorvel"},
      {"", "/home/u", "/home/u/.local/share/tarvo/TarvoSkorvel"},
      {"relative/data", "/home/u/", "/home/u/.local/share/tarvo/TarvoSkorvel"},
  };
  for (const FolderCase& c : cases) {
    tarvo::test::TempDir root;
    tarvo::test::ScopedEnv env;
    std::optional<std::string> data_home = c.data_home;
    if (data_home && !data_home->empty() && data_home->front() == '/') *data_home = root.path() + *data_home;
    env.set("XDG_DATA_HOME", data_home);
    env.set("HOME", root.path() + c.home);
    EXPECT_EQ(get_default_install_dir(), root.path() + c.expected) << c.data_home.value_or("(unset)");
  }
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A fresh account has no data folder yet; the folder above "tarvo" is
// there afterwards, private as the XDG rules ask, while the install
// folder itself is left to the install.
TEST(DefaultInstallDir, CreatesAMissingDataFolderPrivateAndLeavesAnExistingOneAlone) {
  tarvo::test::TempDir root;
  tarvo::test::ScopedEnv env;
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", root.file("home"));
  fs::create_directory(root.file("home"));
  EXPECT_EQ(get_default_install_dir(), root.file("home/.local/share/tarvo/TarvoSkorvel"));
  EXPECT_TRUE(fs::is_directory(root.file("home/.local/share")));
  EXPECT_EQ(mode_of(root.file("home/.local/share")), 0700u);
  EXPECT_FALSE(fs::exists(root.file("home/.local/share/tarvo")));

  fs::create_directory(root.file("shared"));
  chmod(root.file("shared").c_str(), 0755);
  env.set("XDG_DATA_HOME", root.file("shared"));
  EXPECT_EQ(get_default_install_dir(), root.file("shared/tarvo/TarvoSkorvel"));
  EXPECT_EQ(mode_of(root.file("shared")), 0755u);
}

}  // namespace
