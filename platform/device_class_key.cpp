/*
 * Builds the registry paths of device setup classes and opens their keys, reporting failure as the
 * setup API does, with INVALID_HANDLE_VALUE instead of a null key.
 */
#include "platform/device_class_key.h"

#include <cstdio>

#include "platform/last_error.h"

namespace {

constexpr const char* kClassKeysPath = "SYSTEM\\CurrentControlSet\\Control\\Class";

} // namespace

std::string DeviceClassKeyPath(const GUID* classGuid)
{
    return classGuid ? std::string(kClassKeysPath) + "\\" + GuidToString(*classGuid) : kClassKeysPath;
}

std::string DeviceInstanceKeyName(unsigned index)
{
    char name[8];
    // The remainder keeps the name to four digits and within the buffer: 7 gives "0007" and 9999
    // gives "9999".
    std::snprintf(name, sizeof name, "%04u", index % 10000);
    return name;
}

HKEY SetupDiOpenClassRegKey(const GUID* classGuid, REGSAM access)
{
    HKEY key = nullptr;
    const LSTATUS rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, DeviceClassKeyPath(classGuid).c_str(), 0, access, &key);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    return key;
}
