/*
 * Tests the frame that surrounds a device method: its checks of pointers, session and lock, its
 * mapping of a scan status to a result and an error code, and the trace it logs. The fixture's
 * LampOn plays the method, with the status passed in where a real client would answer. The log
 * runs on a fixed system table, so its lines can be compared character by character. SetUp writes
 * the log settings, then builds the log, then opens the one session that the tests lock and call
 * with; TearDown goes the other way.
 */
#include "driver/method_frame.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "diag/log_settings.h"
#include "diag/log_system.h"
#include "diag/movra_log.h"
#include "driver/map_orb_to_movra_error.h"
#include "platform/debug_sink.h"
#include "tests/driver/driver_fixture.h"
#include "toolkit.h"

namespace {

// The ids and clocks that the lines show.
struct FixedSystem {
    static DWORD ProcessId() { return 0x1a2b; }
    static DWORD ThreadId() { return 0x77; }
    static DWORD TickCount() { return 5000; }
    // The fields are year, month, day of week, day, hour, minute, second, millisecond: the 4 is a
    // Thursday and the 5 the day, which the log shows as 3/5/2026 7:8:9.45.
    static void LocalTime(SYSTEMTIME* t) { *t = {2026, 3, 4, 5, 7, 8, 9, 45}; }
    static DWORD ModuleFileName(LPSTR buffer, DWORD size)
    {
        // snprintf returns the length without the terminator, here 17, as the Windows function
        // does for a name that fits.
        return static_cast<DWORD>(std::snprintf(buffer, size, "/opt/host/scanapp"));
    }
    static constexpr LogSystem kTable = {ProcessId, ThreadId, TickCount, LocalTime, ModuleFileName};
};

constexpr MethodTrace kLampOn{"wendrix::LampOn", 2};

class Frame : public DriverTest {
protected:
    void SetUp() override
    {
        const std::string key = "Software\\Corbrant\\Oxbrite\\Movra\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}";
        SetDword(HKEY_LOCAL_MACHINE, key, "LogEnabled", 1);
        SetDword(HKEY_LOCAL_MACHINE, key, "LogLevel", 0x900000FF);
        SetDword(HKEY_LOCAL_MACHINE, key, "LogDestination", 2);
        CLogSettings::GetInstance(CLSID_scanner);
        log_ = std::make_unique<CLog>();
        // The writer of the next line is the last one: no banner.
        MovraLogWords()[0] = FixedSystem::ThreadId();
        MovraLogWords()[1] = FixedSystem::ProcessId();
        // Own() keeps the device name apart from that of other test processes where the lock's
        // semaphores are shared by the machine.
        opened_ = SessionTable::OpenSessionState(Own("Usbscan5").c_str());
    }
    void TearDown() override
    {
        SessionTable::ReleaseSessionState(opened_.session.get());
        log_.reset();
        CLogSettings::Release();
    }

    // A device method as the scanner object writes one: `status` is what its
    // scan job client answered.
    HRESULT LampOn(DWORD hSession, BYTE* pbSomething, DWORD* pdwErrorCode, nembro_status status)
    {
        // The order of the checks decides which error a caller sees: pointers first, then session
        // and lock, then the status. Each failed check returns at once with what the frame has
        // recorded.
        MethodFrame frame(*log_, kLampOn, hSession, pdwErrorCode);
        if (!frame.CheckPointers({pbSomething})) return frame.Result();
        if (!frame.FindLockedSession()) return frame.Result();
        // The two values passed here are the general error, which the log shows first; the mapping
        // of the status then decides the final code and result.
        if (status != NEMBRO_SUCCESS)
            frame.MapFailure(status, "LampOn", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, kLogErrorCategory);
        return frame.Result();
    }

    DWORD Session() const { return opened_.session->dwSessionID; }
    CScannerLock& Lock() { return opened_.session->Lock; }

    // Declared before `log_`, so it is destroyed after it: the log never runs without the fixed
    // clocks.
    ScopedLogSystem system_{FixedSystem::kTable};
    std::unique_ptr<CLog> log_;
    OpenedSession opened_;
};

TEST_F(Frame, PointerSessionAndLockChecks)
{
    BYTE byte = 0;
    struct Case {
        const char* name;
        bool validHandle;
        bool withPointer;
        bool withCode;
        int locker;  // 0 nobody, 1 this thread, 2 another thread with a thread lock
        HRESULT result;
        DWORD code;
    };
    // Each row spoils one condition and keeps the others good, except the last, where all hold.
    // 0xABCD as the expected code means that the call must not touch it.
    const Case cases[] = {
        {"no code pointer", true, true, false, 1, E_POINTER, 0},
        {"no other pointer: the code is left alone", true, false, true, 1, E_POINTER, 0xABCD},
        {"handle never given out", false, true, true, 1, E_FAIL, TERR_INVALID_SESSION},
        {"device not locked", true, true, true, 0, E_FAIL, TERR_SCANNER_NOT_LOCKED},
        {"thread lock of another thread", true, true, true, 2, E_FAIL, TERR_SCANNER_NOT_LOCKED},
        {"locked by the caller", true, true, true, 1, S_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another thread's lock is given back by that thread, once the call is done.
        std::promise<BOOL> locked;
        // The two promises put the threads in step: `locked` holds the call back until the other
        // thread has the lock, and `done` holds the unlock back until the call was made.
        std::promise<void> done;
        std::thread other;
        if (c.locker == 1) {
            ASSERT_TRUE(Lock().Lock(CScannerLock::kThreadLock, 0));
        } else if (c.locker == 2) {
            other = std::thread([&] {
                locked.set_value(Lock().Lock(CScannerLock::kThreadLock, 0));
                done.get_future().wait();
                Lock().Unlock();
            });
            ASSERT_TRUE(locked.get_future().get());
        }
        DWORD code = 0xABCD;
        // SetUp opened a single session, so the handle one above it stands for one never given
        // out.
        EXPECT_EQ(LampOn(c.validHandle ? Session() : Session() + 1, c.withPointer ? &byte : nullptr,
                         c.withCode ? &code : nullptr, NEMBRO_SUCCESS),
                  c.result);
        if (c.withCode) {
            EXPECT_EQ(code, c.code);
        }
        // The lock is given back after each case, so that the next one starts with the device
        // free.
        if (c.locker == 1) Lock().Unlock();
        if (c.locker == 2) {
            done.set_value();
            other.join();
        }
    }
}

TEST_F(Frame, StatusMapping)
{
    struct Case {
        nembro_status status;
        DWORD code;
        HRESULT result;
    };
    // A result and its code can disagree: the end of a page is S_OK with a nonzero code. The bare
    // numbers 5 and 12 are statuses that map to TERR_UNKNOWN.
    const Case cases[] = {
        {NEMBRO_SUCCESS, 0, S_OK},
        {SCAN_STATUS_INVALID_PARAMETER, TERR_INVALID_PARAMETER, E_FAIL},
        {SCAN_STATUS_NO_RESOURCES, TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_SCONF_BUSY},
        {SCAN_STATUS_INVALID_STATE, TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_SCONF_REJECTED},
        {SCAN_STATUS_NOT_SUPPORTED, TERR_INVALID_PARAMETER, E_FAIL},
        {5, TERR_UNKNOWN, E_FAIL},
        {SCAN_STATUS_END_OF_PAGE, TERR_SCANNER_END_OF_PAGE, S_OK},
        {SCAN_STATUS_JOB_CANCELLED, TERR_CANCEL_PRESSED, E_FAIL},
        {12, TERR_UNKNOWN, E_FAIL},
        {SCAN_STATUS_DATA_ERROR, TERR_CANCEL_PRESSED, MOVRA_E_DEVICE_ABORT},
        {SCAN_STATUS_PIPELINE_ERROR, TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_BDR_IP},
        {SCAN_STATUS_NO_MEMORY, TERR_OUT_OF_MEMORY, E_FAIL},
        {NEMBRO_COMM_FAILURE, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL},
        {NEMBRO_BAD_PARAMETER, TERR_INVALID_PARAMETER, E_FAIL},
        {NEMBRO_INVALID_OBJREF, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL},
        {NEMBRO_NONEXISTENT_OBJECT, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL},
        {NEMBRO_NO_PERMISSION, TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_SCONF_FIREWALL},
        {NEMBRO_SYSTEM_EXCEPTION, TERR_UNKNOWN, E_FAIL},
    };
    // Without the lock the frame would stop at TERR_SCANNER_NOT_LOCKED and never come to the
    // status.
    ASSERT_TRUE(Lock().Lock(CScannerLock::kProcessLock, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        DWORD code = 0xABCD;
        EXPECT_EQ(MapOrbToMovraError(*log_, c.status, &code), c.result);
        EXPECT_EQ(code, c.code);
        // Set again so that the second check cannot pass on what the direct call wrote. For
        // NEMBRO_SUCCESS the method skips the mapping, so the 0 there comes from the frame itself.
        code = 0xABCD;
        BYTE byte = 0;
        EXPECT_EQ(LampOn(Session(), &byte, &code, c.status), c.result) << "through the frame";
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(MapOrbToMovraError(*log_, SCAN_STATUS_NO_RESOURCES, nullptr), E_POINTER);
}

TEST_F(Frame, AFailedStatusInTheLog)
{
    ASSERT_TRUE(Lock().Lock(CScannerLock::kProcessLock, 0));
    // Begun after the lock is taken, so that the text holds just the lines of the one call.
    DebugSinkCapture capture;
    DWORD code = 0;
    BYTE byte = 0;
    LampOn(Session(), &byte, &code, NEMBRO_NO_PERMISSION);
    char session[32];
    std::snprintf(session, sizeof session, "SessionID=0x%x : ", static_cast<unsigned>(Session()));
    // The log counts its ticks from its own start, so the expected value is worked out rather than
    // written down.
    const std::string tick = std::to_string(FixedSystem::TickCount() - GlobalLog.StartTick());
    const std::string in = "     ";
    // The status appears as a signed decimal: -268435440 is 0xF0000010. The error code is 12 in
    // the inner lines and c, its hexadecimal form, in the closing one. The elapsed time is 0
    // because the clock stands at 5000.
    EXPECT_EQ(capture.text(),
              "+++wendrix::LampOn : " + std::string(session) + "3/5/2026 7:8:9.45, LogTick(ms):" + tick + "\n" +
                  in + "LampOn: General Status: hr 80004005, dwErrorCode 12\n" +
                  in + "MapOrbToMovraError: Entry Status: -268435440\n" +
                  in + "MapOrbToMovraError: problem: FIREWALL rejects connection\n" +
                  in + "MapOrbToMovraError: Exit Status: -268435440 *pdwErrorCode 12\n" +
                  "---wendrix::LampOn : " + session +
                  " ERROR: Returned 0x80040222 (MOVRA_E_SCONF_FIREWALL), MovraError=TERR_SCANNER_COMMUNICATION_FAILED "
                  "(c): LogTick(ms): " + tick + ", Elapsed: 0ms\n\n");
}

}  // namespace
