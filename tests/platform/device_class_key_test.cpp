/*
 * Checks opening a device class key and walking its instances as a driver setup client would. The
 * test first imports a registry text under a scoped state folder, then opens the class through
 * SetupDiOpenClassRegKey and reads it with plain registry calls. The second test opens a class
 * that has no key, which must fail without creating one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device_class_key.h"
#include "platform/last_error.h"
#include "platform/registry_import_export.h"
#include "tests/support/scoped_state_folder.h"

namespace {

TEST(DeviceClassKey, OpensTheImagingClassWithItsInstancesInOrder)
{
    ScopedStateFolder state;
    const std::string classKey = "HKEY_LOCAL_MACHINE\\" + DeviceClassKeyPath(&GUID_DEVCLASS_IMAGE);
    EXPECT_EQ(classKey,
              "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}");
    // Instance 1 is written before instance 0, so the sorted listing below cannot come from
    // insertion order. 0000 is named only as the parent of DeviceData and must still appear.
    const std::string text = "REGEDIT4\n\n[" + classKey + "\\" + DeviceInstanceKeyName(1) +
                             "]\n\"CreateFileName\"=\"usb-b\"\n\n[" + classKey + "\\" + DeviceInstanceKeyName(0) +
                             "\\DeviceData]\n\"MovraIOType\"=dword:00000005\n\n";
    ASSERT_EQ(ImportRegistryText(text, nullptr), ERROR_SUCCESS);

    HKEY key = SetupDiOpenClassRegKey(&GUID_DEVCLASS_IMAGE, KEY_READ);
    ASSERT_NE(key, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    std::vector<std::string> instances;
    char name[16];
    for (DWORD i = 0;; ++i) {
        // The call overwrites the length with that of the name found, so it has to be set back to
        // the buffer size on each round.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        instances.push_back(name);
    }
    EXPECT_EQ(instances, (std::vector<std::string>{"0000", "0001"}));

    HKEY data = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key, "0000\\DeviceData", 0, KEY_READ, &data), ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(data, "MovraIOType", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    RegCloseKey(data);
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_ACCESS_DENIED)
        << "opened for reading";
    RegCloseKey(key);
}

TEST(DeviceClassKey, AClassWithoutAKeyIsNotCreated)
{
    ScopedStateFolder state;
    // Failure is INVALID_HANDLE_VALUE rather than null, so a null check would miss it.
    EXPECT_EQ(SetupDiOpenClassRegKey(&GUID_DEVCLASS_IMAGE, KEY_READ), reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, DeviceClassKeyPath(nullptr).c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // The number is decimal, padded to four digits.
    EXPECT_EQ(DeviceInstanceKeyName(12), "0012");
}

} // namespace
