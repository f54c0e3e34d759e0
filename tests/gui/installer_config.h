#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo::gui {

// Points the process-wide GlobalConfig at a configuration file holding
// `common` as its "common" section, with the command-line arguments given
// (index 0 is the program). Fails the test when it cannot be read.
void use_config(const nlohmann::json& common, const std::vector<std::string>& arguments = {"installer"});

}  // namespace tarvo::gui
