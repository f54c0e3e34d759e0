#include "base/platform/diagnostics.h"

#include <windows.h>

#include <cstring>

#include "base/platform/wide_text.h"

namespace tarvo::platform {

void debug_output(const char* text) {
  // Log texts are UTF-8; the A form would read them in the ANSI code page.
  const std::wstring wide = utf8_to_wide(text, std::strlen(text));
  OutputDebugStringW(wide.c_str());
}

}  // namespace tarvo::platform
