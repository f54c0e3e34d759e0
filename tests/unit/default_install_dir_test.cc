#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/system/default_install_dir.h"
#include "support/scoped_env.h"

namespace {

struct FolderCase {
  std::optional<std::string> data_home;
  std::optional<std::string> home;
  std::string expected;
};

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
    tarvo::test::ScopedEnv env;
    env.set("XDG_DATA_HOME", c.data_home);
    env.set("HOME", c.home);
    EXPECT_EQ(get_default_install_dir(), c.expected) << c.data_home.value_or("(unset)");
  }
}

}  // namespace
