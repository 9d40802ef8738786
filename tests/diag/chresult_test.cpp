/*
 * Checks the text and the level of the lines that a CHRESULT writes around a method, and the
 * tables that turn error codes into names. Constructing the object writes the +++ line and deepens
 * the nesting; leaving its scope writes the --- line from the result and code set in between. The
 * fixture pins the clock, the ids and the last writer, so whole lines can be compared. A test that
 * needs another mask has to release the settings, write the new values and get the instance again,
 * in that order.
 */
#include "diag/chresult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "diag/error_names.h"
#include "platform/debug_sink.h"
#include "tests/diag/log_fixture.h"

namespace {

class MethodTrace : public LogTest {
protected:
    void SetUp() override
    {
        // Lets level 2 through in both the normal category (0x10000000) and the error category
        // (0x80000000), and sends it to the debugger output that DebugSinkCapture reads.
        WriteSettings(1, 0x90000002, 2);
        CLogSettings::GetInstance(kDriverClsid);
        // The depth is global, so a value left by another test would indent these lines.
        LogNestingDepth = 0;
        FixedSystem::tickCount = 1000;
        SameWriterAsLast();
    }
    void TearDown() override { LogNestingDepth = 0; }

    // Lines show ticks since the log's start, so the expected number depends on when this is
    // called: before the clock is advanced for an entry line, after it for an exit line.
    static std::string Tick() { return std::to_string(FixedSystem::tickCount - GlobalLog.StartTick()); }
    static std::string EntryLine(const std::string& indent, const std::string& session)
    {
        // Month, day and year without padding. The fixed time {2026, 3, 4, 5, 7, 8, 9, 45} has the
        // weekday in third place, so its 4 is not shown and the day is 5.
        return indent + "+++IScanner::ReadScan : " + session + "3/5/2026 7:8:9.45, LogTick(ms):" + Tick() + "\n";
    }
};

TEST_F(MethodTrace, ExitLineNamesResultAndToolkitCode)
{
    struct Case {
        const char* name;
        HRESULT result;
        bool withCode;
        DWORD code;
        const char* middle;  // between " : " of the session and ": LogTick"
    };
    // Codes are shown in hex: 320 as 140, 999 as 3e7. A result other than S_OK gets the ERROR
    // prefix, even S_FALSE. A null code pointer drops both the MovraError part and the MOVRA_E_
    // name.
    const Case cases[] = {
        {"success", S_OK, true, 0, " Returned 0x0, MovraError=none (0)"},
        {"E_FAIL has no MOVRA_E_ name", E_FAIL, true, 4, " ERROR: Returned 0x80004005, MovraError=TERR_SCANNER_NOT_LOCKED (4)"},
        {"toolkit HRESULT", MakeHResult(0x80040035), true, 0,
         " ERROR: Returned 0x80040035 (MOVRA_E_BDR_IP), MovraError=none (0)"},
        {"S_FALSE is marked", S_FALSE, true, 0, " ERROR: Returned 0x1, MovraError=none (0)"},
        {"no code pointer", MakeHResult(0x80040035), false, 0, " ERROR: Returned 0x80040035"},
        {"name with (TMA)", S_OK, true, 320, " Returned 0x0, MovraError=TERR_BACKING_NOT_REMOVED (TMA) (140)"},
        {"unknown code", S_OK, true, 999, " Returned 0x0, MovraError=error string not defined (3e7)"},
        {"end marker is no name", S_OK, true, 0xFFFF, " Returned 0x0, MovraError=error string not defined (ffff)"},
        {"last named code", E_FAIL, true, 701,
         " ERROR: Returned 0x80004005, MovraError=TERR_IMPRINTER_NO_CARTRIDGE (2bd)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugSinkCapture capture;
        DWORD code = 0;
        const std::string entry = EntryLine("", "SessionID=0x2a : ");
        {
            CHRESULT hr("IScanner::ReadScan", 0x2a, c.withCode ? &code : nullptr, 0);
            FixedSystem::tickCount += 250;
            // Set after construction, so the exit line has to read it through the pointer instead
            // of keeping the 0 present at entry.
            code = c.code;
            hr = c.result;
            EXPECT_EQ(static_cast<HRESULT>(hr), c.result);
        }
        const std::string exit =
            "---IScanner::ReadScan : SessionID=0x2a : " + std::string(c.middle) + ": LogTick(ms): " + Tick() +
            ", Elapsed: 250ms\n\n";
        EXPECT_EQ(capture.text(), entry + exit);
        FixedSystem::tickCount = 1000;
    }
}

TEST_F(MethodTrace, FailingCallsUseTheErrorLevel)
{
    CLogSettings::Release();
    WriteSettings(1, 0x10000002, 2);  // error lines filtered out
    CLogSettings::GetInstance(kDriverClsid);
    struct Case { const char* name; HRESULT result; DWORD code; bool exitShown; };
    // The level follows a negative result or a nonzero code, not the ERROR text: S_FALSE is 1,
    // prints ERROR and still passes this mask, while S_OK with code 5 is held back.
    const Case cases[] = {
        {"S_FALSE keeps the normal level", S_FALSE, 0, true},
        {"negative result", E_FAIL, 0, false},
        {"toolkit code set", S_OK, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugSinkCapture capture;
        DWORD code = c.code;
        {
            CHRESULT hr("M", 0, &code, 0);
            hr = c.result;
        }
        EXPECT_EQ(capture.text().find("---M") != std::string::npos, c.exitShown);
        // A filtered exit line must still bring the depth back.
        EXPECT_EQ(LogNestingDepth, 0);
    }
}

TEST_F(MethodTrace, NestedTracesIndentAndSessionZeroIsHidden)
{
    DebugSinkCapture capture;
    {
        CHRESULT outer("Outer", 0, nullptr, 0);
        {
            CHRESULT inner("Inner", 0, nullptr, 0);
            GlobalLog.PrintString(0x10000002, "inside");
        }
    }
    const std::string tick = Tick();
    const std::string date = "3/5/2026 7:8:9.45, LogTick(ms):" + tick + "\n";
    const std::string tail = ": LogTick(ms): " + tick + ", Elapsed: 0ms\n\n";
    // Each open trace adds five spaces, so "inside" at depth 2 has ten. Hiding session 0 leaves
    // the separator's space, hence two before "Returned". The clock stands still, so the elapsed
    // time is 0.
    EXPECT_EQ(capture.text(), "+++Outer : " + date + "     +++Inner : " + date + "          inside\n" +
                                  "     ---Inner :  Returned 0x0" + tail + "---Outer :  Returned 0x0" + tail);
}

TEST_F(MethodTrace, DepthChangesEvenWhenNothingIsLogged)
{
    CLogSettings::Release();
    {
        CHRESULT hr("Quiet", 0, nullptr, 0);
        // Counting whether or not a line is written keeps entry and exit paired if logging is
        // switched while a trace is open.
        EXPECT_EQ(LogNestingDepth, 1);
    }
    EXPECT_EQ(LogNestingDepth, 0);
}

TEST_F(MethodTrace, EntryWithArgument)
{
    DebugSinkCapture capture;
    CHRESULT hr("IScanner::ReadScan", 0, nullptr, 0);
    // Adds an entry line after the constructor's plain one, so the test searches the text instead
    // of comparing it whole.
    hr.LogEntryWithArg("dev0");
    EXPECT_NE(capture.text().find("+++IScanner::ReadScan(dev0) : 3/5/2026"), std::string::npos);
}

TEST(ErrorNames, TablesHoldTheirEntriesInOrder)
{
    EXPECT_STREQ(TerrNameTable[0].name, "none");
    // The end marker sits at index 62, after the named entries 0 to 61.
    EXPECT_EQ(TerrNameTable[62].code, kTerrNameTableEnd);
    EXPECT_STREQ(TerrNameTable[62].name, "");
    EXPECT_EQ(TerrNameTable[46].code, 120) << "the right column follows the left";
    EXPECT_STREQ(TerrCodeName(12), "TERR_SCANNER_COMMUNICATION_FAILED");
    EXPECT_STREQ(TerrCodeName(0x80000000u), "error string not defined");
}

// The search stops at the first match, so a code listed twice would hide the
// later name; each entry must be the one its own code finds.
TEST(ErrorNames, EveryCodeFindsItsOwnName)
{
    for (const TerrName& entry : TerrNameTable) {
        if (entry.code == kTerrNameTableEnd) break;
        SCOPED_TRACE(entry.name);
        // Compares the pointers, not the characters: the lookup must return this entry's own name.
        EXPECT_EQ(TerrCodeName(static_cast<DWORD>(entry.code)), entry.name);
    }
    for (const MovraErrorName& entry : MovraErrorNames) {
        SCOPED_TRACE(entry.name);
        const MovraErrorName* first = std::find_if(std::begin(MovraErrorNames), std::end(MovraErrorNames),
                                                   [&](const MovraErrorName& e) { return e.result == entry.result; });
        EXPECT_EQ(first, &entry);
    }
}

} // namespace
