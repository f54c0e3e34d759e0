// Looks at a top-level window of the installer as a user would: first
// whether its small corner buttons (the child windows of at most 32 x 32)
// show anything on screen over the page beneath them, then whether it
// stays open when it gets the system's close command, as Alt+F4 and the
// taskbar send it. Prints "buttons: drawn|hidden" and "close: still
// open|closed", then ends the window's process.
// Usage: system_close_probe.exe TITLE
// Exit 0: both hold; 1: either does not; 2: no such window appeared.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

HWND wait_for_visible_window(const wchar_t* title) {
  for (int i = 0; i < 900; ++i) {
    HWND window = FindWindowW(nullptr, title);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(100);
  }
  return nullptr;
}

bool still_open(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

struct SmallChildren {
  int count = 0;
  int drawn = 0;
};

// A button is drawn when some pixel of it on screen is dark: its glyph is
// dark grey, the page behind it nearly white.
BOOL CALLBACK look_at_child(HWND child, LPARAM data) {
  auto* children = reinterpret_cast<SmallChildren*>(data);
  RECT rect;
  if (!IsWindowVisible(child) || !GetWindowRect(child, &rect)) return TRUE;
  if (rect.right - rect.left > 32 || rect.bottom - rect.top > 32) return TRUE;
  ++children->count;
  HDC screen = GetDC(nullptr);
  bool dark = false;
  for (LONG y = rect.top; y < rect.bottom && !dark; ++y) {
    for (LONG x = rect.left; x < rect.right && !dark; ++x) {
      const COLORREF pixel = GetPixel(screen, x, y);
      dark = pixel != CLR_INVALID && GetRValue(pixel) < 160 && GetGValue(pixel) < 160 && GetBValue(pixel) < 160;
    }
  }
  ReleaseDC(nullptr, screen);
  if (dark) ++children->drawn;
  return TRUE;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr || count != 2) return 2;
  HWND window = wait_for_visible_window(argv[1]);
  if (window == nullptr) {
    std::puts("no window");
    return 2;
  }
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);

  // The window paints once it is shown: look until every small child shows
  // something (10 s at most).
  SmallChildren children;
  for (int i = 0; i < 50 && (children.count == 0 || children.drawn < children.count); ++i) {
    Sleep(200);
    children = SmallChildren();
    EnumChildWindows(window, look_at_child, reinterpret_cast<LPARAM>(&children));
  }
  const bool buttons_drawn = children.count > 0 && children.drawn == children.count;
  std::printf("buttons: %s (%d of %d)\n", buttons_drawn ? "drawn" : "hidden", children.drawn, children.count);

  // Alt+F4 arrives with the low four bits of the command used by the
  // system; the taskbar's close command without them. A window that takes
  // the command closes within its handler or, deleted when idle, in the
  // next turn of its loop: half a second after the handler has returned
  // covers both, so a window still open then has refused it.
  bool open = true;
  for (WPARAM command : {WPARAM{SC_CLOSE}, WPARAM{SC_CLOSE | 0x2}}) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_SYSCOMMAND, command, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    Sleep(500);
    open = open && still_open(window);
  }
  std::puts(open ? "close: still open" : "close: closed");
  std::fflush(stdout);

  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id);
  if (process != nullptr) {
    TerminateProcess(process, 99);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  return open && buttons_drawn ? 0 : 1;
}
