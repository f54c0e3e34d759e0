#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/system/command_line.h"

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

}  // namespace
