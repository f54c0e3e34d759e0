/*
 * Picks the network hardware address for the machine fingerprint. It lists the adapters through
 * the readers and keeps only those whose PnpInstanceID marks them as on a PCI bus. It takes an
 * Ethernet address before a wireless one and writes two upper-case hex digits per byte, with no
 * separators.
 */
#include "base/fingerprint/adapter_mac.h"

#include <cstdio>

#include "base/fingerprint/create_pc_guid.h"
#include "base/log/log.h"
#include "base/platform/network_adapters.h"

using tarvo::platform::AdapterListing;
using tarvo::platform::AdapterStep;

namespace {

// Bytes 00 1A 2B give "001A2B"; an empty address gives an empty string.
std::string address_text(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    char digits[3] = {};
    std::snprintf(digits, sizeof(digits), "%02X", byte);
    text += digits;
  }
  return text;
}

}  // namespace

bool is_physical_adapter(const std::string& name, const std::string& device_root) {
  const tarvo::platform::AdapterResult<std::string> pnp = tarvo::platform::adapter_pnp_instance_id(name, device_root);
  const int error = static_cast<int>(pnp.status().system_error());
  // A failure to open the entry and a failure to read its value are logged separately; either way
  // the adapter counts as not physical.
  if (pnp.failed_step() == AdapterStep::kOpenKey) {
    log_write(LOG_ERROR, "is_physical_adapter RegOpenKeyExA fail adapter name[%s], nRet[%d]", name.c_str(), error);
    return false;
  }
  if (!pnp.ok()) {
    log_write(LOG_ERROR, "is_physical_adapter RegQueryValueExA[PnpInstanceID] fail adapter name[%s], nRet[%d]",
              name.c_str(), error);
    return false;
  }
  // Case-sensitive: only a value that starts with upper-case "PCI" counts.
  return pnp.value().compare(0, 3, "PCI") == 0;
}

bool CreatePCGuid::get_adapter_mac(std::string& mac) {
  // Set first so that every failing return leaves "0" for the fingerprint.
  mac = "0";
  const AdapterListing listing = readers.list_adapters();
  const int error = static_cast<int>(listing.status().system_error());
  if (listing.failed_step() == AdapterStep::kAllocate) {
    log_write(LOG_ERROR, "CreatePCGuid::get_adapter_mac HeapAlloc error[%d]", error);
    return false;
  }
  if (!listing.ok()) {
    log_write(LOG_ERROR, "CreatePCGuid::get_adapter_mac GetAdaptersAddresses error[%d]", error);
    return false;
  }
  std::string ethernet;
  std::string wireless;
  for (const tarvo::platform::NetworkAdapter& adapter : listing.value()) {
    const std::string address = address_text(adapter.physical_address);
    const bool physical = readers.is_physical_adapter(adapter.name);
    // Each match overwrites the previous one, so the last physical adapter of each type in the
    // listing wins.
    if (physical && adapter.interface_type == tarvo::platform::kInterfaceTypeEthernet) ethernet = address;
    if (physical && adapter.interface_type == tarvo::platform::kInterfaceTypeIeee80211) wireless = address;
    log_write(LOG_INFO, "CreatePCGuid::get_adapter_mac Adapter: name[%s], mac[%s], type[%d], isphysical[%d], line[%d]",
              adapter.name.c_str(), address.c_str(), adapter.interface_type, physical ? 1 : 0, __LINE__);
  }
  if (!ethernet.empty()) {
    mac = ethernet;
  } else if (!wireless.empty()) {
    mac = wireless;
  } else {
    return false;
  }
  return true;
}
