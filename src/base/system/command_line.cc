/*
 * Splits Windows command lines into arguments, and quotes single arguments for them.
 * split_command_line reads the program with take_program and hands the rest to take_arguments.
 * take_arguments skips blanks and calls take_argument for each token, and every call advances a
 * shared position in the line. The UTF-8 forms widen the text, split it and narrow each argument.
 * Quoting works on the UTF-8 bytes and undoes the backslash rules of take_argument.
 */
#include "base/system/command_line.h"

#include "base/system/system_helpers.h"

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program name: quoted parts are not unescaped, because a path
// needs no quote and its backslashes are separators.
std::wstring take_program(const std::wstring& line, std::size_t* at) {
  // Reads line[0], so the line must not be empty; split_command_line checks that first.
  if (line[0] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    // With no closing quote, the program is the rest of the line after the opening quote.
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
      // Example: three backslashes and then a quote give one backslash and a literal quote. Four
      // backslashes give two, and the quote then opens or closes quoting.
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

void take_arguments(const std::wstring& line, std::size_t at, std::vector<std::wstring>* arguments) {
  for (;;) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at >= line.size()) break;
    arguments->push_back(take_argument(line, &at));
  }
}

std::vector<std::string> narrow_each(const std::vector<std::wstring>& wide) {
  std::vector<std::string> narrow;
  narrow.reserve(wide.size());
  for (const std::wstring& argument : wide) narrow.push_back(to_narrow(argument));
  return narrow;
}

}  // namespace

std::vector<std::wstring> split_command_line(const std::wstring& command_line) {
  std::vector<std::wstring> arguments;
  if (command_line.empty()) return arguments;
  std::size_t at = 0;
  arguments.push_back(take_program(command_line, &at));
  take_arguments(command_line, at, &arguments);
  return arguments;
}

std::vector<std::wstring> split_command_line_arguments(const std::wstring& arguments) {
  std::vector<std::wstring> result;
  take_arguments(arguments, 0, &result);
  return result;
}

std::vector<std::string> split_utf8_command_line(const std::string& command_line) {
  return narrow_each(split_command_line(to_wide(command_line)));
}

std::vector<std::string> split_utf8_command_line_arguments(const std::string& arguments) {
  return narrow_each(split_command_line_arguments(to_wide(arguments)));
}

std::string quote_command_line_argument(const std::string& argument) {
  // Quote and backslash are ASCII, and UTF-8 never uses their bytes inside
  // another character, so the bytes can be worked on as they are.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}
