#include "base/system/system_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(ExeDir, RuleOverModulePaths) {
  struct Case {
    const wchar_t* module_path;
    wchar_t separator;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Setup\\setup.exe", L'\\', L"C:\\Program Files\\Setup\\"},
      {L"\\setup.exe", L'\\', L".\\"},  // only separator at position 0
      {L"", L'\\', L".\\"},             // unreadable path
      {L"setup.exe", L'\\', L".\\"},
      {L"/opt/tarvo/installer", L'/', L"/opt/tarvo/"},
      {L"/installer", L'/', L"./"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exe_dir_from_module_path(c.module_path, c.separator), c.expected) << to_narrow(c.module_path);
  }
}

TEST(ExeDir, IsTheFolderOfThisProgram) {
  const std::string dir = get_exe_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir, std::string(TARVO_RUN_DIR) + "/");
  EXPECT_EQ(get_resource_dir(), dir + "resource/");
  EXPECT_EQ(get_path_separator(), '/');
  EXPECT_NE(get_own_module(), nullptr);
}

TEST(FileStem, Table) {
  EXPECT_EQ(get_file_stem("C:\\a\\client.exe"), "client");
  EXPECT_EQ(get_file_stem("C:\\my.dir\\client"), "client");
  EXPECT_EQ(get_file_stem("C:\\a\\.profile"), "");
  EXPECT_EQ(get_file_stem("client.tar.gz"), "client.tar");
  EXPECT_EQ(get_file_stem("client"), "client");
  EXPECT_EQ(get_file_stem("/usr/bin/tarvo.sh"), "tarvo");
}

TEST(WideText, ConvertsUtf8AndReplacesInvalidBytes) {
  EXPECT_EQ(to_wide(nullptr, 4), L"");
  EXPECT_EQ(to_wide("abc", 0), L"");
  EXPECT_EQ(to_wide("安装 ok"), L"安装 ok");
  EXPECT_EQ(to_wide("\xF0\x9F\x98\x80"), std::wstring(1, static_cast<wchar_t>(0x1F600)));
  // Bad lead byte, truncated sequence, overlong form, encoded surrogate.
  EXPECT_EQ(to_wide("a\xFFz"), L"a\xFFFDz");
  EXPECT_EQ(to_wide("\xE5\xAEz"), L"\xFFFDz");  // one mark for the cut sequence
  EXPECT_EQ(to_wide("\xC0\xAF"), L"\xFFFD\xFFFD");
  EXPECT_EQ(to_wide("\xED\xA0\x80"), L"\xFFFD\xFFFD\xFFFD");
  EXPECT_EQ(to_wide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));

  EXPECT_EQ(to_narrow(L"安装 ok"), "安装 ok");
  EXPECT_EQ(to_narrow(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(to_narrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(to_narrow(to_wide("\xF0\x9F\x98\x80 round")), "\xF0\x9F\x98\x80 round");
}

}  // namespace
