/*
 * Drives the registry tool through RunTool and checks its exit status and output against the state
 * it leaves. A key file goes in through import and comes back through export, single values are
 * set, queried and deleted, and bad input must be refused. Two tests also open keys with the Reg
 * calls directly, so the tool is not checked only against itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry.h"
#include "tests/support/scoped_state_folder.h"
#include "tests/support/tool_run.h"

namespace {

ToolRun qvreg(const std::string& args) { return RunTool(QVREG_PATH, args); }

// Export is compared with this text character for character, so it must stay in the form the tool
// writes: value order, lower-case hex, blank lines and the key without values included.
const char* const kDeviceFile =
    "REGEDIT4\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Corbrant\\Oxbrite\\Movra\\{6AD93CD3-430A-46D4-AA03-BA0F9BCF489A}]\n"
    "\"LogEnabled\"=dword:00000001\n"
    "\"LogFile\"=\"D:\\\\logs\\\\scan.log\"\n"
    "\"Raw\"=hex:00,ff\n"
    "\"Names\"=hex(7):61,00,62,00,00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Corbrant\\Oxbrite\\Movra\\{6AD93CD3-430A-46D4-AA03-BA0F9BCF489A}\\Empty]\n"
    "\n";

TEST(Qvreg, ImportThenExportGivesTheSameText)
{
    ScopedStateFolder state;
    const auto file = state.path() / "in.reg";
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the tool reads it.
    std::ofstream(file) << kDeviceFile;
    ASSERT_EQ(qvreg("import '" + file.string() + "'").status, 0);
    ToolRun exported = qvreg("export 'HKLM\\Software\\Corbrant\\Oxbrite\\Movra\\{6AD93CD3-430A-46D4-AA03-BA0F9BCF489A}'");
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.out, kDeviceFile);

    // What the tool imported is what the driver's own calls read.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "Software\\Corbrant\\Oxbrite\\Movra\\{6AD93CD3-430A-46D4-AA03-BA0F9BCF489A}", 0,
                            KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    DWORD enabled = 0, size = sizeof enabled;
    EXPECT_EQ(RegQueryValueExA(key, "LogEnabled", nullptr, nullptr, reinterpret_cast<BYTE*>(&enabled), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(enabled, 1u);
    RegCloseKey(key);
}

TEST(Qvreg, SetQueryAndDeleteOneValue)
{
    ScopedStateFolder state;
    struct Case { const char* set; const char* query; };
    const Case cases[] = {
        {"REG_DWORD 0x10000040", "REG_DWORD 0x10000040\n"},
        {"REG_DWORD 3", "REG_DWORD 0x3\n"},
        {"REG_SZ '/tmp/scan log.txt'", "REG_SZ /tmp/scan log.txt\n"},
        {"REG_BINARY 00ff10", "REG_BINARY 00ff10\n"},
        {"REG_MULTI_SZ one two", "REG_MULTI_SZ one two\n"},
    };
    // Each round sets the same value name with another type, so a set must replace both type and
    // data of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(qvreg(std::string("set 'HKCU\\Software\\T' Value ") + c.set).status, 0);
        // Root, key and value are spelt otherwise than in the set, so the lookup must accept the
        // long root name and ignore case.
        EXPECT_EQ(qvreg("query 'HKEY_CURRENT_USER\\software\\t' value").out, c.query);
    }
    EXPECT_EQ(qvreg("delete 'HKCU\\Software\\T' Value").status, 0);
    EXPECT_NE(qvreg("query 'HKCU\\Software\\T' Value").status, 0);
}

TEST(Qvreg, RefusesBadInputWithAStatus)
{
    ScopedStateFolder state;
    const auto file = state.path() / "bad.reg";
    std::ofstream(file) << "REGEDIT4\n[HKEY_NOWHERE\\X]\n";
    EXPECT_NE(qvreg("import '" + file.string() + "'").status, 0);
    // One more than 0xFFFFFFFF, the largest number a DWORD holds.
    EXPECT_NE(qvreg("set 'HKLM\\X' v REG_DWORD 0x100000000").status, 0);
    EXPECT_NE(qvreg("set 'HKLM\\X' v REG_BINARY 0g").status, 0);
    EXPECT_EQ(qvreg("frobnicate").status, 2);
    // A device that never ends is refused once it passes a root file's size.
    EXPECT_EQ(qvreg("import /dev/zero").status, 1);
    HKEY key = nullptr;
    // The refused sets above named this key; it must not exist, not even empty.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "X", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

} // namespace
