// Prints this machine's fingerprint pieces and the device identifier built
// from them, as the installer builds them at start-up. With --log, the log
// lines of the search (adapters seen, the fingerprint) go to standard error.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/common/device_id.h"
#include "base/common/url_encode.h"
#include "base/fingerprint/create_pc_guid.h"
#include "base/log/log.h"

int main(int argc, char** argv) {
  const bool with_log = argc > 1 && std::strcmp(argv[1], "--log") == 0;
  if (with_log && !log_init("/dev/stderr")) return 1;

  CreatePCGuid guid;
  std::string cpu;
  guid.get_cpu_id(cpu);
  std::string adapter;
  guid.get_adapter_mac(adapter);
  std::printf("cpu          %s\n", cpu.c_str());
  std::printf("disk         %s\n", guid.get_disk_serial().c_str());
  std::printf("adapter      %s\n", adapter.c_str());
  std::printf("volume       %s\n", guid.get_volume_serial().c_str());

  std::string fingerprint;
  guid.get_pc_guid(fingerprint);
  std::string id;
  const std::string device_id = makeDeviceId(false, id, fingerprint);
  std::printf("fingerprint  %s\n", fingerprint.c_str());
  std::printf("device_id    %s\n", device_id.c_str());
  std::printf("encoded      %s\n", urlEncode(device_id).c_str());

  if (with_log) log_shutdown();
  return 0;
}
