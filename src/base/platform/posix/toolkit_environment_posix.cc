#include "base/platform/toolkit_environment.h"

#include <stdlib.h>

namespace tarvo::platform {

void prepare_toolkit_environment() {
  // Without overwriting: a value of the user's stands.
  (void)setenv("GDK_GL", "disable", 0);
}

}  // namespace tarvo::platform
