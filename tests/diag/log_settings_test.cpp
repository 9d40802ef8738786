/*
 * Checks how the process-wide log settings are read from the registry, shared and given up again.
 * The usual path is that WriteSettings stores values, GetInstance builds or shares the instance,
 * and the assertions read it back. Values are read only while an instance is built, so a test that
 * changes them must first bring the count to 0 with Release. Later tests register a fake log sink
 * as a COM class to see when it is created, on which thread, and whether its references come back.
 */
#include "diag/log_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/com_class_table.h"
#include "platform/process_ids.h"
#include "tests/diag/log_fixture.h"
#ifndef _WIN32
#include "tests/support/child_process.h"
#endif

namespace {

using LogSettings = LogTest;

// An ordinary level passes when each of its bits is in the mask: 0x10000041 fails against
// 0x10000040 because bit 0x1 is missing. A level without a category gets 0x10000000 added, so 0x40
// is tested as 0x10000040 and fails against 0x80000040. For error levels bit 31 decides alone.
TEST_F(LogSettings, IsEnabledFollowsTheMaskRules)
{
    struct Case { const char* name; DWORD enabled, mask, destination, level; BOOL expected; };
    const Case cases[] = {
        {"error line completed with default detail", 1, 0x80000040, 1, 0x80000000, TRUE},
        {"detail alone gets the default category", 1, 0x80000040, 1, 0x40, FALSE},
        {"category added to the mask", 1, 0x90000040, 1, 0x40, TRUE},
        {"full level in the mask", 1, 0x90000040, 1, 0x10000040, TRUE},
        {"default detail bit not in the mask", 1, 0x90000040, 1, 0x8, FALSE},
        {"level 0 is completed the same way", 1, 0x90000040, 1, 0, FALSE},
        {"error bit not in the mask", 1, 0x10000040, 1, 0x80000040, FALSE},
        {"error passes on bit 31 alone", 1, 0x80000001, 1, 0x80000040, TRUE},
        {"mask 0", 1, 0, 1, 0x80000000, FALSE},
        {"logging off", 0, 0xFFFFFFFF, 1, 0x10000040, FALSE},
        {"no destination", 1, 0xFFFFFFFF, 0, 0x10000040, FALSE},
        {"partial detail", 1, 0x10000040, 2, 0x10000041, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.enabled, c.mask, c.destination);
        auto settings = CLogSettings::GetInstance(kDriverClsid);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->IsEnabled(c.level), c.expected);
        // The count has to reach 0 here, or the next row would share this row's instance and not
        // see its own registry values.
        EXPECT_EQ(CLogSettings::Release(), 0);
    }
}

TEST_F(LogSettings, WithoutAKeyNothingIsEnabled)
{
    // With nothing stored there is still an instance to hold. It reports the default mask
    // 0x80000040, yet even an error level is refused, and a failed GetLogFile leaves the caller's
    // buffer as it was.
    auto settings = CLogSettings::GetInstance(kDriverClsid);
    ASSERT_TRUE(settings);
    for (DWORD level : {0u, 0x8u, 0x10000040u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_FALSE(settings->IsEnabled(level));
    EXPECT_EQ(settings->LogLevel(), 0x80000040u);
    char file[16] = "untouched";
    EXPECT_FALSE(settings->GetLogFile(file, sizeof file));
    EXPECT_STREQ(file, "untouched");
}

TEST_F(LogSettings, CountsScannerObjectsAndReadsTheRegistryAgainAfterTheLast)
{
    EXPECT_FALSE(CLogSettings::GetInstance(GUID_NULL));
    EXPECT_EQ(CLogSettings::Release(), 0) << "a null look-up took no count";

    WriteSettings(1, 0x10000040, 1);
    auto first = CLogSettings::GetInstance(kDriverClsid);
    // GUID_NULL only looks up the present instance and adds no count. The three calls therefore
    // make a count of 2, and the first Release below returns 1.
    auto second = CLogSettings::GetInstance(GUID_NULL);
    auto third = CLogSettings::GetInstance(IID_IUnknown);  // a later id names no new key
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(CLogSettings::Release(), 1);
    EXPECT_EQ(CLogSettings::GetInstance(GUID_NULL), first);

    WriteSettings(1, 0x10000080, 1);
    EXPECT_EQ(first->LogLevel(), 0x10000040u) << "read once, when built";
    EXPECT_EQ(CLogSettings::Release(), 0);
    EXPECT_FALSE(CLogSettings::GetInstance(GUID_NULL));
    EXPECT_EQ(first->LogLevel(), 0x10000040u) << "a holder keeps the old instance intact";
    EXPECT_NE(first->Generation(), CLogSettings::CurrentGeneration());

    auto fresh = CLogSettings::GetInstance(kDriverClsid);
    // The old instance is still held by first, so the new one cannot be given the same address and
    // comparing pointers is reliable.
    EXPECT_NE(fresh, first);
    EXPECT_EQ(fresh->LogLevel(), 0x10000080u);
}

TEST_F(LogSettings, UntrustedValuesAreBoundedAndTerminated)
{
    WriteSettings(1, 0x10000040, 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    // Two bytes stored under a four-byte type: the length must be checked as well as the type, or
    // half a mask would be taken.
    const BYTE shortLevel[2] = {0xFF, 0xFF};
    RegSetValueExA(key, "LogLevel", 0, REG_DWORD, shortLevel, sizeof shortLevel);
    const BYTE noNul[3] = {'a', '.', 'b'};
    RegSetValueExA(key, "LogFile", 0, REG_SZ, noNul, sizeof noNul);
    RegCloseKey(key);

    auto settings = CLogSettings::GetInstance(kDriverClsid);
    EXPECT_EQ(settings->LogLevel(), 0x80000040u) << "only exactly four bytes replace the default";
    char file[260];
    ASSERT_TRUE(settings->GetLogFile(file, sizeof file));
    EXPECT_STREQ(file, "a.b");
    // Room for two characters and the NUL. The name is cut to fit, and the call still reports
    // success.
    char small[3];
    ASSERT_TRUE(settings->GetLogFile(small, sizeof small));
    EXPECT_STREQ(small, "a.");
}

TEST_F(LogSettings, LogFileFillingItsFieldIsTerminatedAndALongerOneIsIgnored)
{
    WriteSettings(1, 0x10000040, 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const std::string full(260, 'x');
    // 260 bytes without a NUL fill the field exactly. The terminator takes the last place, which
    // leaves 259 characters.
    RegSetValueExA(key, "LogFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(full.data()), 260);
    RegCloseKey(key);
    auto settings = CLogSettings::GetInstance(kDriverClsid);
    // Larger than the field, so the cut to 259 can only come from the settings and not from this
    // buffer.
    char file[400];
    ASSERT_TRUE(settings->GetLogFile(file, sizeof file));
    EXPECT_EQ(std::string(file), std::string(259, 'x'));
    CLogSettings::Release();

    WriteSettings(1, 0x10000040, 1, std::string(300, 'y'));
    settings = CLogSettings::GetInstance(kDriverClsid);
    EXPECT_FALSE(settings->GetLogFile(file, sizeof file)) << "a value longer than its field is not read";
}

// A sink component that counts what happens to it.
class CountingSink final : public ILogSink {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ILogSink) {
            *ppv = static_cast<ILogSink*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT WriteLine(DWORD, const char*, DWORD) override { return S_OK; }
    // Starts at 1 for the object itself, which lives inside the factory and is not deleted by
    // Release. A value of 1 at the end thus means that the outside references were returned.
    // Atomic because a second thread takes the sink too.
    std::atomic<ULONG> refs{1};
};

// Lives on a test's stack, so its own reference counts are fixed numbers and free nothing.
// CreateInstance counts its calls, notes the calling thread and hands out the one sink member.
class SinkFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IClassFactory || riid == IID_IUnknown ? static_cast<IClassFactory*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        ++created;
        createdOn = GetCurrentThreadId();
        return sink.QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    int created = 0;
    DWORD createdOn = 0;
    CountingSink sink;
};

TEST_F(LogSettings, SinkIsCreatedOnceOnTheBuildingThreadAndSharedByTheTable)
{
    SinkFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_LogSink, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);

    WriteSettings(1, 0x10000040, 2);
    CLogSettings::GetInstance(kDriverClsid);
    EXPECT_EQ(factory.created, 0) << "no sink bit, no sink";
    CLogSettings::Release();

    // 5 is the file (1) plus the sink (4); the run above used 2, the debugger output alone.
    WriteSettings(1, 0x10000040, 5);
    auto settings = CLogSettings::GetInstance(kDriverClsid);
    CLogSettings::GetInstance(kDriverClsid);
    EXPECT_EQ(factory.created, 1);
    EXPECT_EQ(factory.createdOn, GetCurrentThreadId());

    ComPtr<ILogSink> here = settings->GetSink();
    EXPECT_EQ(here.get(), &factory.sink);
    ComPtr<ILogSink> there;
    std::thread([&] { there = settings->GetSink(); }).join();
    EXPECT_EQ(there.get(), &factory.sink) << "another thread gets it through the table";
    here.reset();
    there.reset();

    // One Release for each of the two counted GetInstance calls. Resetting settings then drops
    // this test's last pointer to the instance, which must happen before refs is compared.
    CLogSettings::Release();
    CLogSettings::Release();
    settings.reset();
    EXPECT_EQ(factory.sink.refs, 1u) << "the instance and the table let go of every reference";
    CoRevokeClassObject(cookie);
}

#ifndef _WIN32
// The child runs this process's own code, which only a fork gives.
TEST_F(LogSettings, ProcessEndsCleanlyWhileTheSinkIsRegistered)
{
    ChildProcess child([this] {
        SinkFactory factory;
        DWORD cookie = 0;
        CoRegisterClassObject(CLSID_LogSink, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        WriteSettings(1, 0x10000040, 6);
        CLogSettings::GetInstance(kDriverClsid);
        GlobalLog.BeginDefaultLine();  // left open: delivered while the process ends
        // std::exit does not unwind this stack, so the factory and its sink stay alive while the
        // static destructors run.
        std::exit(factory.created == 1 ? 0 : 1);  // runs every static destructor
        // Never reached; it gives the lambda its int result.
        return 2;
    });
    EXPECT_EQ(child.Wait(), 0);
}
#endif

TEST_F(LogSettings, MissingSinkComponentLeavesTheOtherSettings)
{
    // The sink bit is set but no class is registered, so there is nothing to create. Only the sink
    // may be lost by that: levels still pass.
    WriteSettings(1, 0x10000040, 4);
    auto settings = CLogSettings::GetInstance(kDriverClsid);
    EXPECT_FALSE(settings->GetSink());
    EXPECT_TRUE(settings->IsEnabled(0x10000040));
}

TEST_F(LogSettings, ConcurrentFirstScannersShareOneInstance)
{
    WriteSettings(1, 0x10000040, 1);
    constexpr int kThreads = 8;
    // Sized beforehand, so each thread writes its own slot and the vector does not grow under
    // them.
    std::vector<std::shared_ptr<CLogSettings>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { got[i] = CLogSettings::GetInstance(kDriverClsid); });
    for (std::thread& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, got[0]);
    // Eight calls took eight counts on the one instance, so the results run from 7 down to 0.
    for (int i = kThreads; i > 0; --i) EXPECT_EQ(CLogSettings::Release(), i - 1);
}

} // namespace
