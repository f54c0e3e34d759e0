#pragma once

// Operating-system tests. Any thread.

// True when the system's major version is that of Windows Vista or later
// (always, on POSIX).
bool isWindowsVistaOrLater();

// True on a 64-bit x64 or Itanium machine; false on x86, ARM64 and the rest.
bool is64BitWindows();

// The rule of is64BitWindows over an architecture code of system_info.h.
bool isArchitecture64Bit(int architecture);
