/*
 * Exercises how a device identifier is built and published: crc32 and toHex on raw bytes,
 * urlEncode's per-byte escaping, and makeDeviceId. makeDeviceId writes a 24-character base and 8
 * uppercase hex CRC digits into its id argument. It returns a fixed prefix, that id, a dash and a
 * hardware fingerprint. The CRC covers the whole returned string with its own digit slot set to
 * zeros, which expect_crc_recomputes checks by zeroing that slot and recomputing. The last test
 * checks that GlobalConfig keeps the URL-encoded form and logs the raw one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <wx/string.h>

#include "base/common/device_id.h"
#include "base/common/url_encode.h"
#include "base/config/global_config.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// The prefix "QRVLKV2-O_" is 10 characters, so with a 24-character base the CRC digits sit at
// offsets 34 to 41.
constexpr std::size_t kDigitsAt = 10 + 24;  // after the prefix and the base identifier

// The CRC digits must be those of the identifier with them put back to zeros.
void expect_crc_recomputes(const std::string& device_id) {
  // ASSERT ends the helper on a short string, where replace at offset 34 would throw or fewer than
  // 8 digits would be checked.
  ASSERT_GE(device_id.size(), kDigitsAt + 8);
  std::string zeroed = device_id;
  zeroed.replace(kDigitsAt, 8, "00000000");
  char digits[9] = {};
  // Eight uppercase, zero-padded hex digits plus the terminator fill the nine bytes, the same
  // shape makeDeviceId writes.
  std::snprintf(digits, sizeof(digits), "%08X", crc32(zeroed));
  EXPECT_EQ(device_id.substr(kDigitsAt, 8), digits) << device_id;
}

TEST(Crc32, StandardCheckValues) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32(std::string("\0\xFF", 2)), 0x6CDBFD72u);  // bytes, not C text
}

TEST(ToHex, LowerCaseDigitsPerByte) {
  const unsigned char bytes[] = {0xAB, 0x00, 0x0F, 0xF0, 0xFF};
  EXPECT_EQ(toHex(bytes, 1), "ab");
  EXPECT_EQ(toHex(bytes, sizeof(bytes)), "ab000ff0ff");
  EXPECT_EQ(toHex(nullptr, 4), "");
}

// Letters and digits pass through, and other bytes, even - _ . ~, become % and two lowercase hex
// digits. After a high byte, the next byte may be left raw ("A" after 0xB0, "B" after 0x81) or
// escaped ("B" after 0xB0), so each row fixes the exact output.
TEST(UrlEncode, Rows) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"AZaz09", "AZaz09"},
      {"-_.~ ", "%2d%5f%2e%7e%20"},
      {"\xE4\xB8\xAD", "%e4%b8%ad"},
      {"\xB0" "B", "%b0%42"},
      {"\xB0" "A", "%b0A"},
      {"\x81" "B", "%81B"},
      {"\xFE" "B", "%feB"},
      {"\x82" "z", "%82%7a"},
      {"\xFD" "b", "%fd%62"},
      {"\xB0", "%b0"},
      {"\xB0" "_", "%b0%5f"},
      // The taken byte is skipped whatever it is; the third pairs on its own.
      {"\xE4\xB8\xAD" "B", "%e4%b8%ad%42"},
      {"\xB0\xB0" "B", "%b0%b0B"},
  };
  for (const Case& c : cases) EXPECT_EQ(urlEncode(c.in), c.out) << c.in;
}

TEST(MakeDeviceId, FixedMode) {
  const std::string fingerprint = "C_0-D_  WD 123-M_001122AABBCC-V_00C0FFEE";
  std::string id = "ignored in fixed mode";
  // Fixed mode discards the incoming id and writes 24 zeros plus the CRC digits into it.
  const std::string device_id = makeDeviceId(false, id, fingerprint);
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(device_id, "QRVLKV2-O_" + id + "-" + fingerprint);
  EXPECT_EQ(id.substr(0, 24), std::string(24, '0'));
  EXPECT_TRUE(std::regex_match(id.substr(24), std::regex("[0-9A-F]{8}"))) << id;
  expect_crc_recomputes(device_id);
  EXPECT_EQ(urlEncode(device_id),
            "QRVLKV2%2dO%5f" + id + "%2dC%5f0%2dD%5f%20%20WD%20123%2dM%5f001122AABBCC%2dV%5f00C0FFEE");
}

TEST(MakeDeviceId, RandomMode) {
  const std::string fingerprint = "C_0-D_0-M_0-V_0";
  std::string id;
  const std::string fresh = makeDeviceId(true, id, fingerprint);
  // The first 24 characters follow the version-4 UUID pattern without dashes (4 at offset 12; 8,
  // 9, A or B at offset 16). The last 8 are the CRC digits.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{12}4[0-9A-F]{3}[89AB][0-9A-F]{7}[0-9A-F]{8}"))) << id;
  expect_crc_recomputes(fresh);

  std::string again;
  EXPECT_NE(makeDeviceId(true, again, fingerprint), fresh);

  // A nonempty id shorter than 24 is kept as the base instead of a random one. "abc" gets the
  // eight zero placeholders, the CRC is taken over the device id in that state, and the digits
  // follow. expect_crc_recomputes cannot check this, because its offset assumes a 24-character
  // base.
  std::string short_id = "abc";
  const std::string from_short = makeDeviceId(true, short_id, fingerprint);
  ASSERT_EQ(short_id.size(), 19u);  // the zeros stay: they are not in the first 24
  EXPECT_EQ(short_id.substr(0, 11), "abc00000000");
  char digits[9] = {};
  std::snprintf(digits, sizeof(digits), "%08X", crc32("QRVLKV2-O_abc00000000-" + fingerprint));
  EXPECT_EQ(short_id.substr(11), digits);
  EXPECT_EQ(from_short, "QRVLKV2-O_" + short_id + "-" + fingerprint);

  std::string long_id = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // A longer id is cut to its first 24 characters before the CRC is added.
  const std::string from_long = makeDeviceId(true, long_id, fingerprint);
  EXPECT_EQ(long_id.substr(0, 24), "0123456789ABCDEFGHIJKLMN");
  expect_crc_recomputes(from_long);
}

TEST(MakeDeviceId, ThisMachineInFixedModeIsStable) {
  std::string id;
  const std::string device_id = makeDeviceId(false, id);
  std::string second_id;
  EXPECT_EQ(makeDeviceId(false, second_id), device_id);
  expect_crc_recomputes(device_id);
  const std::string encoded = urlEncode(device_id);
  // Each fingerprint part may be 0 where this machine reports nothing, so the pattern accepts
  // either 0 or hex of the expected length.
  EXPECT_TRUE(std::regex_match(encoded, std::regex("QRVLKV2%2dO%5f0{24}[0-9A-F]{8}%2dC%5f(0|[0-9A-F]{24})"
                                                   "%2dD%5f.+%2dM%5f(0|[0-9A-F]+)%2dV%5f(0|[0-9A-F]{8})")))
      << encoded;
  std::printf("this machine: %s\n", device_id.c_str());
}

TEST(MakeDeviceId, GlobalConfigStoresTheEncodedForm) {
  tarvo::test::TempDir dir;
  tarvo::test::write_file(dir.file("config_def.json"), R"({"common": {"url": "u"}, "win": {}})");
  tarvo::test::LogCapture log;
  GlobalConfig config;
  ASSERT_TRUE(config.Init(dir.file("config_def.json"), std::vector<wxString>{"installer"}));
  std::string id;
  const std::string built = makeDeviceId(false, id);
  EXPECT_EQ(config.GetDeviceId(), urlEncode(built));
  EXPECT_NE(log.text().find("[DEBUG] device_id = " + built + "\r\n"), std::string::npos);
}

}  // namespace
