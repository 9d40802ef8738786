// The component categories through the system's category manager, in the
// real registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/component_categories.h"

namespace {

// A class of this test's own, apart from every class the registry holds.
constexpr CLSID kClass = {0x5A1F0C37, 0x9B2E, 0x4C6D, {0x8E, 0x11, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E}};
// Must spell the same id as kClass, since the test reaches the keys by this text and the calls
// reach them by the binary value.
constexpr char kClassKey[] = "CLSID\\{5A1F0C37-9B2E-4C6D-8E11-2F3A4B5C6D7E}";
constexpr CATID kCategories[] = {
    {0xF2A5E1D0, 0xF075, 0x4A3B, {0x9D, 0x2F, 0x90, 0x8B, 0x3B, 0xFE, 0x2D, 0xD2}},
    {0xA2D2C384, 0x2021, 0x4105, {0xB2, 0xA5, 0x13, 0x31, 0x3F, 0xEC, 0x17, 0x89}},
};

bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    // A key that exists but cannot be opened for reading also counts as absent.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

TEST(ComponentCategoriesWindows, RegisterAsKeysAndLeaveNoTraceWhenRemoved)
{
    const std::string categories = std::string(kClassKey) + "\\Implemented Categories\\";
    // The size includes the terminating null: ten characters plus one.
    ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, kClassKey, nullptr, REG_SZ, "test class", 11), ERROR_SUCCESS);
    ASSERT_EQ(RegisterClassImplCategories(kClass, 2, kCategories), S_OK) << "COM is joined as the call needs";
    EXPECT_TRUE(KeyExists(categories + "{F2A5E1D0-F075-4A3B-9D2F-908B3BFE2DD2}"));
    EXPECT_TRUE(KeyExists(categories + "{A2D2C384-2021-4105-B2A5-13313FEC1789}"));

    // The count of 1 limits the removal to the first array entry, F2A5E1D0, so A2D2C384 has to
    // survive.
    ASSERT_EQ(UnRegisterClassImplCategories(kClass, 1, kCategories), S_OK);
    EXPECT_FALSE(KeyExists(categories + "{F2A5E1D0-F075-4A3B-9D2F-908B3BFE2DD2}"));
    EXPECT_TRUE(KeyExists(categories + "{A2D2C384-2021-4105-B2A5-13313FEC1789}"));
    EXPECT_EQ(UnRegisterClassImplCategories(kClass, 2, kCategories), S_OK) << "an absent one is skipped";
    EXPECT_FALSE(KeyExists(categories + "{A2D2C384-2021-4105-B2A5-13313FEC1789}"));
    EXPECT_TRUE(KeyExists(kClassKey)) << "the class's own key stays";

    // A null list with a non-zero count is refused as a bad argument.
    EXPECT_EQ(RegisterClassImplCategories(kClass, 1, nullptr), E_INVALIDARG);
    // The test works in the real registry, so it has to take away the class key it made. The call
    // after it then runs with no class key at all.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey), ERROR_SUCCESS);
    EXPECT_EQ(UnRegisterClassImplCategories(kClass, 2, kCategories), S_OK) << "a class without categories";
}

} // namespace
