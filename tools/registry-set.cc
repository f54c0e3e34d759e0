// tarvo-registry: writes values into the installer's registry store, as an
// installer package does when it registers the client it installed, e.g.
//   tarvo-registry set-wide 'Software\Tarvo\TarvoOrvistel' installDir /opt/client
//   tarvo-registry set-string 'Software\Tarvo\TarvoOrvistel' Version 7.60.5
// Text values are stored with their terminating NUL; "wide" ones as
// UTF-16LE, as the Windows registry keeps them.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/platform/error_codes.h"
#include "base/platform/registry.h"
#include "base/system/system_helpers.h"
#include "base/system/utf16_bytes.h"

namespace platform = tarvo::platform;

namespace {

int usage() {
  std::fputs(
      "usage: tarvo-registry [--machine] set-string KEY NAME TEXT\n"
      "       tarvo-registry [--machine] set-wide KEY NAME TEXT\n"
      "       tarvo-registry [--machine] delete KEY NAME\n"
      "KEY is a path such as 'Software\\Tarvo\\TarvoOrvistel' under the current\n"
      "user's root, or the machine's with --machine.\n",
      stderr);
  return 1;
}

int fail(const char* step, long code) {
  std::fprintf(stderr, "tarvo-registry: %s failed, error code %ld\n", step, code);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  platform::RegistryRoot root = platform::kCurrentUser;
  if (next < argc && std::strcmp(argv[next], "--machine") == 0) {
    root = platform::kLocalMachine;
    ++next;
  }
  if (argc - next < 3) return usage();
  const std::string command = argv[next];
  const std::string key_path = argv[next + 1];
  const std::string name = argv[next + 2];
  const bool is_set = command == "set-string" || command == "set-wide";
  if (is_set ? argc - next != 4 : (command != "delete" || argc - next != 3)) return usage();

  platform::RegistryKey key;
  platform::Status result =
      is_set ? key.create(root, key_path) : key.open(root, key_path, platform::kRegistrySetValue);
  if (!result.ok()) return fail("opening the key", result.code());
  if (is_set) {
    const std::string text = argv[next + 3];
    const std::string data = command == "set-string" ? text + '\0' : utf16le_bytes(to_wide(text)) + std::string(2, '\0');
    result = key.set_value(name, data.data(), static_cast<std::uint32_t>(data.size()));
  } else {
    result = key.delete_value(name);
  }
  key.close();
  if (!result.ok()) return fail(is_set ? "setting the value" : "deleting the value", result.code());
  return 0;
}
