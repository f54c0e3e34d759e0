#include "base/system/default_install_dir.h"

#include "base/platform/module.h"
#include "base/platform/user_folders.h"
#include "base/system/system_helpers.h"

std::string get_default_install_dir() {
  const std::wstring folder = tarvo::platform::roaming_app_data_folder();
  if (folder.empty()) return {};
  const std::wstring separator(1, tarvo::platform::path_separator());
  return to_narrow(folder + separator + L"tarvo" + separator + L"TarvoSkorvel");
}
