/*
 * Checks that build_client_command_line puts folder, separator and name inside one pair of quotes,
 * then adds --installer and a blank, then the parameters unchanged. An empty folder still leaves
 * the leading separator.
 */
#include "downloadpanel/finish_panel.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientCommandLine, QuotedExecutableThenSwitchThenTheBlobUnchanged) {
  struct Case {
    const char* folder;
    const char* name;
    const char* params;
    const char* line;
  } cases[] = {
      {"", "TarvoSkorvel.exe", "a=1", "\"\\TarvoSkorvel.exe\" --installer a=1"},
      {"C:\\Program Files\\Tarvo", "TarvoSkorvel.exe", "",
       "\"C:\\Program Files\\Tarvo\\TarvoSkorvel.exe\" --installer "},
      {"D:\\云盘", "c.exe", "from=web \"x y\" --z", "\"D:\\云盘\\c.exe\" --installer from=web \"x y\" --z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_client_command_line(c.folder, '\\', c.name, c.params), c.line) << c.folder;
  }
}

}  // namespace
