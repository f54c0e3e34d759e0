#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/platform/user_folders.h"
#include "support/scoped_env.h"

namespace {

using tarvo::test::ScopedEnv;

// Relative values of HOME and the XDG variables count as unset, so no
// folder of the user's ends up below the current folder.
TEST(UserFoldersTest, RelativeValuesAreIgnored) {
  const passwd* account = getpwuid(geteuid());
  const std::string account_home = account != nullptr && account->pw_dir[0] == '/' ? account->pw_dir : "";
  auto below_account = [&](const char* folder) { return account_home.empty() ? account_home : account_home + folder; };
  struct Case {
    std::optional<std::string> home, cache, data;
    std::string expected_cache, expected_data;  // "" when no home is known
  } cases[] = {
      {"/h", std::nullopt, std::nullopt, "/h/.cache", "/h/.local/share"},
      {"/h", "/c", "/d", "/c", "/d"},
      {"/h", "c", "d", "/h/.cache", "/h/.local/share"},
      {"/h", "./c", "../d", "/h/.cache", "/h/.local/share"},
      {"h", "/c", "/d", "/c", "/d"},
      {"h", std::nullopt, std::nullopt, below_account("/.cache"), below_account("/.local/share")},
      {"./h", "c", "d", below_account("/.cache"), below_account("/.local/share")},
      {"", std::nullopt, std::nullopt, below_account("/.cache"), below_account("/.local/share")},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.set("HOME", c.home);
    env.set("XDG_CACHE_HOME", c.cache);
    env.set("XDG_DATA_HOME", c.data);
    const std::string label = c.home.value_or("(unset)") + " " + c.cache.value_or("(unset)");
    EXPECT_EQ(tarvo::platform::user_cache_folder(), c.expected_cache) << label;
    EXPECT_EQ(tarvo::platform::roaming_app_data_folder(),
              std::wstring(c.expected_data.begin(), c.expected_data.end()))
        << label;
  }
}

}  // namespace
