/*
 * Tests build_install_command_line. It writes the quoted setup path, then /I with a quoted blank
 * and /S with the folder. It ends with /P, /O and /E as "1" or "0" from its three flags, in that
 * order. Results are split back by the Windows rules to show the package receives exactly those
 * arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/install/install_command_line.h"
#include "base/system/command_line.h"
#include "base/system/system_helpers.h"

namespace {

// What a package receives: the line split by the Windows rules, as UTF-8.
std::vector<std::string> received(const std::string& line) {
  std::vector<std::string> arguments;
  // Widening, splitting and narrowing each piece lets UTF-8 paths with blanks and non-ASCII
  // letters be compared as received.
  for (const std::wstring& argument : split_command_line(to_wide(line))) arguments.push_back(to_narrow(argument));
  return arguments;
}

TEST(InstallCommandLineTest, PiecesInOrderWithoutEscaping) {
  // The flags true, false, true become /P "1", /O "0" and /E "1".
  EXPECT_EQ(build_install_command_line("C:\\dl\\setup.exe", "D:\\Apps\\TarvoSkorvel", true, false, true),
            "\"C:\\dl\\setup.exe\" /I \" \" /S \"D:\\Apps\\TarvoSkorvel\" /P \"1\" /O \"0\" /E \"1\"");
  EXPECT_EQ(build_install_command_line("a", "b", false, false, false),
            "\"a\" /I \" \" /S \"b\" /P \"0\" /O \"0\" /E \"0\"");
  EXPECT_EQ(build_install_command_line("a", "b", true, false, false),
            "\"a\" /I \" \" /S \"b\" /P \"1\" /O \"0\" /E \"0\"");
}

TEST(InstallCommandLineTest, PackageReceivesTheDocumentedArguments) {
  const std::vector<std::string> expected = {
      "C:\\dl\\setup.exe", "/I", " ", "/S", "D:\\Apps\\TarvoSkorvel", "/P", "1", "/O", "0", "/E", "1"};
  EXPECT_EQ(received(
                build_install_command_line("C:\\dl\\setup.exe", "D:\\Apps\\TarvoSkorvel", true, false, true)),
            expected);

  const std::vector<std::string> with_blanks = {
      "/home/u/下载 目录/setup.bin", "/I", " ", "/S", "/home/u/My Apps/Tärvö", "/P", "0", "/O", "1", "/E", "0"};
  EXPECT_EQ(received(
                build_install_command_line(with_blanks[0], with_blanks[4], false, true, false)),
            with_blanks);
}

// Folders legal on Linux that the plain quotes of the line cannot hold.
TEST(InstallCommandLineTest, AnyFolderArrivesAsOneArgument) {
  // Quotes, trailing backslashes, control characters and the empty text each need escaping to stay
  // a single argument.
  const std::string folders[] = {
      "/home/u/a\"b",
      "/home/u/a\" /S \"x",
      "/home/u/dir\\",
      "/home/u/dir\\\\",
      "/home/u/a\\\"b",
      "\"",
      "\\",
      "\\\"\\",
      "/home/u/tab\there",
      "/home/u/new\nline",
      "",
      "/home/u/云盘 \"Tärvö\" \\",
  };
  for (const std::string& folder : folders) {
    // The folder must come back whole at index 4, so "a\" /S \"x" must not add a second /S
    // argument.
    const std::vector<std::string> expected = {"/tmp/setup.bin", "/I", " ", "/S", folder, "/P", "1", "/O", "0", "/E", "0"};
    EXPECT_EQ(received(build_install_command_line("/tmp/setup.bin", folder, true, false, false)), expected)
        << testing::PrintToString(folder);
  }
  // Quotes escaped, and backslashes doubled only where a quote follows them.
  EXPECT_EQ(build_install_command_line("C:\\dl\\setup.exe", "D:\\a \"b\"\\c\\", false, false, false),
            "\"C:\\dl\\setup.exe\" /I \" \" /S \"D:\\a \\\"b\\\"\\c\\\\\" /P \"0\" /O \"0\" /E \"0\"");
}

}  // namespace
