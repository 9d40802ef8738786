/*
 * Checks the error reporting from its parts up to the printed line. Module names are registered in
 * a table whose index is the module's id, and a kind number is turned into text. MSD_FormatReport
 * joins both with a message and up to six integer values. The last test goes the whole way, from
 * registering a module to the text on standard output.
 */
#include "broker/transport/os/msd_error.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The numbering has gaps: 20, 127 and 129 lie right beside named kinds and must still give the
// fallback text, as must negative numbers.
TEST(MSD_ErrorKindName, NamedKindsAndTheRest)
{
    struct Case {
        int32_t kind;
        const char* text;
    } const cases[] = {
        {0, "Generic Error"},      {5, "No Handles"},      {6, "Out of Memory"},   {9, "Invalid Parameter"},
        {16, "Error Repeat"},      {19, "Service Missing"}, {128, "User Specified"}, {20, "Unknown Error"},
        {127, "Unknown Error"},    {129, "Unknown Error"},  {-1, "Unknown Error"},   {INT32_MIN, "Unknown Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_STREQ(MSD_ErrorKindName(c.kind), c.text);
    }
}

TEST(MSD_ModuleTable, FillsInOrderAndRefusesTheEntryPastTheLast)
{
    auto table = std::make_unique<MSD_ModuleTable>();
    for (int32_t i = 0; i < kOSModuleTableSize; ++i) ASSERT_EQ(table->add("M", i), i);
    // The loop has filled the table, so there is no id left to give. The second refusal shows that
    // a failed add leaves the table just as full.
    EXPECT_EQ(table->add("one too many", 0), -1);
    EXPECT_EQ(table->add("and again", 0), -1);
}

TEST(MSD_ModuleTable, NamesOnlyRegisteredModules)
{
    MSD_ModuleTable table;
    ASSERT_EQ(table.add("YTA", 0), 0);
    // A null name still uses up an entry and gets id 1, yet name(1) reads the same as an id that
    // was never given out.
    ASSERT_EQ(table.add(nullptr, 0), 1);
    EXPECT_STREQ(table.name(0), "YTA");
    EXPECT_STREQ(table.name(1), "(null)");
    EXPECT_STREQ(table.name(2), "(null)");
    EXPECT_STREQ(table.name(-1), "(null)");
    EXPECT_STREQ(table.name(kOSModuleTableSize), "(null)");
}

TEST(MSD_RegisterModule, GivesTheIdOfTheEntryItFilled)
{
    // The start value -2 is neither a valid id nor the -1 of a full table, so the checks below
    // prove that the id was written.
    int32_t first = -2, second = -2;
    MSD_RegisterModule(&first, "first", 1);
    MSD_RegisterModule(&second, "second", 2);
    ASSERT_GE(first, 0);
    // The table is shared by the whole process and may already hold entries, so the test relies on
    // consecutive ids and not on first being 0.
    EXPECT_EQ(second, first + 1);
    EXPECT_STREQ(MSD_Modules().name(second), "second");
}

// Placeholders take these in order. In the second slot -2 prints as 37777777776 under %o, its 32
// bits read as unsigned; 255 in the third prints as 00FF under %04X. A seventh placeholder finds
// nothing left and prints 0.
const MSD_ReportValues kValues = {{11, -2, 255, 4, 5, 6}};

TEST(MSD_FormatReport, FillsIntegerPlaceholdersAndLeavesEverythingElse)
{
    struct Case {
        const char* name;
        const char* message;
        const char* line;
    } const cases[] = {
        {"plain", "broken", "ERROR - Module YTA, SubID 3, Bad State: broken\n"},
        {"values in order", "%d %i %x", "ERROR - Module YTA, SubID 3, Bad State: 11 -2 ff\n"},
        {"unsigned, octal, upper, width", "%u|%o|%04X|%-3d|", "ERROR - Module YTA, SubID 3, Bad State: 11|37777777776|00FF|4  |\n"},
        {"length modifiers read 32 bits", "%ld %lld %hx", "ERROR - Module YTA, SubID 3, Bad State: 11 -2 ff\n"},
        {"percent sign", "100%% done", "ERROR - Module YTA, SubID 3, Bad State: 100% done\n"},
        {"text placeholders stay as text", "arg '%s' at %p%n", "ERROR - Module YTA, SubID 3, Bad State: arg '%s' at %p%n\n"},
        {"a seventh value reads 0", "%d%d%d%d%d%d%d", "ERROR - Module YTA, SubID 3, Bad State: 11-22554560\n"},
        {"huge width is capped", "%999999999d.", "ERROR - Module YTA, SubID 3, Bad State:                               11.\n"},
        {"trailing percent", "odd %", "ERROR - Module YTA, SubID 3, Bad State: odd %\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MSD_FormatReport("ERROR - ", "YTA", 3, MSD_BadState, c.message, kValues), c.line);
    }
}

TEST(MSD_FormatReport, ModuleNameAndKindAreNeverFormats)
{
    // The module name's %s%n must come out as plain text, kind 200 has no name, and a null message
    // prints as (null).
    EXPECT_EQ(MSD_FormatReport("ASSERT ERROR - ", "%s%n", -1, 200, nullptr, kValues),
              "ASSERT ERROR - Module %s%n, SubID -1, Unknown Error: (null)\n");
}

TEST(MSD_FormatReport, LongReportIsCutToTheBufferKeepingItsLineFeed)
{
    const std::string message(1000, 'x');
    const std::string line = MSD_FormatReport("ERROR - ", "YTA", 0, 0, message.c_str(), kValues);
    EXPECT_EQ(line.size(), kOSReportBufferSize - 1);
    // The cut takes characters from the message and not the line feed, so a following report still
    // starts on its own line.
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.rfind("ERROR - Module YTA, SubID 0, Generic Error: xxx", 0), 0u);

    const std::string name(1000, 'n');
    const std::string cut = MSD_FormatReport("ERROR - ", name.c_str(), 0, 0, "lost", kValues);
    EXPECT_EQ(cut.size(), kOSReportBufferSize - 1);
    // Here the name alone overruns the buffer, so the cut falls before the message and none of it
    // is left.
    EXPECT_EQ(cut.find("lost"), std::string::npos);
}

TEST(MSD_ReportError, WritesTheLineToStandardOutput)
{
    int32_t module = -1;
    MSD_RegisterModule(&module, "TST", 0);
    ASSERT_GE(module, 0);
    ::testing::internal::CaptureStdout();
    MSD_ReportError(module, 7, MSD_InvalidParameter, "bad %d", 42);
    // A condition other than 0 holds and writes nothing, which is why three calls give two lines.
    MSD_ReportAssert(1, module, 7, MSD_InvalidParameter, "holds");
    MSD_ReportAssert(0, module, 8, MSD_Deadlock, "fails");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ERROR - Module TST, SubID 7, Invalid Parameter: bad 42\n"
              "ASSERT ERROR - Module TST, SubID 8, Deadlock: fails\n");
}

}  // namespace
