#include "base/platform/user_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace tarvo::platform {

std::wstring roaming_app_data_folder() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  std::wstring result = folder;
  while (result.size() > 3 && result.back() == L'\\') result.pop_back();
  return result;
}

}  // namespace tarvo::platform
