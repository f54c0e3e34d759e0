/*
 * Drives parse_download_answer and download_info_or_defaults with answers built as JSON. The
 * parser checks errno and takes data as an object or as the first array element. It reads
 * conf_value.info as a JSON string, then picks the entry under the platform and channel named by
 * the ConfigLookup, falling back to a "default" entry. From that entry it reads href, version and
 * the two sizes into a DownloadInfo. Failures throw either a runtime_error with a fixed message or
 * a JSON library exception. download_info_or_defaults catches both, logs an error line and returns
 * values taken from the lookup.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "downloadConfig/download_answer.h"
#include "support/log_capture.h"

namespace {

using nlohmann::json;

// The service's answer around an "info" object: errno 0, data an array of
// one object.
std::string answer_with_info(const json& info) {
  // info is dumped to text because the parser requires conf_value.info to be a string; an object
  // there fails, as the info_as_object row shows.
  return json{{"errno", 0}, {"data", json::array({{{"conf_value", {{"info", info.dump()}}}}})}}.dump();
}

// The entry most rows nest under P and C, with distinct values so each output field's source is
// visible.
const json kEntry = {{"href", "http://h/u.bin"}, {"version", "1.2.3"}, {"install_package_size", 10}, {"total_size", 20}};

std::string answer_with_entry(const json& entry) { return answer_with_info({{"P", {{"C", entry}}}}); }

// Missing keys give an empty string; the map is copied into the lambda so the lookup outlives the
// argument.
ConfigLookup lookup_of(std::map<std::string, std::string> values) {
  return [values](const std::string& key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  };
}

struct AnswerCase {
  const char* name;
  std::string answer;
  std::string channel;  // platform is always "P"
  // Empty: success with the values below. Else the message: whole for our
  // own checks, a part of it for the JSON library's.
  std::string error;
  // True when the failure is expected as a json::exception, whose message is matched as a
  // substring; false for a runtime_error, matched whole.
  bool library_error;
  DownloadInfo expected;
};

// Matches kEntry: version, href as the download URL, package size 10, total size 20.
const DownloadInfo kFull{"1.2.3", "http://h/u.bin", 10, 20};
// Expected value of failing rows, which the loop does not compare.
const DownloadInfo kNone{};

// Notable rows: a missing errno reads as -1, a fractional one is cut toward zero (0.5 passes as
// 0), and an empty data array or object counts as null. A missing size field leaves 0. The total
// size keeps its low 32 bits, so 2147483648 becomes -2147483648 and -10.7 becomes -10. A package
// size that is a boolean, or not a whole number from 0 to 2147483647, becomes -1. Numbers past
// double range fail in the library.
std::vector<AnswerCase> answer_cases() {
  // Only a default entry exists, so channel X resolves to it, and its missing install_package_size
  // comes out as 0.
  const json info_with_default = {{"P", {{"default", {{"href", "d"}, {"version", "9"}, {"total_size", 5}}}}}};
  return {
      {"platform_and_channel", answer_with_entry(kEntry), "C", "", false, kFull},
      {"data_as_object", json{{"errno", 0}, {"data", {{"conf_value", {{"info", json{{"P", {{"C", kEntry}}}}.dump()}}}}}}.dump(),
       "C", "", false, kFull},
      {"only_first_data_element_counts",
       json{{"errno", 0}, {"data", json::array({{{"conf_value", {{"info", json{{"P", {{"C", kEntry}}}}.dump()}}}}, 7})}}.dump(), "C",
       "", false, kFull},
      {"unknown_channel_takes_default", answer_with_info(info_with_default), "X", "", false, {"9", "d", 0, 5}},
      {"channel_preferred_over_default", answer_with_info({{"P", {{"default", {{"href", "d"}}}, {"C", kEntry}}}}), "C", "", false,
       kFull},
      {"unknown_channel_without_default", answer_with_entry(kEntry), "X", "channel and default not found in platform: X", false, kNone},
      {"platform_not_an_object", answer_with_info({{"P", "text"}}), "C", "channel and default not found in platform: C", false, kNone},
      {"platform_missing", answer_with_info({{"Q", {{"C", kEntry}}}}), "C", "platform not found in info: P", false, kNone},
      {"info_not_an_object", answer_with_info(json::array({"P"})), "C", "platform not found in info: P", false, kNone},
      {"errno_missing", R"({"data":[{"conf_value":{"info":"{}"}}]})", "C", "download url path error: -1", false, kNone},
      {"errno_positive", R"({"errno":7,"data":[]})", "C", "download url path error: 7", false, kNone},
      {"errno_negative", R"({"errno":-3,"data":[]})", "C", "download url path error: -3", false, kNone},
      {"errno_fraction_cut_to_zero", json{{"errno", 0.5}, {"data", {{"conf_value", {{"info", json{{"P", {{"C", kEntry}}}}.dump()}}}}}}.dump(),
       "C", "", false, kFull},
      {"errno_text", R"({"errno":"0","data":[]})", "C", "type must be number, but is string", true, kNone},
      {"data_missing", R"({"errno":0})", "C", "download url response data null", false, kNone},
      {"data_null", R"({"errno":0,"data":null})", "C", "download url response data null", false, kNone},
      {"data_empty_array", R"({"errno":0,"data":[]})", "C", "download url response data null", false, kNone},
      {"data_empty_object", R"({"errno":0,"data":{}})", "C", "download url response data null", false, kNone},
      {"data_string", R"({"errno":0,"data":"abc"})", "C", "download url response data type error", false, kNone},
      {"data_number", R"({"errno":0,"data":3})", "C", "download url response data type error", false, kNone},
      {"conf_value_missing", R"({"errno":0,"data":[{"other":1}]})", "C", "data.conf_value missing", false, kNone},
      {"first_element_not_an_object", R"({"errno":0,"data":[1]})", "C", "data.conf_value missing", false, kNone},
      {"info_missing", R"({"errno":0,"data":[{"conf_value":{"inf":"{}"}}]})", "C", "data.conf_value.info missing", false, kNone},
      {"conf_value_not_an_object", R"({"errno":0,"data":[{"conf_value":"x"}]})", "C", "data.conf_value.info missing", false, kNone},
      {"info_as_object", R"({"errno":0,"data":[{"conf_value":{"info":{"P":{}}}}]})", "C", "data.conf_value.info is not a string",
       false, kNone},
      {"info_invalid_json", R"({"errno":0,"data":[{"conf_value":{"info":"{\"P\":"}}]})", "C", "parse_error", true, kNone},
      {"info_with_trailing_text", R"({"errno":0,"data":[{"conf_value":{"info":"{} x"}}]})", "C", "parse_error", true, kNone},
      {"info_with_comment", R"({"errno":0,"data":[{"conf_value":{"info":"/*c*/{}"}}]})", "C", "parse_error", true, kNone},
      {"entry_without_texts", answer_with_entry({{"install_package_size", 10}, {"total_size", 20}}), "C", "", false, {"", "", 10, 20}},
      {"entry_empty", answer_with_entry(json::object()), "C", "", false, kNone},
      {"size_as_text", answer_with_entry({{"href", "u"}, {"install_package_size", "10"}}), "C", "type must be number, but is string",
       true, kNone},
      {"size_null", answer_with_entry({{"total_size", nullptr}}), "C", "type must be number, but is null", true, kNone},
      // The total size keeps the low 32 bits; a package size that is no
      // byte count becomes -1, which no package matches (wrapped, 2^32 + 10
      // would pass a 10-byte package).
      {"size_fraction", answer_with_entry({{"install_package_size", 10.7}, {"total_size", -10.7}}), "C", "", false, {"", "", -1, -10}},
      {"size_boolean", answer_with_entry({{"install_package_size", true}, {"total_size", false}}), "C", "", false, {"", "", -1, 0}},
      {"size_low_32_bits", answer_with_entry({{"install_package_size", 4294967306LL}, {"total_size", 2147483648LL}}), "C", "", false,
       {"", "", -1, -2147483647 - 1}},
      {"size_beyond_64_bits", answer_with_entry({{"install_package_size", 1e19}, {"total_size", -1e19}}), "C", "", false,
       {"", "", -1, 1981284352}},
      {"package_size_negative", answer_with_entry({{"install_package_size", -923}}), "C", "", false, {"", "", -1, 0}},
      {"package_size_1e300", answer_with_entry({{"install_package_size", 1e300}}), "C", "", false, {"", "", -1, 0}},
      {"package_size_10_to_the_26",
       R"({"errno":0,"data":[{"conf_value":{"info":"{\"P\":{\"C\":{\"install_package_size\":100000000000000000000000000}}}"}}]})",
       "C", "", false, {"", "", -1, 0}},
      {"package_size_false", answer_with_entry({{"install_package_size", false}}), "C", "", false, {"", "", -1, 0}},
      {"package_size_2_to_the_31", answer_with_entry({{"install_package_size", 2147483648LL}}), "C", "", false, {"", "", -1, 0}},
      {"package_size_largest", answer_with_entry({{"install_package_size", 2147483647}}), "C", "", false,
       {"", "", 2147483647, 0}},
      {"package_size_whole_float", answer_with_entry({{"install_package_size", 923.0}}), "C", "", false, {"", "", 923, 0}},
      {"package_size_zero", answer_with_entry({{"install_package_size", 0}}), "C", "", false, {"", "", 0, 0}},
      {"package_size_null", answer_with_entry({{"install_package_size", nullptr}}), "C", "type must be number, but is null",
       true, kNone},
      {"size_beyond_double", R"({"errno":0,"data":[{"conf_value":{"info":"{\"P\":{\"C\":{\"total_size\":1e400}}}"}}]})", "C",
       "number overflow", true, kNone},
      {"href_not_a_string", answer_with_entry({{"href", 5}}), "C", "type must be string, but is number", true, kNone},
      {"entry_not_an_object", answer_with_entry("u"), "C", "cannot use value() with string", true, kNone},
      {"empty_body", "", "C", "parse_error", true, kNone},
      {"not_json", "<html>502</html>", "C", "parse_error", true, kNone},
      {"trailing_text", answer_with_entry(kEntry) + "x", "C", "parse_error", true, kNone},
      {"trailing_white_space", answer_with_entry(kEntry) + " \r\n", "C", "", false, kFull},
      {"top_null", "null", "C", "download url response null", false, kNone},
      {"top_empty_object", "{}", "C", "download url response null", false, kNone},
      {"top_empty_array", "[]", "C", "download url response null", false, kNone},
      {"top_array", "[1]", "C", "cannot use at() with array", true, kNone},
      {"top_number", "0", "C", "cannot use at() with number", true, kNone},
  };
}

// Each row runs against platform "P" and the row's channel. Success rows must not throw and must
// yield all four fields. Failure rows must throw, and the catch reached must agree with
// library_error.
TEST(DownloadAnswerTest, EveryShapeOfTheAnswer) {
  for (const AnswerCase& row : answer_cases()) {
    SCOPED_TRACE(row.name);
    const ConfigLookup lookup = lookup_of({{"platform", "P"}, {"channel", row.channel}});
    if (row.error.empty()) {
      DownloadInfo info;
      ASSERT_NO_THROW(info = parse_download_answer(row.answer, lookup));
      EXPECT_EQ(info.version, row.expected.version);
      EXPECT_EQ(info.download_url, row.expected.download_url);
      EXPECT_EQ(info.install_package_size, row.expected.install_package_size);
      EXPECT_EQ(info.total_size, row.expected.total_size);
      continue;
    }
    try {
      parse_download_answer(row.answer, lookup);
      // Reached only when the parser returned instead of throwing.
      ADD_FAILURE() << "no failure, expected: " << row.error;
    } catch (const json::exception& error) {
      // Library messages carry an id prefix such as "[json.exception.type_error.302]", so only the
      // text part is looked for.
      EXPECT_TRUE(row.library_error) << error.what();
      EXPECT_NE(std::string(error.what()).find(row.error), std::string::npos) << error.what();
    } catch (const std::runtime_error& error) {
      EXPECT_FALSE(row.library_error) << error.what();
      EXPECT_EQ(error.what(), row.error);
    }
  }
}

TEST(DownloadAnswerTest, FailureLogsOnceAndTakesTheDefaults) {
  // When parsing fails, every field comes from the lookup: default_version, default_download_url,
  // and install_package_size and total_size parsed from text. An error line with the failure
  // message, ending in CRLF, is logged.
  const ConfigLookup lookup = lookup_of({{"platform", "P"},
                                         {"channel", "C"},
                                         {"default_version", "7.60.0"},
                                         {"default_download_url", "http://d/p.bin"},
                                         {"install_package_size", "abc"},
                                         {"total_size", "104857600"}});
  tarvo::test::LogCapture log;
  const DownloadInfo info = download_info_or_defaults(R"({"errno":0,"data":[]})", lookup);
  EXPECT_EQ(info.version, "7.60.0");
  EXPECT_EQ(info.download_url, "http://d/p.bin");
  EXPECT_EQ(info.install_package_size, 0);  // not a number: parseInt32 gives 0
  EXPECT_EQ(info.total_size, 104857600);
  EXPECT_TRUE(log.contains("[ERROR] parse web download response error: download url response data null\r\n")) << log.text();
}

TEST(DownloadAnswerTest, PartlyReadEntryIsReplacedWholeByTheDefaults) {
  // href and version are read before the size fails: none of them survive.
  const ConfigLookup lookup = lookup_of({{"platform", "P"}, {"channel", "C"}, {"default_version", "1"}, {"total_size", "3"}});
  tarvo::test::LogCapture log;
  const DownloadInfo info =
      download_info_or_defaults(answer_with_entry({{"href", "u"}, {"version", "2"}, {"install_package_size", "10"}}), lookup);
  EXPECT_EQ(info.version, "1");
  EXPECT_EQ(info.download_url, "");
  EXPECT_EQ(info.install_package_size, 0);
  EXPECT_EQ(info.total_size, 3);
  EXPECT_TRUE(log.contains("parse web download response error: [json.exception.type_error.302]")) << log.text();
}

TEST(DownloadAnswerTest, MessageWithPercentSignsIsLoggedAsText) {
  // The channel is echoed into the error message, and the log must show its percent signs verbatim
  // rather than treat them as format directives.
  const ConfigLookup lookup = lookup_of({{"platform", "P"}, {"channel", "%s%n%x"}});
  tarvo::test::LogCapture log;
  download_info_or_defaults(answer_with_entry(kEntry), lookup);
  EXPECT_TRUE(log.contains("channel and default not found in platform: %s%n%x\r\n")) << log.text();
}

TEST(DownloadAnswerTest, SuccessLogsNothing) {
  tarvo::test::LogCapture log;
  // A well-formed answer returns the parsed entry and writes no error line.
  const DownloadInfo info = download_info_or_defaults(answer_with_entry(kEntry), lookup_of({{"platform", "P"}, {"channel", "C"}}));
  EXPECT_EQ(info.download_url, "http://h/u.bin");
  EXPECT_EQ(log.text().find("[ERROR]"), std::string::npos) << log.text();
}

}  // namespace
