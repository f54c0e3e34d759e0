// Sends the system's close command to a top-level window, as Alt+F4 and the
// taskbar do, and reports whether the window is still open afterwards; then
// ends the window's process. Usage: system_close_probe.exe TITLE
// Exit 0: still open; 1: it closed; 2: no such window appeared.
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

  // Alt+F4 arrives with the low four bits of the command used by the
  // system; the taskbar's close command without them.
  bool open = true;
  for (WPARAM command : {WPARAM{SC_CLOSE}, WPARAM{SC_CLOSE | 0x2}}) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_SYSCOMMAND, command, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    Sleep(500);
    open = open && still_open(window);
  }
  std::puts(open ? "still open" : "closed");

  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id);
  if (process != nullptr) {
    TerminateProcess(process, 99);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  return open ? 0 : 1;
}
