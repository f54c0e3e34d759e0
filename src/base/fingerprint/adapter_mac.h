#pragma once

#include <string>

// Whether the named network adapter sits on a PCI bus: its "PnpInstanceID"
// begins with "PCI". Logs an ERROR line when the adapter's entry cannot be
// read. device_root as for SystemDeviceReaders.
bool is_physical_adapter(const std::string& name, const std::string& device_root = "");
