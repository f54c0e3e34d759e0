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
  for (const std::wstring& argument : split_command_line(to_wide(line))) arguments.push_back(to_narrow(argument));
  return arguments;
}

TEST(InstallCommandLineTest, PiecesInOrderWithoutEscaping) {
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

}  // namespace
