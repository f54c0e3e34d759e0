#pragma once

#include <string>
#include <vector>

// Splits a Windows command line into its arguments by the rules the system
// itself uses (CommandLineToArgvW), so a line built for CreateProcessW
// reaches a POSIX program as the same arguments. Pure; any thread.
//
// The first argument, the program, ends at the next quote when it starts
// with one, else at the first blank or tab; no escapes apply to it. Then:
// blanks and tabs outside quotes separate arguments; 2n backslashes before
// a quote give n backslashes and the quote opens or closes quoting; 2n+1
// backslashes before a quote give n backslashes and a literal quote; other
// backslashes are literal; inside quotes, two quotes in a row give one
// literal quote and end the quoting. An empty line gives no arguments.
std::vector<std::string> split_windows_command_line(const std::string& line);
