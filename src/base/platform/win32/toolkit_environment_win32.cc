/*
 * On Windows, the toolkit environment set-up does nothing.
 */
#include "base/platform/toolkit_environment.h"

namespace tarvo::platform {

void prepare_toolkit_environment() {}

}  // namespace tarvo::platform
