#include "base/platform/win32/command_line_win32.h"

#include "base/platform/wide_text.h"

namespace tarvo::platform::win32 {
namespace {

// The program is read literally up to the closing quote, so it is only
// quoted, never escaped (a path holds no quote).
void append_program(std::wstring& line, const std::wstring& program) {
  if (!program.empty() && program.find_first_of(L" \t") == std::wstring::npos) {
    line += program;
  } else {
    line += L'"' + program + L'"';
  }
}

// Backslashes count only before a quote: 2n+1 give n and the quote, and
// before the closing quote 2n give n.
void append_argument(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::wstring join_command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::wstring argument = utf8_to_wide(argv[i].data(), argv[i].size());
    if (i == 0) {
      append_program(line, argument);
    } else {
      line += L' ';
      append_argument(line, argument);
    }
  }
  return line;
}

}  // namespace tarvo::platform::win32
