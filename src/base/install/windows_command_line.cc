/*
 * Takes the program token by its own simple rule, then runs a state machine over the rest that
 * tracks whether an argument has begun and whether quoting is open.
 */
#include "base/install/windows_command_line.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_windows_command_line(const std::string& line) {
  std::vector<std::string> arguments;
  if (line.empty()) return arguments;

  std::size_t i = 0;
  std::string program;
  // A quoted program with no closing quote takes the rest of the line.
  if (line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    program = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !is_blank(line[i])) program += line[i++];
  }
  arguments.push_back(program);

  std::string current;
  // in_argument lets a pair of quotes give an empty argument, where blanks alone give none.
  bool in_argument = false;
  bool quoted = false;
  while (i < line.size()) {
    const char c = line[i];
    if (is_blank(c) && !quoted) {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
      ++i;
      continue;
    }
    in_argument = true;
    // Backslashes are counted as a whole run, since their meaning depends on what follows: three
    // then a quote give one backslash and a literal quote.
    if (c == '\\') {
      std::size_t count = 0;
      while (i < line.size() && line[i] == '\\') {
        ++count;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current += '"';
          ++i;
        }
        // An even count leaves the quote to the next round, as a quote.
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      ++i;
      if (!quoted) {
        quoted = true;
      } else if (i < line.size() && line[i] == '"') {
        current += '"';
        quoted = false;
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    current += c;
    ++i;
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}
