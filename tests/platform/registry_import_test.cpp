/*
 * Checks that importing registry text is all or nothing across the roots. The fixture seeds the
 * machine and the user root with a kept key in a private folder; the tests then import text that
 * adds to both roots and deletes the machine's kept key, mostly with a fault in the text, the
 * files or the lock. What happened is read back through the registry calls and from the names left
 * in the folder.
 */
#include "platform/registry_import_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"
#include "tests/support/scoped_state_folder.h"

namespace {

// `state_` is a member, so the private folder is in place before SetUp imports anything and lasts
// until the test is over.
class RegistryImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This first import also creates the registry folder, which the tests that put files there
        // by hand depend on.
        ASSERT_EQ(ImportRegistryText("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Kept]\n\"Mark\"=dword:00000007\n\n"
                                     "[HKEY_CURRENT_USER\\Software\\Kept]\n\"Mark\"=\"user\"\n",
                                     nullptr),
                  ERROR_SUCCESS);
    }

    // Whether `value` under `path` of `root` still reads.
    static bool Has(HKEY root, const char* path, const char* value)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        DWORD size = 0;
        // Asks for the size alone, without a buffer, so the same call serves the number and the
        // string.
        const bool found = RegQueryValueExA(key, value, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return found;
    }
    bool NothingChanged() const
    {
        // Looks at both halves of the good text: its additions must be absent and the key it
        // deletes still present, so applying any one section shows.
        return Has(HKEY_LOCAL_MACHINE, "Software\\Kept", "Mark") && Has(HKEY_CURRENT_USER, "Software\\Kept", "Mark") &&
               !Has(HKEY_LOCAL_MACHINE, "Software\\New", "First") && !Has(HKEY_CURRENT_USER, "Software\\New", "First");
    }
    std::filesystem::path Folder() const { return state_.path() / "registry"; }

    ScopedStateFolder state_;
};

// Sections that would be applied first, then the fault.
const std::string kGoodStart = "REGEDIT4\n\n"
                               "[HKEY_LOCAL_MACHINE\\Software\\New]\n\"First\"=dword:00000001\n\n"
                               "[HKEY_CURRENT_USER\\Software\\New]\n\"First\"=dword:00000001\n\n"
                               "[-HKEY_LOCAL_MACHINE\\Software\\Kept]\n\n";

TEST_F(RegistryImport, AFaultAnywhereChangesNothingAndNamesItsLine)
{
    struct Case {
        const char* name;
        std::string tail;
        std::string error;
    };
    const Case cases[] = {
        {"the machine root deleted", "[-HKEY_LOCAL_MACHINE]\n", "line 11: a root key cannot be deleted: HKEY_LOCAL_MACHINE"},
        {"a root deleted by its short name", "[-hkcu]\n", "line 11: a root key cannot be deleted: hkcu"},
        {"no such root", "[HKEY_NOWHERE\\X]\n\"v\"=dword:1\n", "line 11: no registry root in key HKEY_NOWHERE\\X"},
        {"a value line that does not parse", "[HKLM\\Software\\X]\n\"v\"=dword:xyz\n", "line 12: value line malformed or too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(ImportRegistryText(kGoodStart + c.tail, &error), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(NothingChanged());
    }
}

TEST_F(RegistryImport, ARootThatCannotBeReadStopsTheOthersToo)
{
    // Replaces the user root's file, while the machine root's stays sound.
    std::ofstream(Folder() / "HKEY_CURRENT_USER.reg", std::ios::trunc) << "not a registry file\n";
    std::string error;
    EXPECT_EQ(ImportRegistryText(kGoodStart, &error), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(error, "a registry file cannot be read");
    // NothingChanged() would not do here: it also reads the user root, whose file no longer
    // parses.
    EXPECT_TRUE(Has(HKEY_LOCAL_MACHINE, "Software\\Kept", "Mark"));
    EXPECT_FALSE(Has(HKEY_LOCAL_MACHINE, "Software\\New", "First"));
}

TEST_F(RegistryImport, EveryRootChangesAtOnce)
{
    // The same text with no fault after it, and with null for the error, which a caller may leave
    // out.
    ASSERT_EQ(ImportRegistryText(kGoodStart, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(Has(HKEY_LOCAL_MACHINE, "Software\\New", "First"));
    EXPECT_TRUE(Has(HKEY_CURRENT_USER, "Software\\New", "First"));
    EXPECT_FALSE(Has(HKEY_LOCAL_MACHINE, "Software\\Kept", "Mark"));
    // The deletion names the machine root, so the user's key of the same name stays.
    EXPECT_TRUE(Has(HKEY_CURRENT_USER, "Software\\Kept", "Mark"));
}

TEST_F(RegistryImport, AWriterClearsWhatAKilledWriterLeftOfEveryRoot)
{
    // Names a writer may leave: a root's file with a six-character suffix, or with ".previous".
    // The names below fit neither form and must survive.
    const std::string stale[] = {"HKEY_LOCAL_MACHINE.reg.Ab12Cd", "HKEY_CLASSES_ROOT.reg.x9Y8z7",
                                 "HKEY_CURRENT_USER.reg.previous"};
    const std::string others[] = {"HKEY_LOCAL_MACHINE.reg.longer-name", "notes.txt"};
    for (const std::string& name : stale) std::ofstream(Folder() / name) << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Half";
    for (const std::string& other : others) std::ofstream(Folder() / other) << "x";
    // The text touches the user root alone, yet the leftovers of the other roots must go too.
    ASSERT_EQ(ImportRegistryText("REGEDIT4\n[HKCU\\Software\\T]\n", nullptr), ERROR_SUCCESS);
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(Folder() / name)) << name;
    for (const std::string& other : others) EXPECT_TRUE(std::filesystem::exists(Folder() / other)) << other;
}

TEST_F(RegistryImport, ARootThatCannotBeStagedLeavesTheRootsStagedBeforeItAlone)
{
    // The machine root comes first in the text; the user root's old content
    // cannot be kept aside, so neither may change.
    std::filesystem::create_directories(Folder() / "HKEY_CURRENT_USER.reg.previous" / "inside");
    std::string error;
    // The folder made above is not empty, so it can be neither unlinked nor replaced by renaming a
    // file onto it.
    EXPECT_EQ(ImportRegistryText(kGoodStart, &error), ERROR_WRITE_FAULT);
    EXPECT_EQ(error, "the registry files cannot be written");
    EXPECT_TRUE(NothingChanged());
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        const std::string name = entry.path().filename().string();
        // A staged file left behind, such as HKEY_LOCAL_MACHINE.reg.Ab12Cd, does not end in ".reg"
        // and fails here.
        EXPECT_TRUE(name == ".lock" || name.ends_with(".reg") || name == "HKEY_CURRENT_USER.reg.previous") << name;
    }
}

TEST_F(RegistryImport, ALinkedLockFileIsReportedAsSuchAtOnce)
{
    // Makes room for the link, since create_symlink fails on a name that exists.
    std::filesystem::remove(Folder() / ".lock");
    std::filesystem::create_symlink(state_.path() / "elsewhere", Folder() / ".lock");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_EQ(ImportRegistryText(kGoodStart, &error), ERROR_ACCESS_DENIED);
    EXPECT_EQ(error, "the registry folder or its lock file is not this user's alone, or is a link");
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED)
        << "every writer takes the lock";
    // A reader takes none: the root's file, which only writers replace, is read as it stands.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "not a wait for the lock";
    // The link pointed at nothing, so a file there would mean that the lock was opened through it.
    EXPECT_FALSE(std::filesystem::exists(state_.path() / "elsewhere"));
}

} // namespace
