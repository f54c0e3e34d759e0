/*
 * Tests a registry stored as files: each key is a folder and each value is a regular file holding
 * the value's raw bytes. The current user's root is under XDG_CONFIG_HOME/tarvo/registry, and the
 * machine's root is at TARVO_MACHINE_REGISTRY_DIR. The fixture points both roots into a temporary
 * folder, and its set helper creates a key, writes one value and closes the key. Other tests check
 * the Windows-like sizing of query_value, not-found and access errors, refusal of names that leave
 * the store, and that writes replace links rather than write through them, leaving no temporary
 * file.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "base/platform/error_codes.h"
#include "base/platform/registry.h"
#include "support/fifo_reader.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace platform = tarvo::platform;
using tarvo::test::read_file;

namespace {

constexpr const char* kKey = "Software\\Tarvo\\TarvoOrvistel";

class RegistryStore : public ::testing::Test {
 protected:
  // Both roots are redirected before any key is opened, so the tests write only inside the
  // temporary folder.
  void SetUp() override {
    env.set("XDG_CONFIG_HOME", dir.file("config"));
    env.set("TARVO_MACHINE_REGISTRY_DIR", dir.file("machine"));
  }

  // ASSERT_EQ inside this void helper returns only from the helper; the calling test goes on and
  // fails later because the data is missing.
  void set(platform::RegistryRoot root, const std::string& key_path, const std::string& name,
           const std::string& data) {
    platform::RegistryKey key;
    ASSERT_EQ(key.create(root, key_path).code(), platform::kErrorSuccess);
    EXPECT_EQ(key.set_value(name, data.data(), static_cast<std::uint32_t>(data.size())).code(),
              platform::kErrorSuccess);
    key.close();
  }

  tarvo::test::TempDir dir;
  tarvo::test::ScopedEnv env;
};

TEST_F(RegistryStore, KeysAreFoldersAndValuesAreFilesOfTheirBytes) {
  set(platform::kCurrentUser, kKey, "Version", std::string("7.60.5\0", 7));
  set(platform::kLocalMachine, kKey, "Version", "8");
  // The backslash-separated parts of the key path become nested folders, and the value's file
  // holds all 7 bytes, including the trailing NUL.
  EXPECT_EQ(read_file(dir.file("config/tarvo/registry/Software/Tarvo/TarvoOrvistel/Version")),
            std::string("7.60.5\0", 7));
  EXPECT_EQ(read_file(dir.file("machine/Software/Tarvo/TarvoOrvistel/Version")), "8");
}

TEST_F(RegistryStore, UserRootFollowsTheXdgRules) {
  env.set("HOME", dir.file("home"));
  // An empty or relative XDG_CONFIG_HOME is ignored, just like an unset one, and all three values
  // land under HOME/.config.
  for (const char* config : {"", "relative/config"}) {
    SCOPED_TRACE(config);
    env.set("XDG_CONFIG_HOME", std::string(config));
    set(platform::kCurrentUser, "K", config[0] == '\0' ? "empty" : "relative", "x");
  }
  env.set("XDG_CONFIG_HOME", std::nullopt);
  set(platform::kCurrentUser, "K", "unset", "x");
  for (const char* name : {"empty", "relative", "unset"}) {
    EXPECT_EQ(read_file(dir.file(std::string("home/.config/tarvo/registry/K/") + name)), "x") << name;
  }
}

// One sizing case: data_size bytes are stored, and query_value gets a buffer of buffer_size bytes,
// or a null pointer; result is the expected code.
struct QueryCase {
  const char* name;
  std::size_t data_size;
  std::uint32_t buffer_size;
  bool null_buffer;
  long result;
};

// Makes failure messages show the case's name instead of its raw bytes.
void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.name; }

class RegistryQuery : public RegistryStore, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(RegistryQuery, SizedBufferKeepsTheWindowsRules) {
  const QueryCase& c = GetParam();
  const std::string data(c.data_size, 'v');
  set(platform::kCurrentUser, kKey, "value", data);

  platform::RegistryKey key;
  ASSERT_EQ(key.open(platform::kCurrentUser, kKey, platform::kRegistryRead).code(),
            platform::kErrorSuccess);
  // Eight '#' guard bytes past the declared size reveal any write beyond it.
  std::string buffer(c.buffer_size + 8, '#');
  std::uint32_t size = c.buffer_size;
  EXPECT_EQ(key.query_value("value", c.null_buffer ? nullptr : buffer.data(), &size).code(), c.result);
  key.close();

  // size is passed in and out: it starts as the buffer size and must hold the data's size after
  // the call, whether it succeeds or not. With 1025 bytes of data and 1024 bytes of room, it comes
  // back as 1025 together with kErrorMoreData.
  EXPECT_EQ(size, c.data_size) << "the data's size comes back in every case";
  // The buffer's contents are checked only on success with a real buffer.
  if (c.result == platform::kErrorSuccess && !c.null_buffer) {
    EXPECT_EQ(buffer.substr(0, size), data);
  }
  EXPECT_EQ(buffer.substr(c.buffer_size), std::string(8, '#')) << "nothing past the buffer is written";
}

// FillsTheBuffer and OneByteTooMany mark the edge: data exactly the buffer's size fits, and one
// byte more returns kErrorMoreData. A null buffer with size 0 succeeds and only reports the size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RegistryQuery,
    ::testing::Values(QueryCase{"Empty", 0, 4, false, platform::kErrorSuccess},
                      QueryCase{"Fits", 3, 4, false, platform::kErrorSuccess},
                      QueryCase{"FillsTheBuffer", 1024, 1024, false, platform::kErrorSuccess},
                      QueryCase{"OneByteTooMany", 1025, 1024, false, platform::kErrorMoreData},
                      QueryCase{"NoBufferAsksTheSize", 300, 0, true, platform::kErrorSuccess}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryStore, AbsentKeysAndValuesAreNotFound) {
  platform::RegistryKey key;
  EXPECT_EQ(key.open(platform::kCurrentUser, kKey, platform::kRegistryRead).code(),
            platform::kErrorFileNotFound);
  // A failed open leaves the key closed.
  EXPECT_FALSE(key.is_open());

  set(platform::kCurrentUser, std::string(kKey) + "\\Sub", "x", "1");
  ASSERT_EQ(key.open(platform::kCurrentUser, kKey, platform::kRegistryRead).code(),
            platform::kErrorSuccess);
  char buffer[16];
  std::uint32_t size = sizeof(buffer);
  EXPECT_EQ(key.query_value("Version", buffer, &size).code(), platform::kErrorFileNotFound);
  // Sub exists only as a subkey folder, and a folder is never read as a value.
  EXPECT_EQ(key.query_value("Sub", buffer, &size).code(), platform::kErrorFileNotFound)
      << "a subkey is no value";
  key.close();

  EXPECT_EQ(key.open(platform::kLocalMachine, kKey, platform::kRegistryRead).code(),
            platform::kErrorFileNotFound)
      << "the machine's root is separate";
}

// Only a regular file reads as a value; a fifo, a link to a file, a link to a fifo, a dangling
// link and a folder must all read as not found.
TEST_F(RegistryStore, OnlyRegularFilesAreValues) {
  set(platform::kCurrentUser, kKey, "Regular", "7.60.0");
  const std::string folder = dir.file("config/tarvo/registry/Software/Tarvo/TarvoOrvistel/");
  tarvo::test::write_file(dir.file("elsewhere"), "7.99.9");
  ASSERT_EQ(mkfifo((folder + "Fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), (folder + "Link").c_str()), 0);
  ASSERT_EQ(symlink((folder + "Fifo").c_str(), (folder + "LinkToFifo").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("gone").c_str(), (folder + "Dangling").c_str()), 0);
  ASSERT_EQ(mkdir((folder + "Folder").c_str(), 0700), 0);

  platform::RegistryKey key;
  ASSERT_EQ(key.open(platform::kCurrentUser, kKey, platform::kRegistryRead).code(),
            platform::kErrorSuccess);
  for (const char* name : {"Fifo", "Link", "LinkToFifo", "Dangling", "Folder", "Regular"}) {
    SCOPED_TRACE(name);
    for (const bool sized : {true, false}) {
      char buffer[16] = {};
      std::uint32_t size = sizeof(buffer);
      long result = -1;
      // Opening a fifo for reading blocks until a writer opens it, so each query must return while
      // nothing has Fifo open for writing.
      EXPECT_TRUE(tarvo::test::returns_without_a_writer(folder + "Fifo", [&] {
        result = key.query_value(name, sized ? buffer : nullptr, &size).code();
      }));
      if (std::string(name) == "Regular") {
        EXPECT_EQ(result, platform::kErrorSuccess);
        // 6 is the length of 7.60.0, reported both with and without a buffer.
        EXPECT_EQ(size, 6u);
      } else {
        EXPECT_EQ(result, platform::kErrorFileNotFound);
      }
    }
  }
  key.close();
}

TEST_F(RegistryStore, WritesReplaceALinkInsteadOfWritingThroughIt) {
  set(platform::kCurrentUser, kKey, "Other", "kept");
  const std::string folder = dir.file("config/tarvo/registry/Software/Tarvo/TarvoOrvistel/");
  tarvo::test::write_file(dir.file("victim"), "victim's own bytes");
  // Links now stand where Version and Dangling will be written; the writes must replace the links,
  // not follow them.
  ASSERT_EQ(symlink(dir.file("victim").c_str(), (folder + "Version").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("missing-victim").c_str(), (folder + "Dangling").c_str()), 0);

  set(platform::kCurrentUser, kKey, "Version", std::string("7.60.0\0", 7));
  set(platform::kCurrentUser, kKey, "Dangling", "new");
  set(platform::kCurrentUser, kKey, "Other", "replaced");

  EXPECT_EQ(read_file(dir.file("victim")), "victim's own bytes");
  // The write must not create the dangling link's target.
  EXPECT_FALSE(tarvo::test::file_exists(dir.file("missing-victim")));
  struct stat info {};
  ASSERT_EQ(lstat((folder + "Version").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link itself is replaced";
  // The new file can be read and written by its owner only.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(folder + "Version"), std::string("7.60.0\0", 7));
  EXPECT_EQ(read_file(folder + "Dangling"), "new");
  EXPECT_EQ(read_file(folder + "Other"), "replaced");

  std::set<std::string> names;
  DIR* listing = opendir(folder.c_str());
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = readdir(listing)) names.insert(entry->d_name);
  closedir(listing);
  // Only the three values remain, so any temporary file used for the writes is gone.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "Dangling", "Other", "Version"})) << "no temporary file stays";
}

TEST_F(RegistryStore, FailedWriteLeavesNoTemporaryFile) {
  set(platform::kCurrentUser, std::string(kKey) + "\\Sub", "x", "1");
  platform::RegistryKey key;
  ASSERT_EQ(key.create(platform::kCurrentUser, kKey).code(), platform::kErrorSuccess);
  // Sub is a folder, so writing a value of that name fails.
  EXPECT_NE(key.set_value("Sub", "2", 1).code(), platform::kErrorSuccess) << "a subkey is in the way";
  key.close();
  std::set<std::string> names;
  DIR* listing = opendir(dir.file("config/tarvo/registry/Software/Tarvo/TarvoOrvistel").c_str());
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = readdir(listing)) names.insert(entry->d_name);
  closedir(listing);
  // The failed write leaves only the subkey folder behind.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "Sub"}));
}

TEST_F(RegistryStore, WideNamesReachTheSameValues) {
  set(platform::kCurrentUser, "Software\\Größe", "Ordner \xE6\x96\x87", "data");
  platform::RegistryKey key;
  ASSERT_EQ(key.open(platform::kCurrentUser, std::wstring(L"Software\\Gr\u00F6\u00DFe"), platform::kRegistryRead)
                .code(),
            platform::kErrorSuccess);
  char buffer[16];
  std::uint32_t size = sizeof(buffer);
  EXPECT_EQ(key.query_value(std::wstring(L"Ordner \u6587"), buffer, &size).code(),
            platform::kErrorSuccess);
  EXPECT_EQ(std::string(buffer, size), "data");
  key.close();
}

TEST_F(RegistryStore, NamesThatWouldLeaveTheStoreAreRefused) {
  platform::RegistryKey key;
  // A key path with a .. or . part, or with a forward slash, is refused as invalid.
  for (const char* path : {"Software\\..\\..\\..\\etc", "Software\\.", "a/b"}) {
    EXPECT_EQ(key.create(platform::kCurrentUser, path).code(), platform::kErrorInvalidParameter)
        << path;
  }
  ASSERT_EQ(key.create(platform::kCurrentUser, kKey).code(), platform::kErrorSuccess);
  // Value names are refused in the same way, the empty name included.
  for (const char* name : {"..", ".", "../escape", ""}) {
    EXPECT_EQ(key.set_value(name, "x", 1).code(), platform::kErrorInvalidParameter) << name;
  }
  key.close();
  // The escaping name created nothing outside the key's folder.
  EXPECT_FALSE(tarvo::test::file_exists(dir.file("config/tarvo/registry/Software/Tarvo/escape")));
}

TEST_F(RegistryStore, SetAndDeleteNeedTheRightAccess) {
  set(platform::kCurrentUser, kKey, "Version", "1");
  platform::RegistryKey key;
  ASSERT_EQ(key.open(platform::kCurrentUser, kKey, platform::kRegistryRead).code(),
            platform::kErrorSuccess);
  // A key opened only for reading refuses both set and delete with access denied.
  EXPECT_EQ(key.set_value("Version", "2", 1).code(), platform::kErrorAccessDenied);
  EXPECT_EQ(key.delete_value("Version").code(), platform::kErrorAccessDenied);
  key.close();

  ASSERT_EQ(key.open(platform::kCurrentUser, kKey, platform::kRegistrySetValue).code(),
            platform::kErrorSuccess);
  EXPECT_EQ(key.delete_value("Version").code(), platform::kErrorSuccess);
  // A second delete of the same value finds nothing.
  EXPECT_EQ(key.delete_value("Version").code(), platform::kErrorFileNotFound);
  key.close();
}

}  // namespace
