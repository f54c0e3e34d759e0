/*
 * Converts a time to local calendar time with the reentrant localtime_r.
 */
#include "base/platform/clock.h"

namespace tarvo::platform {

bool local_time(std::time_t when, std::tm* out) { return localtime_r(&when, out) != nullptr; }

}  // namespace tarvo::platform
