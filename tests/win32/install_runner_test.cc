// The install runner with the real process start and the signed test
// packages, of this program's bitness and of the other, which record their
// raw command line (GetCommandLineW): packages read that line, so it must
// be the one the runner built and logged, byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/install/install_app.h"
#include "base/platform/wide_text.h"
#include "bitness_support.h"

namespace fs = std::filesystem;

namespace {

std::string utf8(const std::wstring& text) { return tarvo::platform::wide_to_utf8(text); }
std::wstring wide(const std::string& text) { return tarvo::platform::utf8_to_wide(text.data(), text.size()); }

using tarvo::win32_test::kTestPackages;
using tarvo::win32_test::signed_file;

// The value of one "name=value" line of a file the test package wrote
// (UTF-8, perhaps after a byte-order mark, lines ending in CR LF).
std::string package_wrote(const fs::path& file, const std::string& name) {
  std::FILE* in = _wfopen(file.c_str(), L"rb");
  if (in == nullptr) return "(no " + utf8(file.filename().wstring()) + ")";
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) text.append(buffer, n);
  std::fclose(in);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    at = end + 1;
  }
  return "(no " + name + ")";
}

class Win32InstallRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            (L"tarvo-runner-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()));
    fs::create_directories(base_);
    // The silent installs, which may run meanwhile, own the registry values
    // the package would write.
    SetEnvironmentVariableW(L"TARVO_TEST_PACKAGE_NO_REGISTRY", L"1");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TARVO_TEST_PACKAGE_NO_REGISTRY", nullptr);
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  fs::path base_;
};

TEST_F(Win32InstallRunner, ThePackageReadsTheBuiltLine) {
  const std::string base = utf8(base_.wstring());
  const struct {
    const char* what;
    std::string package;
    std::string folder;
    std::string folder_in_line;
  } cases[] = {
      {"an ordinary folder", base + "\\dl\\package.exe", base + "\\Apps\\TarvoSkorvel",
       base + "\\Apps\\TarvoSkorvel"},
      {"blanks", base + "\\my downloads\\package.exe", base + "\\My Apps\\Tarvo Skorvel",
       base + "\\My Apps\\Tarvo Skorvel"},
      // The backslash before the closing quote is doubled, else it would
      // escape the quote and swallow the switches after it.
      {"a folder ending in a backslash", base + "\\dl\\package.exe", base + "\\Apps\\", base + "\\Apps\\\\"},
      {"non-ASCII", base + "\\\xE4\xB8\x8B\xE8\xBD\xBD\\package.exe", base + "\\\xE4\xBA\x91\xE7\x9B\x98\\T\xC3\xA4rv\xC3\xB6",
       base + "\\\xE4\xBA\x91\xE7\x9B\x98\\T\xC3\xA4rv\xC3\xB6"},
  };
  for (const auto& package_file : kTestPackages) {
    const std::string what_package = std::to_string(package_file.bits) + "-bit package";
    ASSERT_EQ(tarvo::win32_test::program_bits(signed_file(package_file.file)), package_file.bits) << package_file.file;
    for (const auto& c : cases) {
      const std::string what = what_package + ", " + c.what;
      const fs::path package = wide(c.package);
      fs::create_directories(package.parent_path());
      ASSERT_TRUE(CopyFileW(wide(signed_file(package_file.file)).c_str(), package.c_str(), FALSE)) << GetLastError();
      InstallApp runner;
      runner.SetTrustedCertificates(signed_file("trusted.pem"));
      runner.Init(c.package, c.folder, true, false, true);
      ASSERT_TRUE(runner.Start()) << what;
      EXPECT_EQ(runner.GetExitCode(), 0) << what;

      const std::string expected =
          "\"" + c.package + "\" /I \" \" /S \"" + c.folder_in_line + "\" /P \"1\" /O \"0\" /E \"1\"";
      const fs::path folder = wide(c.folder);
      EXPECT_EQ(package_wrote(folder / L"package-self.txt", "command_line"), expected) << what;
      EXPECT_EQ(package_wrote(folder / L"install-switches.txt", "/S"), c.folder) << what << ": the folder, whole";
      EXPECT_EQ(package_wrote(folder / L"install-switches.txt", "/E"), "1") << what;
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  }
}

// The code a package of either bitness ends with reaches the runner as it
// is, through the polls the progress page makes: success, the failure codes
// with texts of their own, and a crash's status code.
TEST_F(Win32InstallRunner, ThePackagesExitCodeComesBack) {
  const fs::path package = base_ / L"dl" / L"package.exe";
  fs::create_directories(package.parent_path());
  for (const auto& package_file : kTestPackages) {
    ASSERT_TRUE(CopyFileW(wide(signed_file(package_file.file)).c_str(), package.c_str(), FALSE)) << GetLastError();
    for (const unsigned long code : {0ul, 1ul, 7ul, 0xC0000005ul}) {
      const std::string what = std::to_string(package_file.bits) + "-bit package, exit code " + std::to_string(code);
      SetEnvironmentVariableW(L"TARVO_TEST_PACKAGE_EXIT_CODE", std::to_wstring(code).c_str());
      InstallApp runner;
      runner.SetTrustedCertificates(signed_file("trusted.pem"));
      runner.Init(utf8(package.wstring()), utf8((base_ / L"Apps").wstring()), true, false, false);
      ASSERT_TRUE(runner.Start()) << what;
      const ULONGLONG deadline = GetTickCount64() + 60000;
      while (runner.IsRunning() && GetTickCount64() < deadline) Sleep(50);
      ASSERT_FALSE(runner.IsRunning()) << what;
      EXPECT_EQ(runner.GetExitCodeValue(), static_cast<int>(code)) << what;
    }
  }
  SetEnvironmentVariableW(L"TARVO_TEST_PACKAGE_EXIT_CODE", nullptr);
}

}  // namespace
