#include "base/platform/child_windows.h"

#include <windows.h>

namespace tarvo::platform {

void clip_siblings_above(void* native_window) {
  HWND window = static_cast<HWND>(native_window);
  if (window == nullptr) return;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  SetWindowLongPtrW(window, GWL_STYLE, style | WS_CLIPSIBLINGS);
}

}  // namespace tarvo::platform
