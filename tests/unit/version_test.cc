#include "base/common/version.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(CompareVersion, Table) {
  struct Case {
    const char* first;
    const char* second;
    int expected;
  };
  const Case cases[] = {
      {"1.2", "1.2.0", 0},
      {"7.45.0", "7.5.10", 1},
      {"7.5.10", "7.45.0", 2},
      {"1.2.", "1.2", 0},        // a trailing dot adds no part
      {"", "0.0.0", 0},
      {"1.x.3", "0.9", 2},       // no digits: counts as all zeros
      {"-1.2", "0", 2},
      {"7.60.0", "7.60.0", 0},
      {"10a.1", "10.1", 0},      // characters after the digits are ignored
      // Parts beyond 32 bits are held at the limit, so the order holds.
      {"7.99999999999.0", "7.45.0", 1},
      {"99999999999", "99999999998", 0},
      {"-99999999999", "0", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareVersion(c.first, c.second), c.expected) << c.first << " vs " << c.second;
  }
}

TEST(SplitVersion, Table) {
  using V = std::vector<std::int32_t>;
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(splitVersion("1..2"), V{});
  EXPECT_EQ(splitVersion("."), V{});
  EXPECT_EQ(splitVersion(""), V{});
  EXPECT_EQ(splitVersion(" 3.+4.10a"), (V{3, 4, 10}));
  EXPECT_EQ(splitVersion("-1.2"), (V{-1, 2}));
  EXPECT_EQ(splitVersion("2147483648.-2147483649"), (V{kMax, kMin}));
  EXPECT_EQ(splitVersion("2147483647.-2147483648"), (V{kMax, kMin}));
  // Beyond 64 bits, many leading zeros, a doubled sign, a blank after the sign.
  EXPECT_EQ(splitVersion("123456789012345678901234567890.-99999999999999999999999"), (V{kMax, kMin}));
  EXPECT_EQ(splitVersion("00000000000000000000000000007.-0000000000000000000000001"), (V{7, -1}));
  EXPECT_EQ(splitVersion("1.+-2"), V{});
  EXPECT_EQ(splitVersion("1.- 2"), V{});
  EXPECT_EQ(splitVersion("\t8x9.0x10"), (V{8, 0}));
}

TEST(ExtractVersion, Table) {
  EXPECT_EQ(extractVersion("Version 7.45.0.12"), "7.45.0");
  EXPECT_EQ(extractVersion("7.45"), "");
  EXPECT_EQ(extractVersion("a1.2.3b"), "1.2.3");
  EXPECT_EQ(extractVersion(""), "");
}

}  // namespace
