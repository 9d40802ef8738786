/*
 * Runs the tool through RunTool and judges it by exit status and printed text. One test adds
 * entries, lists them and looks one up through the library's own table calls; the other expects
 * refused commands to leave the list empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/net_device_table.h"
#include "tests/support/scoped_state_folder.h"
#include "tests/support/tool_run.h"

namespace {

ToolRun qvnetdev(const std::string& args) { return RunTool(QVNETDEV_PATH, args); }

TEST(Qvnetdev, AddsAndListsWhatTheStoreFinds)
{
    ScopedStateFolder state;
    EXPECT_EQ(qvnetdev("list").out, "");
    EXPECT_EQ(qvnetdev("add '{5A1D2C3B-1111-4222-8333-444455556666}' 00:11:22:33:44:55 10.0.0.5").status, 0);
    EXPECT_EQ(qvnetdev("add - 66:77:88:99:aa:bb scanner.example").status, 0);
    // The same MAC, spelt with dashes, updates the first entry instead of adding a third: it keeps
    // its GUID and place, and takes the new address and spelling.
    EXPECT_EQ(qvnetdev("add - 00-11-22-33-44-55 10.0.0.6").status, 0) << "the first device moved";
    ToolRun listed = qvnetdev("list");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "{5A1D2C3B-1111-4222-8333-444455556666} 00-11-22-33-44-55 10.0.0.6\n"
                          "- 66:77:88:99:aa:bb scanner.example\n");

    std::vector<NetDeviceEntry> entries;
    ASSERT_EQ(ReadNetDeviceTable(entries), NetDeviceTableStatus::Ok);
    std::optional<NetDeviceEntry> found = FindNetDevice(entries, "{5a1d2c3b-1111-4222-8333-444455556666}", "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->address, "10.0.0.6");
}

TEST(Qvnetdev, RefusesBadEntriesAndUsage)
{
    ScopedStateFolder state;
    EXPECT_EQ(qvnetdev("add - - 10.0.0.5").status, 1) << "neither GUID nor MAC";
    EXPECT_EQ(qvnetdev("add g m 'two words'").status, 1);
    // Too few arguments are a usage error, status 2; a complete entry that is refused gives 1.
    EXPECT_EQ(qvnetdev("add g m").status, 2);
    EXPECT_EQ(qvnetdev("").status, 2);
    EXPECT_EQ(qvnetdev("list").out, "");
}

} // namespace
