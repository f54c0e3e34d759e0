/*
 * Finds the program's folder and its resource folder from the running module's file name, and
 * converts between UTF-8 and wide text through the platform layer. get_exe_dir feeds
 * get_resource_dir, and exe_dir_from_module_path keeps the folder rule apart from the platform
 * calls.
 */
#include "base/system/system_helpers.h"

#include "base/platform/module.h"
#include "base/platform/wide_text.h"

std::wstring exe_dir_from_module_path(const std::wstring& module_path, wchar_t separator) {
  std::wstring result{L'.', separator};
  // The module name may arrive with NUL padding, so everything from the first NUL on is dropped
  // before the search.
  const std::wstring path = module_path.substr(0, module_path.find(L'\0'));
  const std::size_t last = path.rfind(separator);
  // With a backslash separator, "C:\a\client.exe" gives "C:\a\". A path with no separator, or with
  // its only one at position 0, keeps the "." fallback.
  if (!path.empty() && last != std::wstring::npos && last > 0) result = path.substr(0, last + 1);
  return result;
}

const void* get_own_module() { return tarvo::platform::own_module(); }

std::string get_exe_dir() {
  const wchar_t separator = tarvo::platform::path_separator();
  return to_narrow(exe_dir_from_module_path(tarvo::platform::module_file_name(get_own_module()), separator));
}

std::string get_resource_dir() {
  const std::string folder = get_exe_dir();
  const std::string separator(1, get_path_separator());
  const std::size_t last = folder.rfind(get_path_separator());
  if (last != std::string::npos && last > 0) return folder + "resource" + separator;
  return "." + separator + "resource" + separator;
}

char get_path_separator() { return static_cast<char>(tarvo::platform::path_separator()); }

std::wstring to_wide(const char* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0) return {};
  return tarvo::platform::utf8_to_wide(bytes, length);
}

std::wstring to_wide(const std::string& text) { return to_wide(text.data(), text.size()); }

std::string to_narrow(const std::wstring& text) { return tarvo::platform::wide_to_utf8(text); }

std::string get_file_stem(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  // A dot inside a folder name, as in "a.b/c", lies before start and is ignored, so "c" is
  // returned.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < start) return path.substr(start);
  return path.substr(start, dot - start);
}
