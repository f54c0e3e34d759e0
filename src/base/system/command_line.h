#pragma once

#include <string>
#include <vector>

// Splits a Windows command line into its arguments by the rules of
// CommandLineToArgvW. Pure; any thread.
//
// The first argument, the program, is taken literally: up to the next
// quote when the line starts with one, else up to the first blank (so a
// line starting with a blank has an empty program). The others are split
// at blanks (space, tab) outside quotes; 2n backslashes before a quote give
// n backslashes and the quote opens or closes quoting, 2n+1 give n and a
// literal quote; other backslashes are literal. Inside quotes, "" gives a
// literal quote and ends the quoting. An empty line gives no arguments.
std::vector<std::wstring> split_command_line(const std::wstring& command_line);
