#include "base/platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "base/platform/wide_text.h"

namespace tarvo::platform {

const void* own_module() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&own_module), &info) == 0) return nullptr;
  return info.dli_fbase;
}

std::wstring module_file_name(const void* /*module*/) {
  // The program is linked statically from its libraries, so every module of
  // ours is the main program file.
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer)) return {};
  return utf8_to_wide(buffer, static_cast<size_t>(length));
}

wchar_t path_separator() { return L'/'; }

std::string program_file_extension() { return {}; }

std::string native_path(const std::string& path) { return path; }

}  // namespace tarvo::platform
