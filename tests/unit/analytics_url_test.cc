#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/curl_http_base/analytics_processor.h"

namespace {

using com::network::build_analytics_url;
using com::network::percent_encode;

const std::string kPrefix =
    "http://127.0.0.1:8080/api/analytics?clienttype=0&version=1.1.0.1&from=tarvoskorvel-installer";
// The stored identifier is already encoded and goes out unchanged.
const std::string kDevice = "QRVLKV2%2dO%5f0000";

struct UrlCase {
  const char* name;
  std::string channel;
  std::string type;
  std::string value;
  std::string expected;
};

TEST(AnalyticsUrlTest, PiecesInOrder) {
  const UrlCase cases[] = {
      {"installok_without_value", "official", "installok", "",
       kPrefix + "&channel=official&type=installok&devuid=" + kDevice},
      {"manual_close_with_state", "official", "manual_close", "3",
       kPrefix + "&channel=official&type=manual_close&devuid=" + kDevice + "&value=3"},
      {"exit_code_minus_one", "official", "install_finish", "-1",
       kPrefix + "&channel=official&type=install_finish&devuid=" + kDevice + "&value=-1"},
      {"empty_channel", "", "start", "", kPrefix + "&channel=&type=start&devuid=" + kDevice},
      {"blank_in_type", "official", "start tarvoskorvel", "",
       kPrefix + "&channel=official&type=start%20tarvoskorvel&devuid=" + kDevice},
      {"query_characters_in_channel", "a&b=c#d", "start", "x y",
       kPrefix + "&channel=a%26b%3Dc%23d&type=start&devuid=" + kDevice + "&value=x%20y"},
  };
  for (const UrlCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(build_analytics_url("127.0.0.1:8080", row.channel, row.type, kDevice, row.value), row.expected);
  }
}

TEST(AnalyticsUrlTest, PercentEncodingKeepsOnlyUnreservedBytes) {
  EXPECT_EQ(percent_encode(""), "");
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode(" %+/?:@"), "%20%25%2B%2F%3F%3A%40");
  EXPECT_EQ(percent_encode("\xE4\xB8\xAD"), "%E4%B8%AD");
  EXPECT_EQ(percent_encode(std::string("a\0b", 3)), "a%00b");
}

// Every byte value, alone and all in one text with the zero byte first, so
// a length lost on the way (the text cut at a zero, or measured again)
// shows as well as a byte kept or written in the wrong case.
TEST(AnalyticsUrlTest, PercentEncodingOfEveryByte) {
  std::string all;
  std::string all_expected;
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const bool kept = (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z') ||
                      (value >= '0' && value <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    char escaped[4] = {};
    std::snprintf(escaped, sizeof(escaped), "%%%02X", value);
    const std::string expected = kept ? std::string(1, byte) : std::string(escaped);
    EXPECT_EQ(percent_encode(std::string(1, byte)), expected) << value;
    all += byte;
    all_expected += expected;
  }
  EXPECT_EQ(percent_encode(all), all_expected);
  EXPECT_EQ(percent_encode(all + all), all_expected + all_expected);
}

}  // namespace
