#pragma once

// The test program's bitness and the system's, told apart without the code
// under test; the signed copies that make_signed_programs.sh made
// (TARVO_SIGNED_PROGRAMS) and the test packages among them: one of the
// program's own bitness and one of the other, built with the other cross
// compiler, so that a 32-bit runner starts a 64-bit package and a 64-bit
// runner a 32-bit one.
#include <windows.h>

#include <string>

#include "base/platform/wide_text.h"

namespace tarvo::win32_test {

inline std::string signed_file(const std::string& name) { return std::string(TARVO_SIGNED_PROGRAMS) + "/" + name; }

struct TestPackage {
  const char* file;  // below TARVO_SIGNED_PROGRAMS
  int bits;          // 32 or 64
};

constexpr int kOwnBits = sizeof(void*) * 8;

// 64-bit Windows: this program is 64-bit, or a 32-bit one that the system
// runs through WoW64 (IsWow64Process).
inline bool windows_is_64_bit() {
  BOOL wow64 = FALSE;
  return kOwnBits == 64 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
}

inline constexpr TestPackage kTestPackages[] = {{"package.exe", kOwnBits},
                                                {"package_other_arch.exe", kOwnBits == 64 ? 32 : 64}};

// 32 or 64 as the file's header says (GetBinaryTypeW), 0 when it is no
// Windows program.
inline int program_bits(const std::string& path) {
  DWORD type = 0;
  const std::wstring wide = platform::utf8_to_wide(path.data(), path.size());
  if (!GetBinaryTypeW(wide.c_str(), &type)) return 0;
  return type == SCS_64BIT_BINARY ? 64 : type == SCS_32BIT_BINARY ? 32 : 0;
}

}  // namespace tarvo::win32_test
