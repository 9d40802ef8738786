/*
 * Checks the registry keys that COM categories and type libraries leave behind, by registering
 * them in a scoped state folder and comparing an exported text or probing for keys. Both halves
 * follow the same path: register, look, unregister, look again. They differ on repeated removal,
 * which succeeds for categories but is an error for a type library. Removal also has to stop at
 * the right level, keeping parent keys that other entries still use.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/component_categories.h"
#include "platform/registry.h"
#include "platform/registry_import_export.h"
#include "platform/type_library_registration.h"
#include "tests/support/scoped_state_folder.h"

namespace {

constexpr CLSID kClass = {0xCC6DDB0E, 0x0ACA, 0x450B, {0x80, 0xED, 0x46, 0x06, 0x12, 0x39, 0xA3, 0xC2}};
// The order matters twice: a count of 1 picks the F2A5E1D0 entry, and the export lists the two the
// other way round, in key name order.
constexpr CATID kCategories[] = {
    {0xF2A5E1D0, 0xF075, 0x4A3B, {0x9D, 0x2F, 0x90, 0x8B, 0x3B, 0xFE, 0x2D, 0xD2}},
    {0xA2D2C384, 0x2021, 0x4105, {0xB2, 0xA5, 0x13, 0x31, 0x3F, 0xEC, 0x17, 0x89}},
};
constexpr TypeLibraryDescription kLibrary = {
    {0x11D6E6DC, 0x4A96, 0x4CB0, {0x80, 0xB5, 0x65, 0x1C, 0xD5, 0x47, 0x63, 0x0D}}, 1, 0, 0x409,
    "sample 1.0 Type Library"};

std::string exported(const char* key)
{
    // A failed export becomes a fixed word, so a comparison shows the missing key as a plain text
    // difference.
    std::string text;
    return ExportRegistryText(key, text) == ERROR_SUCCESS ? text : "(missing)";
}

bool exists(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

TEST(ComponentCategories, RegisterAsEmptyKeysAndLeaveNoTraceWhenRemoved)
{
    ScopedStateFolder state;
    // The size counts the terminating null: 13 characters in the text plus one makes 14.
    ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, "CLSID\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}", nullptr, REG_SZ,
                              "scanner Class", 14),
              ERROR_SUCCESS);
    ASSERT_EQ(RegisterClassImplCategories(kClass, 2, kCategories), S_OK);
    EXPECT_EQ(exported("HKCR\\CLSID\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}\\Implemented Categories"),
              "REGEDIT4\n\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}\\Implemented Categories]\n\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}\\Implemented "
              "Categories\\{A2D2C384-2021-4105-B2A5-13313FEC1789}]\n\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}\\Implemented "
              "Categories\\{F2A5E1D0-F075-4A3B-9D2F-908B3BFE2DD2}]\n\n");

    // One category removed leaves the other and their key.
    ASSERT_EQ(UnRegisterClassImplCategories(kClass, 1, kCategories), S_OK);
    EXPECT_TRUE(exists("CLSID\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}\\Implemented Categories"));
    // The first category is already gone here. Removing the second leaves the Implemented
    // Categories key empty, and that key goes with it.
    ASSERT_EQ(UnRegisterClassImplCategories(kClass, 2, kCategories), S_OK) << "an absent one is skipped";
    EXPECT_FALSE(exists("CLSID\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}\\Implemented Categories"));
    EXPECT_TRUE(exists("CLSID\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}")) << "the class's own key stays";
    // Nothing is left to remove, not even the parent of the categories, and the call still
    // succeeds.
    EXPECT_EQ(UnRegisterClassImplCategories(kClass, 2, kCategories), S_OK);
    EXPECT_EQ(RegisterClassImplCategories(kClass, 1, nullptr), E_INVALIDARG);
}

TEST(TypeLibraryRegistration, WritesTheLibraryKeysAndRemovesThemWhole)
{
    ScopedStateFolder state;
    ASSERT_EQ(RegisterTypeLibraryKeys(kLibrary, "/opt/driver/libdriver.so", "/opt/driver"), S_OK);
    // The version and the language are key names in hex without a prefix, so 0x409 becomes 409.
    // The module path sits under win64, and the library's own key and the language key carry no
    // value.
    EXPECT_EQ(exported("HKCR\\TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}"),
              "REGEDIT4\n\n"
              "[HKEY_CLASSES_ROOT\\TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}]\n\n"
              "[HKEY_CLASSES_ROOT\\TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\1.0]\n"
              "@=\"sample 1.0 Type Library\"\n\n"
              "[HKEY_CLASSES_ROOT\\TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\1.0\\409]\n\n"
              "[HKEY_CLASSES_ROOT\\TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\1.0\\409\\win64]\n"
              "@=\"/opt/driver/libdriver.so\"\n\n"
              "[HKEY_CLASSES_ROOT\\TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\1.0\\FLAGS]\n"
              "@=\"0\"\n\n"
              "[HKEY_CLASSES_ROOT\\TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\1.0\\HELPDIR]\n"
              "@=\"/opt/driver\"\n\n");

    EXPECT_EQ(UnregisterTypeLibraryKeys(kLibrary.libid, 1, 0, 0x409, SYS_WIN64), S_OK);
    EXPECT_FALSE(exists("TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}"));
    EXPECT_TRUE(exists("TypeLib")) << "the folder of every library stays";
    // Unlike category removal, a second removal is reported as an error.
    EXPECT_EQ(UnregisterTypeLibraryKeys(kLibrary.libid, 1, 0, 0x409, SYS_WIN64), TYPE_E_REGISTRYACCESS);
}

TEST(TypeLibraryRegistration, AnotherVersionKeepsTheLibraryKey)
{
    ScopedStateFolder state;
    TypeLibraryDescription second = kLibrary;
    second.majorVersion = 2;
    // Ten is chosen because it differs between bases: major 2 and minor 10 give the key 2.a, not
    // 2.10.
    second.minorVersion = 10;
    // The help folder may be null, whereas the last line of this test shows that a null module
    // path is refused.
    ASSERT_EQ(RegisterTypeLibraryKeys(kLibrary, "/a.so", nullptr), S_OK);
    ASSERT_EQ(RegisterTypeLibraryKeys(second, "/b.so", nullptr), S_OK);
    EXPECT_TRUE(exists("TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\2.a\\409\\win64")) << "versions in hex";
    // Only the 1.0 branch may go, because 2.a still lives under the same library key.
    EXPECT_EQ(UnregisterTypeLibraryKeys(kLibrary.libid, 1, 0, 0x409, SYS_WIN64), S_OK);
    EXPECT_FALSE(exists("TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\1.0"));
    EXPECT_TRUE(exists("TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\2.a"));
    EXPECT_EQ(RegisterTypeLibraryKeys(kLibrary, nullptr, nullptr), E_INVALIDARG);
}

} // namespace
