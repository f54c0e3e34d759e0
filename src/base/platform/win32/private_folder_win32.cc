#include "base/platform/private_folder.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "base/platform/wide_text.h"
#include "base/platform/win32/scoped_win32.h"

namespace tarvo::platform {

struct PrivateFolderData {
  win32::ScopedHandle folder;
  std::wstring path;
  std::string utf8_path;
};

namespace {

// Makes each missing folder of an absolute path; 0 when it is a folder
// afterwards, else the error. A new folder takes its parent's permissions,
// which below the user's profile are the user's own.
DWORD create_folders(const std::wstring& path) {
  for (std::size_t i = path.find(L'\\', 3);; i = path.find(L'\\', i + 1)) {
    const std::wstring part = path.substr(0, i);
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return GetLastError();
    if (i == std::wstring::npos) break;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
}

// A new folder below `parent` named prefix + a part of its own; empty, with
// the error, when none can be made. CreateDirectoryW refuses a name taken.
std::wstring unique_folder(const std::wstring& parent, const std::wstring& prefix, DWORD* error) {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  *error = ERROR_ALREADY_EXISTS;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long part = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                                    static_cast<unsigned long long>(counter.QuadPart) ^ (attempt * 0x9E3779B9ull);
    wchar_t name[24];
    std::swprintf(name, 24, L"%016llx", part);
    const std::wstring folder = parent + L"\\" + prefix + name;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    *error = GetLastError();
    if (*error != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace

PrivateFolder::PrivateFolder() = default;
PrivateFolder::~PrivateFolder() = default;
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept = default;
PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept = default;

const std::string& PrivateFolder::path() const {
  static const std::string none;
  return data_ ? data_->utf8_path : none;
}

Result<PrivateFolder> PrivateFolder::create(const std::string& utf8_parent, const std::string& stem) {
  if (utf8_parent.empty()) return win32::status_from_win32(ERROR_PATH_NOT_FOUND);
  std::wstring parent = utf8_to_wide(utf8_parent.data(), utf8_parent.size());
  while (parent.size() > 3 && parent.back() == L'\\') parent.pop_back();
  if (const DWORD error = create_folders(parent)) return win32::status_from_win32(error);
  DWORD error = 0;
  auto data = std::make_unique<PrivateFolderData>();
  data->path = unique_folder(parent, utf8_to_wide(stem.data(), stem.size()), &error);
  if (data->path.empty()) return win32::status_from_win32(error);
  // Held without delete sharing: the folder cannot be renamed away or
  // removed until it is let go; files inside are created as usual.
  data->folder.reset(CreateFileW(data->path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!data->folder.is_valid()) {
    error = GetLastError();
    RemoveDirectoryW(data->path.c_str());
    return win32::status_from_win32(error);
  }
  data->utf8_path = wide_to_utf8(data->path);
  PrivateFolder folder;
  folder.data_ = std::move(data);
  return folder;
}

bool PrivateFolder::remove_if_empty() {
  const std::unique_ptr<PrivateFolderData> data = std::move(data_);
  if (!data) return false;
  data->folder.reset();
  return RemoveDirectoryW(data->path.c_str()) != 0;
}

}  // namespace tarvo::platform
