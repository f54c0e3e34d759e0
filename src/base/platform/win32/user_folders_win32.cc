#include "base/platform/user_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "base/platform/wide_text.h"

namespace tarvo::platform {
namespace {

std::wstring known_folder(int csidl) {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  std::wstring result = folder;
  while (result.size() > 3 && result.back() == L'\\') result.pop_back();
  return result;
}

// Makes each missing folder of an absolute path; true when it is a folder
// afterwards. A new folder takes its parent's permissions, which below the
// user's profile are the user's own.
bool create_folders(const std::wstring& path) {
  for (std::size_t i = path.find(L'\\', 3); ; i = path.find(L'\\', i + 1)) {
    const std::wstring part = path.substr(0, i);
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (i == std::wstring::npos) break;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A new folder below `parent` named prefix + a part of its own; empty when
// none can be made. CreateDirectoryW refuses a name already taken.
std::wstring unique_folder(const std::wstring& parent, const wchar_t* prefix) {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long part = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                                    static_cast<unsigned long long>(counter.QuadPart) ^ (attempt * 0x9E3779B9ull);
    wchar_t name[48];
    std::swprintf(name, 48, L"%ls%016llx", prefix, part);
    const std::wstring folder = parent + L"\\" + name;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace

std::wstring roaming_app_data_folder() { return known_folder(CSIDL_APPDATA); }

std::string create_run_download_folder() {
  const std::wstring local = known_folder(CSIDL_LOCAL_APPDATA);
  if (!local.empty()) {
    const std::wstring parent = local + L"\\tarvo\\downloads";
    if (create_folders(parent)) {
      const std::wstring folder = unique_folder(parent, L"run-");
      if (!folder.empty()) return wide_to_utf8(folder);
    }
  }
  // The user's own temporary folder (GetTempPathW: %TMP%, %TEMP%, ...).
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return {};
  std::wstring temp_folder(temp, length);
  while (temp_folder.size() > 3 && temp_folder.back() == L'\\') temp_folder.pop_back();
  return wide_to_utf8(unique_folder(temp_folder, L"tarvo-download-"));
}

bool remove_run_download_folder(const std::string& utf8_path) {
  return !utf8_path.empty() && RemoveDirectoryW(utf8_to_wide(utf8_path.data(), utf8_path.size()).c_str()) != 0;
}

bool create_roaming_app_data_folder() {
  wchar_t folder[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder));
}

}  // namespace tarvo::platform
