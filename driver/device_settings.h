// What a session keeps of its device's installation: the instance key that
// matched its name, the device switches read from that key's device data,
// and the I/O name that the scan job client connects with.
#pragma once

#include <string>

#include "driver/driver_limits.h"
#include "platform/registry.h"

struct DeviceSettings {
    char m_szInstance[kInstanceNameRoom] = {};
    DWORD m_wMaskADF = 0;
    DWORD m_dwScrollCap0 = 0;          // read and logged only
    DWORD m_dwSkipPassThruPipe = 0;
    DWORD m_dwDeviceBW = 0;
    DWORD m_dwURSCounter = 0;          // read and logged only
    DWORD m_dwImgLog = 0;
};

// The device path of a USB device, or the network address text
// "\name:<address>\port:<port>"; empty when the registry does not describe
// the device, so that the later connection fails.
struct DeviceSettingsResult {
    std::string ioName;
    DeviceSettings settings;
    // ERROR_SUCCESS, or the registry's status when it failed to read the
    // class key or its instances (an unreadable or corrupt file): nothing is
    // then known of the device, which is not the same as no device.
    LSTATUS registryStatus = ERROR_SUCCESS;
};
