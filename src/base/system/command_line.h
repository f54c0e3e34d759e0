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

// Splits the part of a command line after its program: every token is an
// argument, split and unescaped as above. Pure; any thread.
std::vector<std::wstring> split_command_line_arguments(const std::wstring& arguments);

// The two splits above over UTF-8 text: the text widened, split, and each
// argument narrowed back to UTF-8. Pure; any thread.
std::vector<std::string> split_utf8_command_line(const std::string& command_line);
std::vector<std::string> split_utf8_command_line_arguments(const std::string& arguments);

// The inverse of the argument rules above: `argument` (UTF-8) in quotes,
// each quote escaped as \" and the backslashes before a quote or before the
// closing quote doubled, so that the splitter gives back exactly `argument`
// as one argument, whatever it holds. Other backslashes stay single, so a
// Windows path reads as it is. Not for the program, which is taken
// literally up to the next quote and so cannot hold one. Pure; any thread.
std::string quote_command_line_argument(const std::string& argument);
