#include "base/platform/process.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/platform/wide_text.h"
#include "base/platform/win32/command_line_win32.h"
#include "base/platform/win32/scoped_win32.h"

namespace tarvo::platform {

struct ProgramFileData {
  win32::ScopedHandle file;
};

struct ProcessData {
  win32::ScopedNullableHandle process;
};

namespace {

std::string error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : wide_to_utf8(message);
}

HANDLE open_shared_for_reading(const std::wstring& path, DWORD flags) {
  // Shared for reading only: nobody can write, rename or delete the file
  // while it is open. Backup semantics let a folder open, to be refused.
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The path CreateProcessW is given, from the handle; the "\\?\" form only
// where a path is too long without it.
bool path_of(HANDLE file, std::wstring* path) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length =
      GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  if (length == 0 || length >= buffer.size()) return false;
  path->assign(buffer.data(), length);
  if (path->size() - 4 < MAX_PATH) {
    if (path->compare(0, 8, L"\\\\?\\UNC\\") == 0) {
      path->replace(0, 8, L"\\\\");
    } else if (path->compare(0, 4, L"\\\\?\\") == 0) {
      path->erase(0, 4);
    }
  }
  return true;
}

}  // namespace

Process::Process() = default;
Process::~Process() = default;
Process::Process(Process&& other) noexcept = default;
Process& Process::operator=(Process&& other) noexcept = default;

bool Process::take_end(bool block) {
  const DWORD waited = WaitForSingleObject(data_->process.get(), block ? INFINITE : 0);
  if (waited == WAIT_TIMEOUT) return false;
  // Also when it cannot be waited for: there is no code to wait for.
  DWORD code = 0;
  const bool read = waited == WAIT_OBJECT_0 && GetExitCodeProcess(data_->process.get(), &code);
  ended_ = true;
  code_ = read ? static_cast<int>(code) : -1;
  return true;
}

ProgramFile::ProgramFile() = default;
ProgramFile::~ProgramFile() = default;
ProgramFile::ProgramFile(ProgramFile&& other) noexcept = default;
ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept = default;

bool ProgramFile::is_open() const { return data_ && data_->file.is_valid(); }

std::intptr_t ProgramFile::native_handle() const {
  return reinterpret_cast<std::intptr_t>(is_open() ? data_->file.get() : INVALID_HANDLE_VALUE);
}

void ProgramFile::close() { data_.reset(); }

namespace {

Status cannot_open(DWORD error) {
  return Status(static_cast<ErrorCode>(static_cast<long>(error)), static_cast<long>(error),
                "cannot open the file: " + error_text(error));
}

}  // namespace

Result<ProgramFile> ProgramFile::open(const std::string& utf8_path) {
  if (utf8_path.empty()) return cannot_open(ERROR_FILE_NOT_FOUND);
  const std::wstring path = utf8_to_wide(utf8_path.data(), utf8_path.size());
  // The reparse point itself first, so that a link is refused rather than
  // followed; any other kind of reparse point is opened as usual.
  win32::ScopedHandle file(open_shared_for_reading(path, FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file.is_valid()) return cannot_open(GetLastError());
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof(tag)) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    file.reset();
    if (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT) {
      return Status(kErrorAccessDenied, kErrorAccessDenied, "the file is a symbolic link");
    }
    file.reset(open_shared_for_reading(path, 0));
    if (!file.is_valid()) return cannot_open(GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Status(kErrorAccessDenied, kErrorAccessDenied, "not a regular file");
  }
  ProgramFile program;
  program.data_ = std::make_unique<ProgramFileData>();
  program.data_->file = std::move(file);
  return program;
}

Status ProgramFile::seal() { return Status::success(); }

Result<Process> ProgramFile::start(const std::vector<std::string>& argv) const {
  return start(argv.empty() ? std::string() : wide_to_utf8(win32::join_command_line(argv)), argv);
}

Result<Process> ProgramFile::start(const std::string& command_line, const std::vector<std::string>& argv) const {
  if (!is_open()) return win32::status_from_win32(ERROR_INVALID_HANDLE);
  if (command_line.empty() || argv.empty()) return win32::status_from_win32(ERROR_FILE_NOT_FOUND);
  // CreateProcessW takes a path, not a handle; the open handle keeps that
  // path naming the checked file. With the program named apart, the line
  // reaches the child untouched, its first token included.
  std::wstring path;
  if (!path_of(data_->file.get(), &path)) {
    const DWORD error = GetLastError();
    return win32::status_from_win32(error != 0 ? error : ERROR_FILENAME_EXCED_RANGE);
  }
  std::wstring line = utf8_to_wide(command_line.data(), command_line.size());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return win32::status_from_win32(GetLastError());
  }
  const win32::ScopedNullableHandle thread(info.hThread);
  Process process;
  process.data_ = std::make_unique<ProcessData>();
  process.data_->process.reset(info.hProcess);
  return process;
}

}  // namespace tarvo::platform
