/*
 * On this platform, both child-window calls do nothing.
 */
#include "base/platform/child_windows.h"

namespace tarvo::platform {

void clip_siblings_above(void*) {}

void refuse_system_close(void*) {}

}  // namespace tarvo::platform
