#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/install/windows_command_line.h"

namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> arguments;
};

// Rows follow the Windows splitter's documented cases and its less known
// ones (the program token, quote pairs inside quotes, lone quotes).
const SplitCase kCases[] = {
    {"", {}},
    {"prog", {"prog"}},
    {"prog a b", {"prog", "a", "b"}},
    {"prog  \t a\t\tb  ", {"prog", "a", "b"}},
    {"\"C:\\Program Files\\a.exe\" x", {"C:\\Program Files\\a.exe", "x"}},
    // The program token knows no escapes and ends at its closing quote.
    {"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},
    {"C:\\a\\\"b c", {"C:\\a\\\"b", "c"}},
    {"\"unclosed program", {"unclosed program"}},
    {"\"a b\"c d", {"a b", "c", "d"}},
    // Documented rules for the arguments.
    {"p \"abc\" d e", {"p", "abc", "d", "e"}},
    {"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "de fg", "h"}},
    {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
    {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
    {"p a\\\\\\\\\\\"b", {"p", "a\\\\\"b"}},
    {"p \\\\server\\share\\", {"p", "\\\\server\\share\\"}},
    {"p \"C:\\dir\\\\\"", {"p", "C:\\dir\\"}},
    // A folder ending in one backslash eats the closing quote.
    {"p \"C:\\dir\\\" next", {"p", "C:\\dir\" next"}},
    // Empty and blank arguments.
    {"p \"\" x", {"p", "", "x"}},
    {"p \" \" x", {"p", " ", "x"}},
    {"p \"\"", {"p", ""}},
    // Two quotes inside quotes give one quote and end the quoting.
    {"p \"a\"\"b c\"", {"p", "a\"b", "c"}},
    {"p \"\"\"\"", {"p", "\""}},
    {"p \"\"\"a b\"\"\"", {"p", "\"a", "b\""}},
    {"p \"\"\"\"\"\" x", {"p", "\"\"", "x"}},
    {"p a\"b", {"p", "ab"}},
    {"p a\"b\"\" c d", {"p", "ab\"", "c", "d"}},
    {"p \"open to the end", {"p", "open to the end"}},
    // Bytes above ASCII pass unchanged (UTF-8 stays UTF-8).
    {"\"/tmp/安装 包\" \"D:\\Tärvö 云盘\"", {"/tmp/安装 包", "D:\\Tärvö 云盘"}},
};

TEST(WindowsCommandLineTest, SplitsLikeTheWindowsSplitter) {
  for (const SplitCase& c : kCases) {
    EXPECT_EQ(split_windows_command_line(c.line), c.arguments) << "line: " << c.line;
  }
}

}  // namespace
