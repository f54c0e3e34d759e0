/*
 * Tests how ClientRegistry reads the installed version and the install folder from a per-user
 * store and a machine-wide store, both moved into a temporary folder through environment
 * variables. The fixture's store() writes raw bytes as a value under the client's key, so each row
 * can set exact NULs, odd lengths and oversize data. Two parameterized tables give the rules. The
 * per-user value is read first, and the machine-wide one only when the flag is set. The version
 * falls back to "7.45.0" when the value is absent. An install folder is stored as UTF-16LE and
 * must exist as a folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <optional>
#include <string>

#include "base/platform/error_codes.h"
#include "base/platform/registry.h"
#include "base/system/client_registry.h"
#include "base/system/system_helpers.h"
#include "base/system/utf16_bytes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace platform = tarvo::platform;

namespace {

// Built with an explicit length, because a plain literal would give an empty string. kNul16 is the
// two-byte UTF-16 NUL.
const std::string kNul("\0", 1);
const std::string kNul16("\0\0", 2);

// A temporary store for both roots, and helpers to fill it.
class ClientRegistryTest : public ::testing::Test {
 protected:
  // Both roots must be redirected before any key is created, so nothing is written outside the
  // temporary folder.
  void SetUp() override {
    env.set("XDG_CONFIG_HOME", dir.file("config"));
    env.set("TARVO_MACHINE_REGISTRY_DIR", dir.file("machine"));
  }

  // The key is closed after writing, so the code under test opens it afresh.
  void store(platform::RegistryRoot root, const char* name, const std::string& data) {
    platform::RegistryKey key;
    ASSERT_EQ(key.create(root, ClientRegistry::kKeyPath).code(), platform::kErrorSuccess);
    ASSERT_EQ(key.set_value(name, data.data(), static_cast<std::uint32_t>(data.size())).code(),
              platform::kErrorSuccess);
    key.close();
  }

  tarvo::test::TempDir dir;
  tarvo::test::ScopedEnv env;
};

struct VersionCase {
  const char* name;
  std::optional<std::string> user;     // "Version" bytes per user
  std::optional<std::string> machine;  // and machine-wide
  bool also_machine_wide;
  std::string expected;
};

// Failure messages name the row instead of dumping its bytes.
void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class InstalledVersion : public ClientRegistryTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(InstalledVersion, ReadsThePerUserValueThenByTheRule) {
  const VersionCase& c = GetParam();
  if (c.user) store(platform::kCurrentUser, ClientRegistry::kVersionValue, *c.user);
  if (c.machine) store(platform::kLocalMachine, ClientRegistry::kVersionValue, *c.machine);
  EXPECT_EQ(ClientRegistry().get_installed_version(c.also_machine_wide), c.expected);
}

// k256 is 256 bytes with its NUL and is read whole. k257 is one byte longer and counts as no
// value, so the reader falls back to the machine-wide value or the default.
const std::string k256 = std::string(255, '7') + kNul;
const std::string k257 = std::string(256, '7') + kNul;

// The per-user value loses only one trailing NUL ("7.1" NUL NUL gives "7.1" NUL), while the
// machine-wide value is cut at its first NUL. A stored empty value gives "", not the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledVersion,
    ::testing::Values(
        VersionCase{"NothingRegistered", std::nullopt, std::nullopt, true, "7.45.0"},
        VersionCase{"WithItsNul", "7.60.5" + kNul, std::nullopt, false, "7.60.5"},
        VersionCase{"WithoutNul", "7.60.5", std::nullopt, false, "7.60.5"},
        VersionCase{"EmptyValueIsNoDefault", "", std::nullopt, false, ""},
        VersionCase{"OnlyANul", kNul, std::nullopt, false, ""},
        VersionCase{"OnlyOneTrailingNulGoes", "7.1" + kNul + kNul, std::nullopt, false, "7.1" + kNul},
        VersionCase{"FillsTheBuffer", k256, std::nullopt, false, std::string(255, '7')},
        VersionCase{"LargerThanTheBufferIsAbsent", k257, std::nullopt, false, "7.45.0"},
        VersionCase{"OversizeFallsToMachineWide", k257, "8.0.0" + kNul, true, "8.0.0"},
        VersionCase{"PerUserWins", "7.60.5" + kNul, "8.0.0" + kNul, true, "7.60.5"},
        VersionCase{"MachineWideNotReadWithoutTheFlag", std::nullopt, "8.0.0" + kNul, false, "7.45.0"},
        VersionCase{"MachineWideWithTheFlag", std::nullopt, "8.0.0" + kNul, true, "8.0.0"},
        VersionCase{"MachineWideUpToItsFirstNul", std::nullopt, "8.0.0" + kNul + "junk", true, "8.0.0"},
        VersionCase{"MachineWideWithoutNul", std::nullopt, "8.0.0", true, "8.0.0"},
        VersionCase{"MachineWideEmpty", std::nullopt, "", true, ""}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// A per-user key that exists but has no Version value does not stop the reader from falling back
// to the machine-wide value. Without the flag, the result is the default.
TEST_F(ClientRegistryTest, PerUserKeyWithoutVersionFallsToMachineWide) {
  store(platform::kCurrentUser, ClientRegistry::kInstallDirValue, kNul16);
  store(platform::kLocalMachine, ClientRegistry::kVersionValue, "8.0.0" + kNul);
  EXPECT_EQ(ClientRegistry().get_installed_version(true), "8.0.0");
  EXPECT_EQ(ClientRegistry().get_installed_version(false), "7.45.0");
}

// Install folders: texts name folders by placeholder, so each row says
// which kind of folder it stores. The text is stored as UTF-16LE, then the
// row's raw tail bytes.
struct StoredDir {
  // It may hold placeholders such as "{existing}", which are resolved to real paths in the
  // temporary folder.
  std::string text;
  // Appended raw after the UTF-16LE text: a NUL, garbage behind a NUL, an odd byte, or nothing.
  std::string tail;
};

struct InstallDirCase {
  const char* name;
  std::optional<StoredDir> user;
  std::optional<StoredDir> machine;
  bool also_machine_wide;
  std::string expected;  // placeholder text too
};

void PrintTo(const InstallDirCase& c, std::ostream* out) { *out << c.name; }

class InstallDir : public ClientRegistryTest, public ::testing::WithParamInterface<InstallDirCase> {
 protected:
  // The base SetUp redirects the stores first, then the folders each placeholder stands for are
  // made.
  void SetUp() override {
    ClientRegistryTest::SetUp();
    namespace fs = std::filesystem;
    const std::string base = dir.file("dirs");
    places = {
        {"{existing}", base + "/client"},
        {"{other}", base + "/machine client"},
        {"{deleted}", base + "/deleted"},
        {"{file}", base + "/a file"},
        {"{unicode}", base + "/\xE5\xAE\xA2\xE6\x88\xB7\xE7\xAB\xAF \xC3\xBC \xF0\x9F\x98\x80"},
        {"{long}", ""},
    };
    for (const char* kind : {"{existing}", "{other}", "{deleted}", "{unicode}"}) fs::create_directories(places[kind]);
    // "{deleted}" is made and then removed, so its path names nothing.
    fs::remove(places["{deleted}"]);
    tarvo::test::write_file(places["{file}"], "x");
    // A folder whose path is 512 characters: it fills the 1024-byte buffer
    // exactly when stored without its NUL.
    std::string long_path = base + "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/";
    // The two 200-character components keep each name under the usual 255-byte limit, and 'c' pads
    // the whole path to 512 characters, which is 1024 bytes in UTF-16.
    long_path += std::string(512 - long_path.size(), 'c');
    fs::create_directories(long_path);
    places["{long}"] = long_path;
  }

  std::string resolve(std::string text) {
    for (const auto& [placeholder, path] : places) {
      // Each placeholder is replaced at every place it occurs in the text.
      for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) text.replace(at, placeholder.size(), path);
    }
    return text;
  }

  // The stored bytes are the resolved path in UTF-16LE, followed by the row's tail.
  std::string bytes_of(const StoredDir& value) { return utf16le_bytes(to_wide(resolve(value.text))) + value.tail; }

  std::map<std::string, std::string> places;
};

TEST_P(InstallDir, IsTheRegisteredExistingFolder) {
  const InstallDirCase& c = GetParam();
  if (c.user) store(platform::kCurrentUser, ClientRegistry::kInstallDirValue, bytes_of(*c.user));
  if (c.machine) store(platform::kLocalMachine, ClientRegistry::kInstallDirValue, bytes_of(*c.machine));
  // Expected rows use the same placeholders, resolved and widened, so "" means no folder found.
  EXPECT_EQ(ClientRegistry().get_install_dir(c.also_machine_wide), to_wide(resolve(c.expected)));
}

// A UTF-16 NUL followed by more UTF-16 characters; reading must stop at the NUL.
const std::string kGarbage16("\0\0/\0x\0y\0", 8);

// An oversize per-user value falls through to the machine-wide one. A per-user value that names a
// missing folder, or is empty, gives "" and hides it. An odd last byte is dropped, and trailing
// separators come back as stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallDir,
    ::testing::Values(
        InstallDirCase{"NothingRegistered", std::nullopt, std::nullopt, true, ""},
        InstallDirCase{"WithItsNul", StoredDir{"{existing}", kNul16}, std::nullopt, false, "{existing}"},
        InstallDirCase{"WithoutNul", StoredDir{"{existing}", ""}, std::nullopt, false, "{existing}"},
        InstallDirCase{"NothingBehindTheNul", StoredDir{"{existing}", kGarbage16}, std::nullopt, false, "{existing}"},
        InstallDirCase{"OddByteCountDropsTheLastByte", StoredDir{"{existing}", "x"}, std::nullopt, false,
                       "{existing}"},
        InstallDirCase{"TrailingSeparatorsAreIgnoredByTheTest", StoredDir{"{existing}//", kNul16}, std::nullopt,
                       false, "{existing}//"},
        InstallDirCase{"NonAsciiFolder", StoredDir{"{unicode}", kNul16}, std::nullopt, false, "{unicode}"},
        InstallDirCase{"FillsTheBuffer", StoredDir{"{long}", ""}, std::nullopt, false, "{long}"},
        InstallDirCase{"LargerThanTheBufferIsAbsent", StoredDir{"{long}", kNul16}, std::nullopt, false, ""},
        InstallDirCase{"OversizeFallsToMachineWide", StoredDir{"{long}", kNul16}, StoredDir{"{other}", kNul16}, true,
                       "{other}"},
        InstallDirCase{"DeletedFolderIsNoClient", StoredDir{"{deleted}", kNul16}, std::nullopt, false, ""},
        InstallDirCase{"DeletedPerUserFolderHidesMachineWide", StoredDir{"{deleted}", kNul16},
                       StoredDir{"{other}", kNul16}, true, ""},
        InstallDirCase{"EmptyPerUserValueHidesMachineWide", StoredDir{"", ""}, StoredDir{"{other}", kNul16}, true,
                       ""},
        InstallDirCase{"AFileIsNoFolder", StoredDir{"{file}", kNul16}, std::nullopt, false, ""},
        InstallDirCase{"PerUserWins", StoredDir{"{existing}", kNul16}, StoredDir{"{other}", kNul16}, true,
                       "{existing}"},
        InstallDirCase{"MachineWideNotReadWithoutTheFlag", std::nullopt, StoredDir{"{other}", kNul16}, false, ""},
        InstallDirCase{"MachineWideWithTheFlag", std::nullopt, StoredDir{"{other}", kNul16}, true, "{other}"},
        InstallDirCase{"MachineWideDeletedFolder", std::nullopt, StoredDir{"{deleted}", kNul16}, true, ""}),
    [](const ::testing::TestParamInfo<InstallDirCase>& info) { return std::string(info.param.name); });

// Both separator kinds are stripped but a root is kept, so "C:\" and "C:/" stay and "//" becomes
// "/". The empty path stays empty and is no existing folder.
TEST(DirectoryTest, IgnoresTrailingSeparatorsButKeepsRoots) {
  EXPECT_EQ(without_trailing_separators(L"C:\\a\\b\\\\"), L"C:\\a\\b");
  EXPECT_EQ(without_trailing_separators(L"/opt/client/"), L"/opt/client");
  EXPECT_EQ(without_trailing_separators(L"C:\\"), L"C:\\");
  EXPECT_EQ(without_trailing_separators(L"C:/"), L"C:/");
  EXPECT_EQ(without_trailing_separators(L"//"), L"/");
  EXPECT_EQ(without_trailing_separators(L""), L"");
  EXPECT_TRUE(is_existing_directory(L"/"));
  EXPECT_FALSE(is_existing_directory(L""));
}

}  // namespace
