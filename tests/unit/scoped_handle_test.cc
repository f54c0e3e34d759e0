#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/platform/file.h"
#include "base/platform/network_adapters.h"
#include "base/platform/registry.h"
#include "base/platform/scoped_generic.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace platform = tarvo::platform;

namespace {

// Records every value freed, so a handle freed twice or never shows.
std::vector<int> freed;

struct CountingTraits {
  static int invalid() { return -1; }
  static void free(int value) { freed.push_back(value); }
};
using Scoped = platform::ScopedGeneric<int, CountingTraits>;

TEST(ScopedGeneric, EveryValueIsFreedExactlyOnce) {
  freed.clear();
  {
    Scoped a(1);
    Scoped b(std::move(a));  // moves, frees nothing
    EXPECT_FALSE(a.is_valid());
    EXPECT_EQ(b.get(), 1);
    Scoped c(2);
    c = std::move(b);  // the 2 c held goes
    EXPECT_EQ(freed, std::vector<int>{2});
    c.reset(3);  // the 1 goes
    EXPECT_EQ(freed, (std::vector<int>{2, 1}));
    Scoped d(4);
    EXPECT_EQ(d.release(), 4);  // given up, never freed
    Scoped none;
    none.reset();  // nothing to free
  }
  EXPECT_EQ(freed, (std::vector<int>{2, 1, 3}));
}

// Taking the value already held would free it while it is still owned.
TEST(ScopedGeneric, ResetWithTheValueHeldStops) {
  Scoped held(5);
  EXPECT_DEATH(held.reset(5), "ASSERT FAIL @ .*scoped_generic\\.h");
  freed.clear();
  held.reset(6);
  EXPECT_EQ(freed, std::vector<int>{5}) << "the owner goes on as before";
}

// A system call that opens into an out-parameter: what it writes is owned
// once the statement ends, and what the owner held before is freed then.
TEST(ScopedGeneric, AReceiverHandsTheCallsValueToTheOwner) {
  const int kNone = CountingTraits::invalid();
  struct Case {
    const char* name;
    int held;     // before the call
    int written;  // by the call; kNone: it writes nothing
    std::vector<int> freed;
  } cases[] = {
      {"an empty owner takes a value", kNone, 7, {}},
      {"a held value goes for the new one", 3, 7, {3}},
      {"a failed call leaves the owner empty", 3, kNone, {3}},
      {"nothing held, nothing written", kNone, kNone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freed.clear();
    Scoped owner(c.held);
    int seen_by_call = 0;
    auto open_into = [&](int* out) {
      seen_by_call = *out;
      if (c.written != kNone) *out = c.written;
      EXPECT_EQ(owner.get(), c.held) << "owned only after the statement";
      return c.written != kNone;
    };
    const bool opened = open_into(&owner.receive());
    EXPECT_EQ(opened, c.written != kNone);
    EXPECT_EQ(seen_by_call, kNone) << "the out-parameter starts as none";
    EXPECT_EQ(owner.get(), c.written);
    EXPECT_EQ(freed, c.freed);
    freed.clear();
    owner.reset();
    EXPECT_EQ(freed, c.written == kNone ? std::vector<int>{} : std::vector<int>{c.written}) << "freed once, by the owner";
  }
}

// The descriptors this process has open.
std::size_t open_descriptors() {
  std::size_t count = 0;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return 0;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(folder);
  return count;
}

class Descriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_CONFIG_HOME", dir.file("config"));
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_NE(open_descriptors(), 0u);
  }

  tarvo::test::TempDir dir;
  tarvo::test::ScopedEnv env;
};

// Every way out of a call that opened something closes it again: a
// refused folder or FIFO, a buffer too small, a missing value or adapter.
TEST_F(Descriptors, NoCallLeavesOneOpen) {
  {
    platform::RegistryKey key;
    ASSERT_TRUE(key.create(platform::kCurrentUser, "Software\\Tarvo").ok());
    ASSERT_TRUE(key.set_value("Version", "1234", 4).ok());
    ASSERT_EQ(mkdir(dir.file("config/tarvo/registry/Software/Tarvo/Sub").c_str(), 0700), 0);
  }
  const std::size_t before = open_descriptors();
  for (int round = 0; round < 20; ++round) {
    std::vector<char> bytes;
    EXPECT_FALSE(platform::read_regular_file(dir.file("folder"), &bytes));
    EXPECT_FALSE(platform::read_regular_file(dir.file("fifo"), &bytes));
    EXPECT_FALSE(platform::is_readable_regular_file(dir.file("folder")));
    EXPECT_TRUE(platform::open_file(dir.file("log"), "a").ok());
    EXPECT_FALSE(platform::open_file(dir.file("absent/log"), "a").ok());

    platform::RegistryKey key;
    ASSERT_TRUE(key.open(platform::kCurrentUser, "Software\\Tarvo", platform::kRegistryRead).ok());
    char buffer[2];
    std::uint32_t size = sizeof(buffer);
    EXPECT_EQ(key.query_value("Version", buffer, &size).code(), platform::kErrorMoreData);
    size = sizeof(buffer);
    EXPECT_EQ(key.query_value("Sub", buffer, &size).code(), platform::kErrorFileNotFound);

    EXPECT_FALSE(platform::list_network_adapters(dir.file("no-tree")).ok());
    const platform::AdapterResult<std::string> id = platform::adapter_pnp_instance_id("eth0", dir.file("no-tree"));
    EXPECT_EQ(id.status().code(), platform::kErrorFileNotFound);
    EXPECT_EQ(id.failed_step(), platform::AdapterStep::kOpenKey);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(Descriptors, ARegistryKeyMovesAndClosesOnce) {
  platform::RegistryKey first;
  ASSERT_TRUE(first.create(platform::kCurrentUser, "Software\\Tarvo").ok());
  platform::RegistryKey second(std::move(first));
  EXPECT_FALSE(first.is_open());
  EXPECT_EQ(first.set_value("Version", "1", 1).code(), platform::kErrorInvalidParameter) << "a closed key";
  ASSERT_TRUE(second.is_open());
  EXPECT_TRUE(second.set_value("Version", "2", 1).ok());

  platform::RegistryKey third;
  ASSERT_TRUE(third.open(platform::kCurrentUser, "Software\\Tarvo", platform::kRegistryRead).ok());
  third = std::move(second);  // the read-only key goes, the writable one comes
  EXPECT_TRUE(third.delete_value("Version").ok());
  EXPECT_EQ(third.open(platform::kCurrentUser, "Software\\Absent", platform::kRegistryRead).code(),
            platform::kErrorFileNotFound);
  EXPECT_FALSE(third.is_open()) << "a failed open leaves the key closed";
}

}  // namespace
