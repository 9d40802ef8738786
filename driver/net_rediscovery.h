// The current address of a network device. Network devices change their
// addresses, so the one in the registry is checked with the network device
// store, by the device's GUID or MAC address, unless it is fixed or a host
// name; the address found is written back at once, so the next first open
// starts from it.
#pragma once

#include <string>

#include "diag/log.h"
#include "platform/com_ptr.h"
#include "platform/net_device_store.h"
#include "platform/registry.h"

// Rediscovery results beside those of the store (net_device_store.h).
inline constexpr HRESULT S_DNS_ASSUMED = 258;
inline constexpr HRESULT S_STATIC_IP_ASSUMED = 259;
// The store's other busy result, logged as E_REDISCOVERY_MUTEX_FAIL too.
inline constexpr HRESULT E_REDISCOVERY_MUTEX_FAIL_ALT = MakeHResult(0x8004FFFC);
inline constexpr HRESULT E_NO_NETWORK_DATA = MakeHResult(0x8004FFFF);
// The store was not ready within the time-out.
inline constexpr HRESULT kStoreTimedOut = ERROR_TIMEOUT;

// Where a network device's settings live: its device data key below the
// class key, and its subkey of the per-user settings key, which comes first.
struct DeviceSettingsPlaces {
    HKEY classKey;
    std::string deviceDataPath;
    HKEY settingsKey;
    std::string settingsSubkey;
};

struct NetworkPortID {
    std::string address;  // at most kAddressTextRoom - 1 characters
    HRESULT result;       // the rediscovery result
};

// True for the results that give the I/O name an address.
bool RediscoveryGivesAddress(HRESULT result);

// Reads the address, rediscovers it where needed and writes it back.
NetworkPortID GetNetworkPortID(CLog& log, const DeviceSettingsPlaces& places);

// The store, once the store component hands it out; kStoreTimedOut when it
// stayed pending (or failing) beyond `timeoutMs`.
HRESULT CreateNetDeviceStore(DWORD timeoutMs, ComPtr<INetDeviceStore>* store);
