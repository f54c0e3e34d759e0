#include "base/platform/file.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <limits>
#include <vector>

#include "base/platform/read_to_end.h"
#include "base/platform/wide_text.h"
#include "base/platform/win32/scoped_win32.h"

namespace tarvo::platform {
namespace {

std::wstring wide(const std::string& text) { return utf8_to_wide(text.data(), text.size()); }

// A disk file (links followed) opened for reading, or none.
// Backup semantics let a folder open, to be refused; a pipe or device is
// refused by its type, and opening one never waits.
win32::ScopedHandle open_regular_file(const std::string& path, LARGE_INTEGER* size) {
  if (path.empty()) return win32::ScopedHandle();
  win32::ScopedHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.is_valid()) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER file_size{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(file.get(), &file_size)) {
    return win32::ScopedHandle();
  }
  if (size != nullptr) *size = file_size;
  return file;
}

}  // namespace

Result<ScopedFile> open_file(const std::string& utf8_path, const char* mode) {
  if (utf8_path.empty() || mode == nullptr) return Status(kErrorInvalidParameter, EINVAL);
  std::wstring wide_mode;
  for (const char* c = mode; *c != '\0'; ++c) wide_mode += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  ScopedFile file(_wfopen(wide(utf8_path).c_str(), wide_mode.c_str()));
  // The C library keeps the Win32 code behind its errno in _doserrno; the
  // errno is the number the callers print, as in the POSIX half.
  if (!file) {
    const long code = _doserrno != 0 ? static_cast<long>(_doserrno) : static_cast<long>(kErrorGenFailure);
    return Status(static_cast<ErrorCode>(code), errno);
  }
  return file;
}

bool remove_file(const std::string& utf8_path) {
  return !utf8_path.empty() && DeleteFileW(wide(utf8_path).c_str()) != 0;
}

bool probe_file_creation(const std::string& utf8_path) {
  if (utf8_path.empty()) return false;
  const std::wstring path = wide(utf8_path);
  // Both opens take the name itself: a reparse point (symbolic link,
  // junction) is not followed.
  BY_HANDLE_FILE_INFORMATION info{};
  const auto plain_file = [&info](HANDLE handle) {
    return GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
           info.nNumberOfLinks == 1;
  };
  {
    win32::ScopedHandle existing(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                             nullptr));
    if (existing.is_valid() && !plain_file(existing.get())) {
      existing.reset();
      const DWORD attributes = info.dwFileAttributes;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A link to a folder goes as a folder does; a real folder stays.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !RemoveDirectoryW(path.c_str())) return false;
      } else if (!DeleteFileW(path.c_str())) {
        return false;
      }
    }
  }
  win32::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // A link or a second name put there since is not emptied.
  if (!file.is_valid() || !plain_file(file.get())) return false;
  // Emptied, as an open for writing that truncates would leave it; a file
  // that can be opened for writing is the answer either way.
  (void)SetEndOfFile(file.get());
  file.reset();
  // A probe that stays behind still proves the folder writable.
  (void)DeleteFileW(path.c_str());
  return true;
}

bool is_directory(const std::string& utf8_path) {
  if (utf8_path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide(utf8_path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_readable_regular_file(const std::string& utf8_path) {
  return open_regular_file(utf8_path, nullptr).is_valid();
}

bool read_regular_file(const std::string& utf8_path, std::vector<char>* bytes, std::size_t max_bytes) {
  if (bytes == nullptr) return false;
  LARGE_INTEGER size{};
  const win32::ScopedHandle file = open_regular_file(utf8_path, &size);
  if (!file.is_valid()) return false;
  if (static_cast<unsigned long long>(size.QuadPart) >= std::numeric_limits<std::size_t>::max() / 2) return false;
  return read_to_end(static_cast<std::size_t>(size.QuadPart), [&](char* buffer, std::size_t room) -> long long {
    const DWORD ask = room > 1u << 30 ? 1u << 30 : static_cast<DWORD>(room);
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer, ask, &n, nullptr)) return -1;
    return n;
  }, bytes, max_bytes);
}

}  // namespace tarvo::platform
