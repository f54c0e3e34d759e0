/*
 * Tests a set of small helpers: integer parsing, whole-file reads, UUID text, Base64 encoding and
 * parameter decoding, UTF-8 to wxString, and the architecture and Windows version checks. The
 * file-read tests plant folders, devices, FIFOs, unreadable files and links, and check that only
 * regular files, including those reached through a link, are read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "base/common/file_utils.h"
#include "base/common/os_info.h"
#include "base/common/parse_int.h"
#include "base/common/uuid.h"
#include "base/common/wx_text.h"
#include "base/platform/system_info.h"
#include "support/fifo_reader.h"
#include "support/temp_dir.h"

namespace {

TEST(ParseInt32, Table) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // Leading blanks and "+" are accepted. Trailing characters, hex, text and any value outside 32
  // bits give 0. The minimum is written as -2147483647 - 1 because 2147483648 does not fit in an
  // int.
  const Case cases[] = {
      {"123", 123},          {" 42", 42},       {"42 ", 0},   {"", 0},
      {"0x1A", 0},           {"2147483648", 0}, {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647}, {"+7", 7},    {"abc", 0},   {"99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInt32(c.text), c.expected) << "'" << c.text << "'";
}

TEST(ReadFile, MissingEmptyAndBinaryFiles) {
  tarvo::test::TempDir dir;
  std::vector<char> bytes{'k', 'e', 'p', 't'};
  EXPECT_FALSE(readFile(dir.file("missing"), bytes));
  // On success the vector is replaced, as the empty file shows next; on failure it stays as it
  // was.
  EXPECT_EQ(bytes.size(), 4u) << "a failed read leaves the vector alone";

  tarvo::test::write_file(dir.file("empty"), "");
  EXPECT_TRUE(readFile(dir.file("empty"), bytes));
  EXPECT_TRUE(bytes.empty());

  // A zero byte and CR LF come back byte for byte, with no text-mode translation.
  const std::string binary("a\0b\r\nc", 6);
  tarvo::test::write_file(dir.file("bin"), binary);
  EXPECT_TRUE(readFile(dir.file("bin"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), binary);

  // A path with non-ASCII characters must open too.
  const std::string non_ascii = dir.file("配置 file.json");
  tarvo::test::write_file(non_ascii, "{}");
  EXPECT_TRUE(readFile(non_ascii, bytes));
  EXPECT_EQ(bytes.size(), 2u);
}

TEST(ReadFile, OnlyRegularFilesAreReadable) {
  tarvo::test::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  tarvo::test::write_file(dir.file("locked"), "secret");
  ASSERT_EQ(chmod(dir.file("locked").c_str(), 0), 0);
  tarvo::test::write_file(dir.file("target"), "linked");
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    bool readable;
    std::string bytes;
  };
  const Case cases[] = {
      {"folder", dir.file("folder"), false, ""},
      {"folder_with_slash", dir.file("folder") + "/", false, ""},
      {"device", "/dev/null", false, ""},
      {"endless_device", "/dev/zero", false, ""},
      {"fifo", dir.file("fifo"), false, ""},
      {"unreadable", dir.file("locked"), geteuid() == 0, "secret"},  // root reads it anyway
      {"link_to_a_file", dir.file("link"), true, "linked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> bytes{'k', 'e', 'p', 't'};
    // It starts at the wrong answer, so a call that never runs shows up as a failure.
    bool readable = !c.readable;
    // Every case runs under this watch, so a read that blocks on the FIFO or on /dev/zero shows up
    // as a failure.
    EXPECT_TRUE(tarvo::test::returns_without_a_writer(dir.file("fifo"), [&] { readable = readFile(c.path, bytes); }));
    EXPECT_EQ(readable, c.readable);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.readable ? c.bytes : "kept");
  }
}

TEST(ReadFile, LargeFileReadWhole) {
  tarvo::test::TempDir dir;
  // 3 << 20 is 3 MiB. A period of 251 does not divide any power of two, so a chunk dropped,
  // repeated or shifted at a power-of-two boundary changes the bytes.
  std::string large(3 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 251);
  tarvo::test::write_file(dir.file("large"), large);
  std::vector<char> bytes;
  ASSERT_TRUE(readFile(dir.file("large"), bytes));
  // Compared inside EXPECT_TRUE, so a failure does not print two 3 MiB strings.
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == large);
}

TEST(MakeUuid, VersionFourHexText) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string uuid = makeUuid();
    // 32 upper-case hex digits with no hyphens. Index 12 is the version digit, 4, and index 16 the
    // variant digit, which must be 8, 9, A or B.
    ASSERT_EQ(uuid.size(), 32u);
    EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF"), std::string::npos) << uuid;
    EXPECT_EQ(uuid[12], '4') << uuid;
    EXPECT_NE(std::string("89AB").find(uuid[16]), std::string::npos) << uuid;
    seen.insert(uuid);
  }
  // 200 calls must give 200 different texts.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Params, Base64RoundTripAndStrictRefusals) {
  const std::string with_zero("id=7\0x", 6);
  // The zero byte survives the round trip, so decoding keeps the full length.
  EXPECT_EQ(decodeParams(base64Encode(with_zero)), with_zero);
  EXPECT_EQ(base64Encode("abc"), "YWJj");
  EXPECT_EQ(decodeParams("YWJj"), "abc");
  EXPECT_EQ(decodeParams(""), "");
  EXPECT_EQ(base64Encode(""), "");
  // Any refusal gives the empty text, the same as decoding "".
  EXPECT_EQ(decodeParams("YW*j"), "");   // not in the alphabet
  EXPECT_EQ(decodeParams("YWJ"), "");    // bad length
  EXPECT_EQ(decodeParams("YWé="), "");   // non-ASCII becomes "_", refused
}

TEST(ToWxString, Utf8UpToZeroByteAndInvalidGivesEmpty) {
  EXPECT_EQ(toWxString("安装"), wxString::FromUTF8("安装"));
  // The text ends at the first zero byte, and invalid UTF-8 gives an empty string.
  EXPECT_EQ(toWxString(std::string("ab\0cd", 5)), wxString("ab"));
  EXPECT_TRUE(toWxString("\xff\xfe").empty());
}

TEST(OsInfo, ArchitectureRule) {
  using namespace tarvo::platform;
  // Only amd64 and ia64 count as 64-bit; arm64 does not.
  EXPECT_TRUE(isArchitecture64Bit(kArchitectureAmd64));
  EXPECT_TRUE(isArchitecture64Bit(kArchitectureIa64));
  EXPECT_FALSE(isArchitecture64Bit(kArchitectureX86));
  EXPECT_FALSE(isArchitecture64Bit(kArchitectureArm64));
  EXPECT_FALSE(isArchitecture64Bit(kArchitectureUnknown));
  EXPECT_TRUE(isWindowsVistaOrLater());
#if defined(__x86_64__)
  // This is checked only on x86-64 builds.
  EXPECT_TRUE(is64BitWindows());
#endif
}

}  // namespace
