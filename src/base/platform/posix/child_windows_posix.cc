#include "base/platform/child_windows.h"

namespace tarvo::platform {

void clip_siblings_above(void*) {}

}  // namespace tarvo::platform
