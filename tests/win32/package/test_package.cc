// The Windows installer package of the silent-install test: takes the
// switches /I " " /S "FOLDER" /P "0|1" /O "0|1" /E "0|1", creates FOLDER
// with a stand-in client, records the switches in FOLDER\install-switches.txt
// and how it sees itself (its argv[0], its module's file name and the raw
// command line) in FOLDER\package-self.txt,
// registers installDir (UTF-16) and Version (7.61.0) under
// HKCU\Software\Tarvo\TarvoOrvistel and
// exits 0; 1 without a folder, 3 when the folder cannot be written, 4 when
// the registry cannot. With TARVO_TEST_PACKAGE_NO_REGISTRY set in its
// environment it registers nothing, so that tests running beside the
// silent installs leave the registry to them; with
// TARVO_TEST_PACKAGE_REGISTRY=machine it registers under HKLM instead, in
// the registry view of its own bitness, as a machine-wide install does.
// TARVO_TEST_PACKAGE_EXIT_CODE=N makes it exit with N once it is done.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return 1;
  std::wstring folder, viewer, office, explorer;
  std::string version = "7.61.0";
  for (int i = 1; i + 1 < count; ++i) {
    const std::wstring name = argv[i];
    if (name == L"/S") folder = argv[++i];
    else if (name == L"/P") viewer = argv[++i];
    else if (name == L"/O") office = argv[++i];
    else if (name == L"/E") explorer = argv[++i];
    else if (name == L"/I") ++i;
  }
  if (folder.size() < 3 || folder[1] != L':') return 1;
  for (std::size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryW(folder.c_str(), nullptr);
  FILE* switches = _wfopen((folder + L"\\install-switches.txt").c_str(), L"w, ccs=UTF-8");
  if (switches == nullptr) return 3;
  std::fwprintf(switches, L"/S=%ls\n/P=%ls\n/O=%ls\n/E=%ls\n", folder.c_str(), viewer.c_str(), office.c_str(),
                explorer.c_str());
  std::fclose(switches);
  FILE* self = _wfopen((folder + L"\\package-self.txt").c_str(), L"w, ccs=UTF-8");
  if (self == nullptr) return 3;
  std::wstring module(32768, L'\0');
  module.resize(GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size())));
  std::fwprintf(self, L"argv0=%ls\nmodule=%ls\ncommand_line=%ls\n", argv[0], module.c_str(), GetCommandLineW());
  std::fclose(self);
  FILE* client = _wfopen((folder + L"\\TarvoSkorvel.exe").c_str(), L"wb");
  if (client == nullptr) return 3;
  std::fclose(client);

  wchar_t exit_code[16] = {};
  const int done = GetEnvironmentVariableW(L"TARVO_TEST_PACKAGE_EXIT_CODE", exit_code, 16) > 0
                       ? static_cast<int>(std::wcstoul(exit_code, nullptr, 10))
                       : 0;
  if (GetEnvironmentVariableW(L"TARVO_TEST_PACKAGE_NO_REGISTRY", nullptr, 0) > 0) {
    LocalFree(argv);
    return done;
  }
  wchar_t where[16] = {};
  GetEnvironmentVariableW(L"TARVO_TEST_PACKAGE_REGISTRY", where, 16);
  // No registry-view flag: a 32-bit package on 64-bit Windows writes the
  // machine-wide key into the 32-bit view (WOW6432Node).
  const HKEY root = std::wstring(where) == L"machine" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, L"Software\\Tarvo\\TarvoOrvistel", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return 4;
  }
  // As the client's own installer writes them: REG_SZ strings.
  const auto folder_bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
  const bool ok =
      RegSetValueExW(key, L"installDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()), folder_bytes) ==
          ERROR_SUCCESS &&
      RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                     static_cast<DWORD>(version.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  LocalFree(argv);
  return ok ? done : 4;
}
