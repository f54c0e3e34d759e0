/*
 * Lists the network adapters with their name, hardware address and interface type, and reads an
 * adapter's PnpInstanceID from the registry key kept for its name. Each failure reports which step
 * went wrong, along with a Win32 status. The device root argument is unused in both functions.
 */
#include "base/platform/network_adapters.h"

// winsock2 before windows.h, which would otherwise pull in the old winsock.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <vector>

#include "base/platform/win32/scoped_win32.h"

namespace tarvo::platform {

AdapterListing list_network_adapters(const std::string& /*device_root*/) {
  ULONG size = 15 * 1024;  // what one call usually needs
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // On ERROR_BUFFER_OVERFLOW the call writes the size it needs into size, so the next try resizes
  // to that. After three tries the last result stands.
  for (int tries = 0; tries < 3 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
    try {
      buffer.resize(size);
    } catch (const std::bad_alloc&) {
      return AdapterListing(AdapterStep::kAllocate, win32::status_from_win32(ERROR_NOT_ENOUGH_MEMORY));
    }
    result = GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  std::vector<NetworkAdapter> adapters;
  // Having no adapters gives an empty list, not an error.
  if (result == ERROR_NO_DATA) return adapters;
  if (result != ERROR_SUCCESS) return AdapterListing(AdapterStep::kList, win32::status_from_win32(result));
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    NetworkAdapter entry;
    entry.name = adapter->AdapterName != nullptr ? adapter->AdapterName : "";
    entry.physical_address.assign(adapter->PhysicalAddress,
                                  adapter->PhysicalAddress + adapter->PhysicalAddressLength);
    entry.interface_type = static_cast<int>(adapter->IfType);
    adapters.push_back(std::move(entry));
  }
  return adapters;
}

AdapterResult<std::string> adapter_pnp_instance_id(const std::string& name, const std::string& /*device_root*/) {
  // The network class's key holds a Connection subkey per adapter name.
  const std::string path =
      "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\" + name +
      "\\Connection";
  win32::ScopedKey key;
  LSTATUS result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key.receive());
  if (result != ERROR_SUCCESS) return {AdapterStep::kOpenKey, win32::status_from_win32(result)};
  char value[1024] = {};
  // One byte is held back so the value can always be terminated, even when it is stored without a
  // trailing null.
  DWORD size = sizeof(value) - 1;
  DWORD type = 0;
  result = RegQueryValueExA(key.get(), "PnpInstanceID", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return {AdapterStep::kReadId, win32::status_from_win32(result != ERROR_SUCCESS ? result : ERROR_INVALID_DATA)};
  }
  // size is the byte count read, at most 1023, so the null lands just past the data. A value
  // stored with its own null is left as it was.
  value[size < sizeof(value) ? size : sizeof(value) - 1] = '\0';
  return std::string(value);
}

}  // namespace tarvo::platform
