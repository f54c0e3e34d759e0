#include "base/system/command_line.h"

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program name: quoted parts are not unescaped, because a path
// needs no quote and its backslashes are separators.
std::wstring take_program(const std::wstring& line, std::size_t* at) {
  if (line[0] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    if (close == std::wstring::npos) {
      *at = line.size();
      return line.substr(1);
    }
    *at = close + 1;
    return line.substr(1, close - 1);
  }
  std::size_t end = 0;
  while (end < line.size() && !is_blank(line[end])) ++end;
  *at = end;
  return line.substr(0, end);
}

std::wstring take_argument(const std::wstring& line, std::size_t* at) {
  std::wstring argument;
  bool quoted = false;
  std::size_t i = *at;
  while (i < line.size()) {
    const wchar_t c = line[i];
    if (is_blank(c) && !quoted) break;
    if (c == L'\\') {
      std::size_t run = 0;
      while (i + run < line.size() && line[i + run] == L'\\') ++run;
      const bool before_quote = i + run < line.size() && line[i + run] == L'"';
      argument.append(before_quote ? run / 2 : run, L'\\');
      i += run;
      if (before_quote && run % 2 == 1) {
        argument += L'"';
        ++i;
      }
      continue;
    }
    if (c == L'"') {
      if (!quoted) {
        quoted = true;
        ++i;
      } else if (i + 1 < line.size() && line[i + 1] == L'"') {
        argument += L'"';
        quoted = false;
        i += 2;
      } else {
        quoted = false;
        ++i;
      }
      continue;
    }
    argument += c;
    ++i;
  }
  *at = i;
  return argument;
}

}  // namespace

std::vector<std::wstring> split_command_line(const std::wstring& command_line) {
  std::vector<std::wstring> arguments;
  if (command_line.empty()) return arguments;
  std::size_t at = 0;
  arguments.push_back(take_program(command_line, &at));
  for (;;) {
    while (at < command_line.size() && is_blank(command_line[at])) ++at;
    if (at >= command_line.size()) break;
    arguments.push_back(take_argument(command_line, &at));
  }
  return arguments;
}
