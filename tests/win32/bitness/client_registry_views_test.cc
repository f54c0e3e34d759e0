// The installed client as packages of both bitnesses register it, seen by
// this program, which opens the registry with no view flag: the per-user
// key is one for both (HKCU\Software is shared on 64-bit Windows), while a
// program sees the machine-wide key of its own bitness only (a 32-bit one
// reads WOW6432Node), and only when it asks for the machine-wide key at
// all. Each package is run through the install runner, as the installer
// runs it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/install/install_app.h"
#include "base/platform/wide_text.h"
#include "base/system/client_registry.h"
#include "bitness_support.h"

namespace fs = std::filesystem;

namespace {

using tarvo::win32_test::kOwnBits;
using tarvo::win32_test::kTestPackages;
using tarvo::win32_test::signed_file;
using tarvo::win32_test::TestPackage;

std::string utf8(const std::wstring& text) { return tarvo::platform::wide_to_utf8(text); }
std::wstring wide(const std::string& text) { return tarvo::platform::utf8_to_wide(text.data(), text.size()); }

// The client's key removed from both views of both roots.
void forget_client() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      HKEY software = nullptr;
      if (RegOpenKeyExW(root, L"Software", 0, KEY_ALL_ACCESS | view, &software) != ERROR_SUCCESS) continue;
      RegDeleteTreeW(software, L"Tarvo\\TarvoOrvistel");
      RegCloseKey(software);
    }
  }
}

// Whether the machine-wide key is in the registry view of a bitness.
bool machine_key_in_view(int bits) {
  HKEY key = nullptr;
  const REGSAM view = bits == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tarvo\\TarvoOrvistel", 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

class Win32ClientRegistryViews : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_client();
    base_ = fs::temp_directory_path() /
            (L"tarvo-views-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()));
    fs::create_directories(base_);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TARVO_TEST_PACKAGE_REGISTRY", nullptr);
    forget_client();
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // Runs the package as the installer does; its install folder.
  std::wstring install(const TestPackage& package, const wchar_t* where) {
    const fs::path copy = base_ / L"dl" / L"package.exe";
    fs::create_directories(copy.parent_path());
    EXPECT_TRUE(CopyFileW(wide(signed_file(package.file)).c_str(), copy.c_str(), FALSE)) << GetLastError();
    const fs::path folder = base_ / (L"client" + std::to_wstring(package.bits));
    SetEnvironmentVariableW(L"TARVO_TEST_PACKAGE_REGISTRY", where);
    InstallApp runner;
    runner.SetTrustedCertificates(signed_file("trusted.pem"));
    runner.Init(utf8(copy.wstring()), utf8(folder.wstring()), true, false, false);
    EXPECT_TRUE(runner.Start());
    EXPECT_EQ(runner.GetExitCode(), 0) << package.bits << "-bit package";
    return folder.wstring();
  }

  fs::path base_;
};

TEST_F(Win32ClientRegistryViews, APerUserClientIsFoundWhateverThePackagesBitness) {
  for (const TestPackage& package : kTestPackages) {
    const std::string what = std::to_string(package.bits) + "-bit package, " + std::to_string(kOwnBits) + "-bit program";
    const std::wstring folder = install(package, L"user");
    ClientRegistry registry;
    EXPECT_EQ(registry.get_install_dir(false), folder) << what;
    EXPECT_EQ(registry.get_installed_version(false), "7.61.0") << what;
    forget_client();
  }
}

TEST_F(Win32ClientRegistryViews, AMachineWideClientIsSeenOnlyInTheProgramsOwnViewAndOnlyWhenAskedFor) {
  for (const TestPackage& package : kTestPackages) {
    const std::string what = std::to_string(package.bits) + "-bit package, " + std::to_string(kOwnBits) + "-bit program";
    const std::wstring folder = install(package, L"machine");
    ASSERT_TRUE(machine_key_in_view(package.bits)) << what << ": the package registered in its own view";
    ASSERT_FALSE(machine_key_in_view(package.bits == 64 ? 32 : 64)) << what;
    ClientRegistry registry;
    EXPECT_EQ(registry.get_install_dir(false), L"") << what << ": start-up's call, which leaves HKLM alone";
    EXPECT_EQ(registry.get_installed_version(false), ClientRegistry::kDefaultVersion) << what;
    const bool same_view = package.bits == kOwnBits;
    EXPECT_EQ(registry.get_install_dir(true), same_view ? folder : std::wstring()) << what;
    EXPECT_EQ(registry.get_installed_version(true), same_view ? "7.61.0" : ClientRegistry::kDefaultVersion) << what;
    forget_client();
  }
}

}  // namespace
