#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/system/command_line.h"
#include "base/system/system_helpers.h"

namespace {

struct SplitCase {
  const wchar_t* line;
  std::vector<std::wstring> arguments;
};

// Each row is how CommandLineToArgvW splits the line.
const SplitCase kCases[] = {
    {L"", {}},
    {L"prog", {L"prog"}},
    {L"prog a  b\tc", {L"prog", L"a", L"b", L"c"}},
    {L"prog   ", {L"prog"}},
    {L"\"C:\\Program Files\\app.exe\" /S", {L"C:\\Program Files\\app.exe", L"/S"}},
    {L"\"C:\\dir\\\" x", {L"C:\\dir\\", L"x"}},  // the program's backslashes are literal
    {L"\"a\"b c", {L"a", L"b", L"c"}},           // the program ends at its closing quote
    {L"\"unclosed program", {L"unclosed program"}},
    {L"pro\"g a", {L"pro\"g", L"a"}},            // an unquoted program ends at a blank, quotes and all
    {L"  prog", {L"", L"prog"}},                 // a leading blank: empty program
    {L"prog \"a b\" c", {L"prog", L"a b", L"c"}},
    {L"prog a\"b c\"d", {L"prog", L"ab cd"}},
    {L"prog \"\"", {L"prog", L""}},
    {L"prog \"unclosed arg", {L"prog", L"unclosed arg"}},
    {L"prog a\\\\b", {L"prog", L"a\\\\b"}},            // backslashes without a quote are literal
    {L"prog a\\\"b", {L"prog", L"a\"b"}},              // 1 backslash: literal quote
    {L"prog a\\\\\"b c\"", {L"prog", L"a\\b c"}},      // 2: one backslash, quote opens
    {L"prog a\\\\\\\"b", {L"prog", L"a\\\"b"}},        // 3: one backslash and a literal quote
    {L"prog \"C:\\dir\\\\\" next", {L"prog", L"C:\\dir\\", L"next"}},
    {L"prog \"a\"\"b\" c", {L"prog", L"a\"b c"}},  // "" inside quotes: a quote, and quoting ends,
                                                  // so the next quote opens it again
    {L"prog \"a\"\"b c\"", {L"prog", L"a\"b", L"c"}},
    {L"prog \"\"\"\"", {L"prog", L"\""}},
    {L"prog \"\"\"a b\"", {L"prog", L"\"a", L"b"}},
    {L"prog \"a\\\"\"\"b\"", {L"prog", L"a\"\"b"}},
    {L"prog \" \" x", {L"prog", L" ", L"x"}},
    {L"prog a\\\\\\b d\"e f\"g h", {L"prog", L"a\\\\\\b", L"de fg", L"h"}},
    {L"prog a\\\\\\\\\\\"b", {L"prog", L"a\\\\\"b"}},  // 5: two backslashes and a literal quote
    {L"prog a\"b\"\" c d", {L"prog", L"ab\"", L"c", L"d"}},
    {L"prog \"\"\"a b\"\"\"", {L"prog", L"\"a", L"b\""}},
    {L"prog \"\"\"\"\"\" x", {L"prog", L"\"\"", L"x"}},
};

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  for (const SplitCase& c : kCases) {
    EXPECT_EQ(split_command_line(c.line), c.arguments) << "line: " << testing::PrintToString(std::wstring(c.line));
  }
}

TEST(SplitCommandLine, ArgumentsAloneHaveNoProgram) {
  EXPECT_EQ(split_command_line_arguments(L""), std::vector<std::wstring>{});
  EXPECT_EQ(split_command_line_arguments(L"  \t "), std::vector<std::wstring>{});
  EXPECT_EQ(split_command_line_arguments(L"\"a b\" c"), (std::vector<std::wstring>{L"a b", L"c"}));
  EXPECT_EQ(split_command_line_arguments(L" a\\\"b \"\""), (std::vector<std::wstring>{L"a\"b", L""}));
}

TEST(SplitUtf8CommandLine, SplitsLikeTheWideFormAndKeepsEveryCharacter) {
  for (const SplitCase& c : kCases) {
    const std::string line = to_narrow(c.line);
    const std::vector<std::string> split = split_utf8_command_line(line);
    ASSERT_EQ(split.size(), c.arguments.size()) << testing::PrintToString(line);
    for (std::size_t i = 0; i < split.size(); ++i) EXPECT_EQ(to_wide(split[i]), c.arguments[i]) << i;
  }
  // Two, three and four bytes per character (the last is a surrogate pair
  // in UTF-16), in the program and in quoted and unquoted arguments.
  EXPECT_EQ(split_utf8_command_line("\"/opt/云盘 Tärvö/setup\" /D=\"C:\\Tärvö 😀\" 😀a\\\"b"),
            (std::vector<std::string>{"/opt/云盘 Tärvö/setup", "/D=C:\\Tärvö 😀", "😀a\"b"}));
  EXPECT_EQ(split_utf8_command_line_arguments(""), std::vector<std::string>{});
  EXPECT_EQ(split_utf8_command_line_arguments("  云盘 \"Tärvö 😀\" \"\""),
            (std::vector<std::string>{"云盘", "Tärvö 😀", ""}));
  // No program: the first token is unescaped like the others.
  EXPECT_EQ(split_utf8_command_line_arguments("a\\\"b c"), (std::vector<std::string>{"a\"b", "c"}));
}

// Texts a folder name may hold on Linux, and the forms that must come out.
struct QuoteCase {
  const char* argument;
  const char* quoted;
};

const QuoteCase kQuoteCases[] = {
    {"", "\"\""},
    {"plain", "\"plain\""},
    {" ", "\" \""},
    {"C:\\Program Files\\Tarvo", "\"C:\\Program Files\\Tarvo\""},  // lone backslashes stay single
    {"a\"b", "\"a\\\"b\""},
    {"a\\\"b", "\"a\\\\\\\"b\""},  // backslash before a quote: doubled
    {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
    {"dir\\", "\"dir\\\\\""},  // before the closing quote: doubled
    {"dir\\\\", "\"dir\\\\\\\\\""},
    {"\\", "\"\\\\\""},
    {"\"", "\"\\\"\""},
    {"\"\"", "\"\\\"\\\"\""},
    {"\\\"\\", "\"\\\\\\\"\\\\\""},
    {"a\" /S \"b", "\"a\\\" /S \\\"b\""},
    {"tab\there", "\"tab\there\""},
    {"new\nline\r", "\"new\nline\r\""},
    {"  two  blanks  ", "\"  two  blanks  \""},
    {"云盘 \"Tärvö\" \\", "\"云盘 \\\"Tärvö\\\" \\\\\""},
    {"\\\\server\\share\\", "\"\\\\server\\share\\\\\""},
};

TEST(QuoteCommandLineArgument, RoundTripsThroughTheSplitter) {
  std::string line = "\"prog\"";
  std::vector<std::wstring> expected = {L"prog"};
  for (const QuoteCase& c : kQuoteCases) {
    const std::string quoted = quote_command_line_argument(c.argument);
    EXPECT_EQ(quoted, c.quoted) << testing::PrintToString(std::string(c.argument));
    EXPECT_EQ(split_command_line(to_wide("prog " + quoted)), (std::vector<std::wstring>{L"prog", to_wide(c.argument)}))
        << testing::PrintToString(std::string(c.argument));
    line += " " + quoted;
    expected.push_back(to_wide(c.argument));
  }
  // All on one line: none runs into its neighbour.
  EXPECT_EQ(split_command_line(to_wide(line)), expected);
}

}  // namespace
