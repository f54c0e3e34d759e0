#pragma once

#include <ctime>

namespace tarvo::platform {

// Broken-down local time of a calendar time; false when it cannot be made.
[[nodiscard]] bool local_time(std::time_t when, std::tm* out);

}  // namespace tarvo::platform
