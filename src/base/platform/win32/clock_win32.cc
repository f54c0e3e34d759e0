/*
 * Converts a time to local calendar fields; true on success.
 */
#include "base/platform/clock.h"

namespace tarvo::platform {

bool local_time(std::time_t when, std::tm* out) { return localtime_s(out, &when) == 0; }

}  // namespace tarvo::platform
