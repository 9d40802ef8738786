// The reading of a device's settings from its installation in the registry:
// the instance key of the Imaging device class that matches the device name,
// the switches of its device data, and the I/O name the scan job client
// connects with, after the network device's address has been rediscovered.
#pragma once

#include "diag/log.h"
#include "driver/device_settings.h"

// A device that the registry does not describe, or a network device whose
// per-user settings key cannot be had, gives an empty I/O name. A registry
// that fails to read the class key or its instances gives its status in
// registryStatus (and an empty I/O name), never a device that is merely
// missing. Logs through `log` what it found.
DeviceSettingsResult GetDIScanDeviceSettings(CLog& log, const char* deviceName);
