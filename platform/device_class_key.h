// The class keys of device setup classes (SetupDiOpenClassRegKey): a fixed key
// per class in the machine root, SYSTEM\CurrentControlSet\Control\Class\{class},
// whose subkeys are the class's device instances, named by four decimal digits
// ("0000", "0001", ...) in the order they were installed. An installation
// writes them (with qvreg, for one); the system only reads them.
#pragma once

#include <string>

#include "platform/guid.h"
#include "platform/handle.h"
#include "platform/registry.h"

#ifdef _WIN32
#include <devguid.h>
#include <setupapi.h>
#else
// The Imaging device class {6BDD1FC6-810F-11D0-BEC7-08002BE2092F}.
inline constexpr GUID GUID_DEVCLASS_IMAGE = {
    0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

// The class key's path below HKEY_LOCAL_MACHINE; with `classGuid` null, the
// key that holds every class key.
std::string DeviceClassKeyPath(const GUID* classGuid);

// The name of instance `index` below a class key: four digits.
std::string DeviceInstanceKeyName(unsigned index);

// Opens the class key with `access` (it is never created). The key, which the
// caller closes with RegCloseKey, or INVALID_HANDLE_VALUE as a key with the
// registry's status as the last error (ERROR_FILE_NOT_FOUND when the class has
// no key).
HKEY SetupDiOpenClassRegKey(const GUID* classGuid, REGSAM access);
#endif
