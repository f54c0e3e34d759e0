#include "base/system/default_install_dir.h"

#include "base/platform/module.h"
#include "base/platform/user_folders.h"
#include "base/system/system_helpers.h"

std::string get_default_install_dir() {
  // The folder rules need the folder above "tarvo" to exist; a fresh Linux
  // account may not have its data folder yet. Failure shows in those rules.
  (void)tarvo::platform::create_roaming_app_data_folder();
  const std::wstring folder = tarvo::platform::roaming_app_data_folder();
  if (folder.empty()) return {};
  const std::wstring separator(1, tarvo::platform::path_separator());
  return to_narrow(folder + separator + L"tarvo" + separator + L"TarvoSkorvel");
}
