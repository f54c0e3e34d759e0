#include "base/platform/append_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/platform/wide_text.h"
#include "base/platform/win32/scoped_win32.h"

namespace tarvo::platform {
namespace {

// FILE_FLAG_OPEN_REPARSE_POINT opens a link at the name as itself instead of
// its target, so it can be refused; a folder, pipe or device is refused by
// its type. Without FILE_SHARE_DELETE no one can rename or delete the file,
// and so plant something else at its name, while the handle is open.
Result<win32::ScopedHandle> open_appending(const std::string& path, DWORD access) {
  if (path.empty()) return Status(kErrorInvalidParameter, ERROR_INVALID_PARAMETER);
  const std::wstring wide = utf8_to_wide(path.data(), path.size());
  win32::ScopedHandle file(CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.is_valid()) return win32::status_from_win32(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return win32::status_from_win32(ERROR_CANT_RESOLVE_FILENAME);
  }
  if (info.nNumberOfLinks != 1) return win32::status_from_win32(ERROR_TOO_MANY_LINKS);
  return file;
}

// A binary stream over the handle, which it then owns.
Result<ScopedFile> stream_of(win32::ScopedHandle handle, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle.get()), flags | _O_BINARY);
  if (fd == -1) return Status(kErrorGenFailure, errno);
  (void)handle.release();  // the descriptor owns it now
  ScopedFile file(_fdopen(fd, mode));
  if (!file) {
    const int error = errno;
    _close(fd);
    return Status(kErrorGenFailure, error);
  }
  return file;
}

}  // namespace

Result<ScopedFile> open_file_for_append(const std::string& utf8_path) {
  Result<win32::ScopedHandle> handle = open_appending(utf8_path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
  if (!handle.ok()) return handle.status();
  return stream_of(std::move(handle).value(), _O_APPEND | _O_WRONLY, "ab");
}

Result<HeldFile> HeldFile::open(const std::string& utf8_path) {
  // Read access alone takes part in sharing, so the name is held, and it
  // keeps out no writer that lets others read, as a log writer does.
  Result<win32::ScopedHandle> handle = open_appending(utf8_path, GENERIC_READ);
  if (!handle.ok()) return handle.status();
  Result<ScopedFile> file = stream_of(std::move(handle).value(), _O_RDONLY, "rb");
  if (!file.ok()) return file.status();
  return HeldFile(std::move(file).value(), utf8_path);
}

}  // namespace tarvo::platform
