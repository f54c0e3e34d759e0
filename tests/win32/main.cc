// The Win32 platform tests. Started as "child EXIT_CODE OUTPUT_FILE ..."
// the program is the child process of the process tests instead: it writes
// the arguments Windows split from its command line (UTF-8, one a line) to
// the file and exits with the code; as "raw-line OUTPUT_FILE ..." it writes
// its raw command line there (UTF-8) and exits 0; as "try-write PATH", the
// second process that tries to change a program file.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/platform/wide_text.h"

namespace {

int run_child() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 4) return 100;
  const unsigned long code = std::wcstoul(arguments[2], nullptr, 10);
  FILE* out = _wfopen(arguments[3], L"wb");
  if (out == nullptr) return 101;
  for (int i = 4; i < count; ++i) {
    const std::string line = tarvo::platform::wide_to_utf8(arguments[i]) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fclose(out);
  LocalFree(arguments);
  ExitProcess(static_cast<UINT>(code));
}

int write_raw_line() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 3) return 100;
  FILE* out = _wfopen(arguments[2], L"wb");
  LocalFree(arguments);
  if (out == nullptr) return 101;
  const std::string line = tarvo::platform::wide_to_utf8(GetCommandLineW());
  std::fwrite(line.data(), 1, line.size(), out);
  std::fclose(out);
  return 0;
}

// "try-write PATH": opens the file for writing, sharing everything, as
// another program changing it would; exits with 0 when it could, else with
// the error code.
int try_write() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 3) return 100;
  HANDLE file = CreateFileW(arguments[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  LocalFree(arguments);
  return static_cast<int>(error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "child") return run_child();
  if (argc >= 3 && std::string(argv[1]) == "try-write") return try_write();
  if (argc >= 3 && std::string(argv[1]) == "raw-line") return write_raw_line();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
