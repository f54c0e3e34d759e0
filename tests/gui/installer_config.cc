/*
 * Writes `common` as the "common" section of a JSON file in one temporary folder kept for the
 * whole process, then loads that file into GlobalConfig with the arguments converted from UTF-8.
 */
#include "installer_config.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include "base/config/global_config.h"
#include "support/temp_dir.h"

namespace tarvo::gui {

void use_config(const nlohmann::json& common, const std::vector<std::string>& arguments) {
  static tarvo::test::TempDir dir;  // GlobalConfig keeps the values, not the file
  // Every call rewrites this same file, so only the values of the most recent call are loaded.
  const std::string path = dir.file("config_def.json");
  tarvo::test::write_file(path, nlohmann::json{{"common", common}}.dump());
  std::vector<wxString> wide;
  for (const std::string& argument : arguments) wide.push_back(wxString::FromUTF8(argument));
  ASSERT_TRUE(GlobalConfig::GetInstance()->Init(path, wide));
}

}  // namespace tarvo::gui
