#include "base/platform/private_folder.h"

#include <windows.h>

#include <aclapi.h>

#include <cstdio>
#include <cwctype>
#include <utility>
#include <vector>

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

constexpr std::size_t kUniqueLength = 16;  // the hex digits of unique_folder

// A name unique_folder could have given with this prefix.
bool made_with_prefix(const std::wstring& name, const std::wstring& prefix) {
  if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::iswxdigit(name[i])) return false;
  }
  return true;
}

std::wstring without_trailing_separators(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// Whether the object behind the handle is owned by the process's user.
bool owned_by_user(HANDLE object) {
  win32::ScopedNullableHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.receive())) return false;
  DWORD size = 0;
  (void)GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);  // asks for the size
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool same = owner != nullptr && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
  LocalFree(descriptor);
  return same;
}

// Deletes the files in the folder open as `folder` (at `path`) and marks
// the folder for deletion when the handle closes; false when something is
// left, such as a folder inside. The listing goes through the handle,
// since it shares the folder with nobody.
bool remove_contents_and_folder(HANDLE folder, const std::wstring& path) {
  alignas(8) unsigned char buffer[16 * 1024];
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
    kind = FileIdBothDirectoryInfo;
    for (unsigned char* at = buffer;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      // DeleteFileW removes a link itself, never what it points at, and
      // refuses a folder, which then keeps this one.
      if (name != L"." && name != L".." && (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        (void)DeleteFileW((path + L"\\" + name).c_str());
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(folder, FileDispositionInfo, &disposition, sizeof disposition) != 0;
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
  const std::wstring parent = without_trailing_separators(utf8_to_wide(utf8_parent.data(), utf8_parent.size()));
  if (const DWORD error = create_folders(parent)) return win32::status_from_win32(error);
  DWORD error = 0;
  auto data = std::make_unique<PrivateFolderData>();
  for (int attempt = 0; attempt < 100 && !data->folder.is_valid(); ++attempt) {
    data->path = unique_folder(parent, utf8_to_wide(stem.data(), stem.size()), &error);
    if (data->path.empty()) return win32::status_from_win32(error);
    // Held without delete sharing: the folder cannot be renamed away or
    // removed until it is let go; files inside are created as usual. The
    // open handle is also what tells remove_abandoned that the folder is
    // in use, and the system closes it when the process ends.
    data->folder.reset(CreateFileW(data->path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (data->folder.is_valid()) break;
    error = GetLastError();
    RemoveDirectoryW(data->path.c_str());  // fails while another run holds it
    // Between CreateDirectoryW and the open another run may take the new
    // folder for an abandoned one (it holds the folder, or it is gone or
    // going): another name then.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
        error != ERROR_ACCESS_DENIED) {
      return win32::status_from_win32(error);
    }
  }
  if (!data->folder.is_valid()) return win32::status_from_win32(error);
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

int PrivateFolder::remove_abandoned(const std::string& utf8_parent, const std::string& stem) {
  if (utf8_parent.empty() || stem.empty()) return 0;
  const std::wstring parent = without_trailing_separators(utf8_to_wide(utf8_parent.data(), utf8_parent.size()));
  const std::wstring prefix = utf8_to_wide(stem.data(), stem.size());
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW((parent + L"\\" + prefix + L"*").c_str(), FindExInfoStandard, &found,
                                   FindExSearchLimitToDirectories, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    // A link or junction with our name is not ours, whatever it points at.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && made_with_prefix(found.cFileName, prefix)) {
      names.push_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);

  int removed = 0;
  for (const std::wstring& name : names) {
    const std::wstring path = parent + L"\\" + name;
    // Shared with nobody: a live run's handle (it shares no deletion) makes
    // this open fail, and while it is held no run can open the folder.
    win32::ScopedHandle folder(CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY | READ_CONTROL |
                                                             FILE_READ_ATTRIBUTES,
                                           0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder.is_valid()) continue;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        !owned_by_user(folder.get())) {
      continue;
    }
    if (remove_contents_and_folder(folder.get(), path)) ++removed;
  }
  return removed;
}

}  // namespace tarvo::platform
