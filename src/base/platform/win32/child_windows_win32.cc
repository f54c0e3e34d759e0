/*
 * Adjusts native windows: one call keeps a window from painting over siblings above it, the other
 * subclasses it so that the system's close command is ignored.
 */
#include "base/platform/child_windows.h"

#include <windows.h>

namespace tarvo::platform {
namespace {

// The window's own procedure, kept on the window while ours runs before it.
constexpr wchar_t kPreviousProcedure[] = L"tarvo.refuse_system_close";

LRESULT CALLBACK refuse_close_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kPreviousProcedure));
  // The low four bits of the command are the system's own.
  if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) return 0;
  // WM_NCDESTROY is the window's last message: the previous procedure is put back and the property
  // removed before it runs, so nothing of ours stays on the window.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropW(window, kPreviousProcedure);
  }
  return CallWindowProcW(previous, window, message, wparam, lparam);
}

}  // namespace

void clip_siblings_above(void* native_window) {
  HWND window = static_cast<HWND>(native_window);
  if (window == nullptr) return;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  SetWindowLongPtrW(window, GWL_STYLE, style | WS_CLIPSIBLINGS);
}

void refuse_system_close(void* native_window) {
  HWND window = static_cast<HWND>(native_window);
  // A property already set means the subclass is on; installing again would store our own
  // procedure as the previous one and recurse.
  if (window == nullptr || GetPropW(window, kPreviousProcedure) != nullptr) return;
  const LONG_PTR previous = GetWindowLongPtrW(window, GWLP_WNDPROC);
  if (!SetPropW(window, kPreviousProcedure, reinterpret_cast<HANDLE>(previous))) return;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&refuse_close_procedure));
}

}  // namespace tarvo::platform
