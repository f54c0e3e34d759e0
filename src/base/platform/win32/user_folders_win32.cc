/*
 * Finds the user's roaming and local application-data folders and the temporary folder through
 * shell and Win32 calls, with empty text when a lookup fails.
 */
#include "base/platform/user_folders.h"

#include <windows.h>
#include <shlobj.h>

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

}  // namespace

std::wstring roaming_app_data_folder() { return known_folder(CSIDL_APPDATA); }

std::string user_cache_folder() { return wide_to_utf8(known_folder(CSIDL_LOCAL_APPDATA)); }

std::string temporary_folder() {
  // GetTempPathW: %TMP%, %TEMP%, %USERPROFILE%, then the Windows folder.
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  // A length above MAX_PATH is the size the path would need, so the buffer was too small; that
  // counts as failure.
  if (length == 0 || length > MAX_PATH) return {};
  std::wstring folder(temp, length);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return wide_to_utf8(folder);
}

bool create_roaming_app_data_folder() {
  wchar_t folder[MAX_PATH] = {};
  // CSIDL_FLAG_CREATE makes the shell create the folder when it is missing; the path that comes
  // back is not used.
  return SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder));
}

}  // namespace tarvo::platform
