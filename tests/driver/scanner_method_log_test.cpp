// The lines the hardware-property, SPF and control-panel methods write, at
// their levels: wide texts as the host gave them, each "General Status" line
// in its own words. The object runs in the test's process on a session whose
// client reaches no device, so every device read fails.
#include <gtest/gtest.h>

#include <vector>

#include "driver/scanner.h"
#include "driver/session_table.h"
#include "platform/task_memory.h"
#include "scanclient/nembro_scan.h"
#include "tests/diag/levelled_lines.h"
#include "tests/diag/log_fixture.h"
#include "toolkit.h"

namespace {

// Each level is a single bit, so a settings mask can pick out one of them; the expected lines
// below carry the level they are written at.
constexpr DWORD kEntry = 0x2, kDetail = 0x8, kProgress = 0x40, kError = 0x80000000;
// Lines inside a method trace are indented one level.
const std::string kIn = "     ";

class ScannerMethodLog : public LogTest {
protected:
    // The folder variable has to be set before the session's lock is taken. The lock is a process
    // lock, so it holds for whichever thread of the test calls the scanner.
    ScannerMethodLog()
    {
        // The Linux lock's folder; Windows locks by a semaphore's name.
        SetTestEnvironment("QVAIO_LOCK_FOLDER", (state_.path() / "locks").string());
        opened_ = SessionTable::OpenSessionState("LogScan");
        EXPECT_TRUE(opened_.session->Lock.Lock(CScannerLock::kProcessLock, 0));
        opened_.session->State.pNembroScan = std::make_unique<NembroScan>("", kIoTypeNetwork);
    }
    // The session goes first, while the lock folder is still set; clearing the variable then keeps
    // it out of later tests.
    ~ScannerMethodLog() override
    {
        SessionTable::ReleaseSessionState(opened_.session.get());
        SetTestEnvironment("QVAIO_LOCK_FOLDER", std::nullopt);
    }

    DWORD session() const { return opened_.session->dwSessionID; }

    // The lines of `step` on a scanner object of its own, level by level.
    template <class Step>
    std::vector<LoggedLine> linesOf(Step step)
    {
        // The first callable prepares the log for one mask, the second runs the step under it. The
        // step therefore runs several times in one test and has to leave the session as it found
        // it.
        return LinesAtEachLevel(
            [this](DWORD mask) {
                // Drops the remaining references to the settings, so that GetInstance below takes
                // up the mask just written and not the one from the previous level.
                while (CLogSettings::Release() > 0) {}
                WriteSettings(1, mask, kLogDestinationDebugger);
                CLogSettings::GetInstance(kDriverClsid);
                SameWriterAsLast();
            },
            [&] {
                // A new scanner for each run keeps object state from leaking between levels; the
                // session in opened_ is still shared by all of them.
                CScanner scanner(nullptr);
                step(scanner);
            });
    }

    OpenedSession opened_;
};

TEST_F(ScannerMethodLog, PropertyAndSpfMethods)
{
    char16_t tag[] = u"CCD Type";
    // Kept outside the step, so the checks after linesOf see the answers of its last run.
    struct Answers {
        HRESULT property, spf, noSpf;
    } answers{};
    const std::vector<LoggedLine> got = linesOf([&](CScanner& scanner) {
        DWORD code = 0;
        // Starts as null because CoTaskMemFree accepts null, so the free below is harmless even if
        // no string comes back. A returned string belongs to the caller.
        LPWSTR text = nullptr;
        answers.property = scanner.GetHWPropString(session(), reinterpret_cast<LPWSTR>(tag), &text, &code);
        CoTaskMemFree(text);
        BYTE file[16] = {};
        answers.spf = scanner.GetSPFData(session(), sizeof file, file, &code);
        // A size of 0 takes a different way out than the 16 bytes above: both answer E_FAIL, but
        // this one logs TERR_SPF_NOT_SUPPORTED instead of the communication failure.
        answers.noSpf = scanner.GetSPFData(session(), 0, file, &code);
    });
    EXPECT_EQ(answers.property, S_OK);
    EXPECT_EQ(answers.spf, E_FAIL);
    EXPECT_EQ(answers.noSpf, E_FAIL);
    // The lines stand in call order. The same size text is expected twice, once at kEntry and once
    // at kProgress, and hr 80004005 is E_FAIL in hexadecimal.
    ExpectLines(got, {
        {kProgress, kIn + "GetHWPropValue pszTagString CCD Type"},
        {kProgress, kIn + "GetHWPropString SL_SCANNER_VENDOR 0 "},
        {kProgress, kIn + "GetHWPropValue ppszString t size 8 8 "},
        {kEntry, kIn + "GetSPFData: SPF file Size 16"},
        {kProgress, kIn + "GetSPFData: SPF file Size 16"},
        {kDetail, kIn + "GetSPFData: SPF file TERR_SCANNER_COMMUNICATION_FAILED"},
        {kProgress, kIn + "GetSPFData: SPF file General Status: hr 80004005, dwErrorCode 12"},
        {kEntry, kIn + "GetSPFData exit:  SPF file Size 16"},
        {kProgress, kIn + "GetSPFData: SPF file TERR_SPF_NOT_SUPPORTED dwSize 0"},
    });
}

TEST_F(ScannerMethodLog, ControlPanelMethods)
{
    char16_t entry[] = u"Scan to PC";
    const std::vector<LoggedLine> got = linesOf([&](CScanner& scanner) {
        DWORD code = 0, value = 0, bytes = 0;
        CONTROL_PANEL_CAPABILITIES caps{};
        // The capabilities cannot be read, and this is the one call here that logs at kError. The
        // value and string calls that follow find no supported bits (== 0) and give up at
        // kProgress.
        EXPECT_EQ(scanner.GetControlPanelCapabilities(session(), &caps, &code), E_FAIL);
        EXPECT_EQ(scanner.GetControlPanelValue(session(), 8, &value, &code), E_FAIL);
        EXPECT_EQ(scanner.SetControlPanelValue(session(), 4, 1, &code), E_FAIL);
        LPWSTR text = nullptr;
        EXPECT_EQ(scanner.GetControlPanelString(session(), 1, &text, &bytes, &code), E_FAIL);
        EXPECT_EQ(scanner.SetControlPanelString(session(), 2, reinterpret_cast<LPWSTR>(entry), 4, &code), E_FAIL);
        EXPECT_EQ(scanner.SetControlPanelDestinationString(session(), 3, reinterpret_cast<LPWSTR>(entry), &code),
                  E_FAIL);
        // A null text must reach the log as "(null)"; the call above logs its text directly after
        // pszString, with no space between.
        EXPECT_EQ(scanner.SetControlPanelDestinationString(session(), 0, nullptr, &code), E_FAIL);
    });
    // Seven calls, seven lines: each failure is reported once, with the variable or index that was
    // asked for.
    ExpectLines(got, {
        {kError, kIn + "GetControlPanelCapabilities: General Status (2): hr 80004005, dwErrorCode 12"},
        {kProgress, kIn + "GetControlPanelValue ControlPanelCaps.dwSupportedValues) == 0 dwVariable 8"},
        {kProgress, kIn + "SetControlPanelValue ControlPanelCaps.dwSupportedValues) == 0 dwVariable 4"},
        {kProgress, kIn + "GetControlPanelString ControlPanelCaps.dwSupportedStrings) == 0 dwVariable 1"},
        {kProgress, kIn + "SetControlPanelString ControlPanelCaps.dwSupportedStrings) == 0 dwVariable 2"},
        {kProgress, kIn + "SetControlPanelDestinationString not supported dwIndex 3 pszStringScan to PC"},
        {kProgress, kIn + "SetControlPanelDestinationString not supported dwIndex 0 pszString(null)"},
    });
}

// The hardware values by tag (the two support queries inside their traces),
// the reservation of a local and of a network device, and the adapter's
// records: what each answers and the lines it writes.
TEST_F(ScannerMethodLog, PropertyValueReservationAndAdapterMethods)
{
    char16_t hardware[] = u"HardwareProperty", adf[] = u"ADF", qpx[] = u"QPX", ccd[] = u"CCD Type", lamp[] = u"Lamp";
    struct Answer {
        HRESULT result;
        DWORD code;
        // Lets the whole vector be compared in one check, which also catches a missing or an extra
        // answer.
        bool operator==(const Answer&) const = default;
    };
    std::vector<Answer> answers;
    const std::vector<LoggedLine> got = linesOf([&](CScanner& scanner) {
        // The step runs again for each level; without this the answers of all the runs would pile
        // up instead of the 13 expected.
        answers.clear();
        DWORD code = 0, value = 0;
        // Values in braces are evaluated from left to right, so code is read after the call has
        // written it. It is not reset between calls: the 0 expected for CCD Type, right after the
        // QPX failure, shows that a success writes the code too.
        for (char16_t* tag : {hardware, adf, qpx, ccd, lamp})
            answers.push_back({scanner.GetHWPropValue(session(), reinterpret_cast<LPWSTR>(tag), &value, &code), code});
        // The session is not marked as a network device yet, so this pair only logs its no-op
        // lines and succeeds without a device.
        answers.push_back({scanner.JobReserveHW(session(), 0, &code), code});
        answers.push_back({scanner.JobReleaseHW(session(), &code), code});
        // The same two calls now take the network path: the reservation needs the device and
        // fails, while the release still answers S_OK.
        opened_.session->State.dwIOType = kIoTypeNetwork;
        answers.push_back({scanner.JobReserveHW(session(), 0, &code), code});
        answers.push_back({scanner.JobReleaseHW(session(), &code), code});
        // Back to a local device, or the next level's run would start on the network path and its
        // first reservation would fail.
        opened_.session->State.dwIOType = 0;
        TEMPLATE_CAPABILITIES templ{};
        MEDIA_CAPABILITIES media{};
        QPX3_CAPABILITIES qpx3{};
        answers.push_back({scanner.GetTemplateCapabilities(session(), 0, &templ, &code), code});
        // Template 2 is turned down as a parameter and adds no line of its own; the single pair of
        // template lines expected below comes from template 0. The media call accepts 2 and logs
        // it as POSITIVE.
        answers.push_back({scanner.GetTemplateCapabilities(session(), 2, &templ, &code), code});
        answers.push_back({scanner.GetMediaCapabilities(session(), 2, &media, &code), code});
        answers.push_back({scanner.GetQPX3Capabilities(session(), &qpx3, &code), code});
    });
    // The codes tell apart three kinds of failure that all answer E_FAIL: a device that cannot be
    // reached, an unknown tag such as Lamp, and a parameter out of range.
    EXPECT_EQ(answers, (std::vector<Answer>{
                           {S_OK, 0},                                 // HardwareProperty
                           {E_FAIL, TERR_SCANNER_COMMUNICATION_FAILED},  // ADF
                           {E_FAIL, TERR_SCANNER_COMMUNICATION_FAILED},  // QPX
                           {S_OK, 0},                                 // CCD Type
                           {E_FAIL, TERR_INVALID_PROPERTY},           // Lamp
                           {S_OK, 0},                                 // a local device's reservation
                           {S_OK, 0},                                 // and its release
                           {E_FAIL, TERR_SCANNER_COMMUNICATION_FAILED},  // a network device's reservation
                           {S_OK, 0},                                 // nothing held to release
                           {E_FAIL, TERR_SCANNER_COMMUNICATION_FAILED},  // template 0
                           {E_FAIL, TERR_INVALID_PARAMETER},          // template 2
                           {E_FAIL, TERR_SCANNER_COMMUNICATION_FAILED},  // slides
                           {E_FAIL, TERR_SCANNER_COMMUNICATION_FAILED},  // the adapter's record
                       }));
    // The ADF and QPX lines carry five more spaces than kIn because their queries run inside a
    // second, nested trace. The status is printed as a signed number: -268435452 is 0xF0000004.
    // HardwareProperty succeeds without a line, so the list starts with ADF.
    ExpectLines(got, {
        {kError, kIn + "     GetHWPropValue ADF Error:  nembro_status -268435452"},
        {kError, kIn + "     GetHWPropValue QPX Error:  nembro_status -268435452"},
        {kProgress, kIn + "GetHWPropValue pszTagString CCD Type pdwValue 0"},
        {kProgress, kIn + "GetHWPropValue pszTagString Lamp Key not found (benign problem)"},
        {kProgress, kIn + "JobReserveHW: entry"},
        {kProgress, kIn + "JobReserveHW: non-network, no-op lock parser, urs semaphore = 3 (Start)"},
        {kProgress, kIn + "JobReleaseHW: entry"},
        {kProgress, kIn + "JobReleaseHW: non-network, no-op release parser, m_URS_SW_semaphore 1"},
        {kProgress, kIn + "JobReserveHW: entry"},
        {kError, kIn + "JobReserveHW: Failure"},
        {kProgress, kIn + "JobReserveHW: General Status: hr 80004005, dwErrorCode 9"},
        {kEntry, kIn + "JobReserveHW: Exiting"},
        {kProgress, kIn + "JobReleaseHW: entry"},
        {kEntry, kIn + "JobReleaseHW"},
        {kError, kIn + "GetTemplateCapabilities: General Status: hr 80004005, dwErrorCode 12"},
        {kProgress, kIn + "GetTemplateCapabilities: Problem pdwErrorCode: 12"},
        {kProgress, kIn + "Requested media: POSITIVE"},
        {kError, kIn + "GetMediaCapabilities: General Status: hr 80004005, dwErrorCode 12"},
        {kProgress, kIn + "GetMediaCapabilities: Problem pdwErrorCode: 12"},
        {kError, kIn + "GetQPX3Capabilities: General Status: hr 80004005, dwErrorCode 12"},
        {kProgress, kIn + "GetQPX3Capabilities: Problem pdwErrorCode: 12"},
    });
}

}  // namespace
