/*
 * Writes debug text to standard error and flushes it at once.
 */
#include "base/platform/diagnostics.h"

#include <cstdio>

namespace tarvo::platform {

void debug_output(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace tarvo::platform
