#include "diag/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <map>

#include "diag/lockable_resource.h"
#include "platform/com_class_table.h"
#include "platform/debug_sink.h"
#include "platform/temp_path.h"
#include "tests/diag/log_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_account.h"

namespace {

using Log = LogTest;

const std::string kStars(34, '*');

TEST_F(Log, FileLinesHaveBannerTextCrLfAndNul)
{
    WriteSettings(1, 0x10000040, 1, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    {
        CLog log;
        log.Print(0x10000040, "first %d", 1);
        LogNestingDepth = 1;
        log.PrintString(0x10000040, "second");
        LogNestingDepth = 0;
    }
    const std::string expected = "\r\n" + kStars + "\r\n" +
                                 "**** PID=0x1a2b(/opt/host/scanapp), TID=0x77 ****\r\n" + kStars + "\r\n\r\n" +
                                 Bytes("first 1\r\n\0     second\r\n\0");
    EXPECT_EQ(FileBytes(LogPath()), expected);
}

TEST_F(Log, BannerFollowsTheLastWriterAcrossThreadsAndProcesses)
{
    struct Step { const char* name; DWORD process, thread; std::string banner; };
    const Step steps[] = {
        {"first writer", 0x10, 0x20,
         "\n" + kStars + "\n**** PID=0x10(/opt/host/scanapp), TID=0x20 ****\n" + kStars + "\n\n"},
        {"same writer again", 0x10, 0x20, ""},
        {"another thread", 0x10, 0xab,
         "\n" + kStars + "\n**** PID=0x10(/opt/host/scanapp), TID=0xab ****\n" + kStars + "\n\n"},
        {"another process, same thread id", 0x3c, 0xab,
         "\n" + kStars + "\n**** PID=0x3c(/opt/host/scanapp) ****\n**** TID=0xab ****\n" + kStars + "\n\n"},
    };
    WriteSettings(1, 0x10000040, 2);
    CLogSettings::GetInstance(kDriverClsid);
    CLog log;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        FixedSystem::processId = s.process;
        FixedSystem::threadId = s.thread;
        DebugSinkCapture capture;
        log.PrintString(0x10000040, "x");
        EXPECT_EQ(capture.text(), s.banner + "x\n");
    }
}

TEST_F(Log, MissingModuleNameIsNamedSo)
{
    static constexpr LogSystem kNoModule = {FixedSystem::ProcessId, FixedSystem::ThreadId, FixedSystem::TickCount,
                                            FixedSystem::LocalTime, [](LPSTR, DWORD) -> DWORD { return 0; }};
    ScopedLogSystem noModule(kNoModule);
    WriteSettings(1, 0x10000040, 2);
    CLogSettings::GetInstance(kDriverClsid);
    CLog log;
    DebugSinkCapture capture;
    log.PrintString(0x10000040, "x");
    EXPECT_NE(capture.text().find("PID=0x1a2b(<name not available>), TID=0x77"), std::string::npos);
}

TEST_F(Log, PrintIndentsByNestingDepthAndCutsLongTexts)
{
    WriteSettings(1, 0x10000040, 2);
    CLogSettings::GetInstance(kDriverClsid);
    CLog log;
    SameWriterAsLast();
    struct Case { LONG depth; const char* prefix; };
    for (const Case& c : {Case{2, "          "}, Case{-1, ""}, Case{0, ""}, Case{1, "     "}}) {
        SCOPED_TRACE(c.depth);
        LogNestingDepth = c.depth;
        DebugSinkCapture capture;
        log.Print(0x10000040, "%s", "t");
        EXPECT_EQ(capture.text(), std::string(c.prefix) + "t\n");
    }
    LogNestingDepth = 0;

    DebugSinkCapture capture;
    const std::string huge(20000, 'h');
    log.Print(0x10000040, "%s", huge.c_str());
    EXPECT_EQ(capture.text(), std::string(kLogFormatBufferSize - 1, 'h') + "\n");
}

TEST_F(Log, FilteredOrUnsetLogsWriteNothing)
{
    {
        CLog withoutSettings;
        EXPECT_EQ(withoutSettings.BeginLine(0x80000000), nullptr);
    }
    WriteSettings(1, 0x80000040, 3);
    CLogSettings::GetInstance(kDriverClsid);
    CLog log;
    DebugSinkCapture capture;
    EXPECT_EQ(log.BeginDefaultLine(), nullptr) << "the default mask lacks the default category";
    EXPECT_EQ(log.BeginLine(0x40), nullptr);
    // Formatting this would read through a wild pointer: a filtered line is never formatted.
    log.Print(0x40, "%s", reinterpret_cast<const char*>(16));
    EXPECT_EQ(capture.text(), "");
    CLogSettings::Release();

    WriteSettings(1, 0x10000040, 2);
    CLogSettings::GetInstance(kDriverClsid);
    CLogLine* line = log.BeginDefaultLine();
    ASSERT_NE(line, nullptr) << "a log without settings takes the new instance";
    log.EndLine(line, FALSE);
}

TEST_F(Log, LogNeverUsesSettingsTheProcessLetGoOf)
{
    WriteSettings(1, 0x10000040, 2);
    CLogSettings::GetInstance(kDriverClsid);
    CLog log;
    ASSERT_EQ(CLogSettings::Release(), 0);
    DebugSinkCapture capture;
    log.PrintString(0x10000040, "after the last scanner object");
    EXPECT_EQ(capture.text(), "");

    WriteSettings(1, 0x10000040, 2);
    CLogSettings::GetInstance(kDriverClsid);
    SameWriterAsLast();
    log.PrintString(0x10000040, "with the next one");
    EXPECT_EQ(capture.text(), "with the next one\n");
}

TEST_F(Log, OpenLinesAreDeliveredInOrderWhenTheLogGoes)
{
    WriteSettings(1, 0x10000040, 1, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    SameWriterAsLast();
    {
        CLog log;
        CLogLine* a = log.BeginDefaultLine();
        CLogLine* b = log.BeginDefaultLine();
        *a << "never ended A\n" << '\0';
        *b << "never ended B\n" << '\0';
        CLogLine* c = log.BeginDefaultLine();
        *c << "ended\n" << '\0';
        log.EndLine(c, FALSE);
        log.EndLine(c, FALSE);  // a second end of the same line is ignored
    }
    EXPECT_EQ(FileBytes(LogPath()), Bytes("ended\r\n\0never ended A\r\n\0never ended B\r\n\0"));
}

TEST_F(Log, DefaultFileIsMovraLogInTheTemporaryFolderBesideTheDebugger)
{
    WriteSettings(1, 0x10000040, 3);
    CLogSettings::GetInstance(kDriverClsid);
    SameWriterAsLast();
    DebugSinkCapture capture;
    {
        CLog log;
        log.PrintString(0x10000040, "both");
    }
    char folder[260];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    EXPECT_EQ(FileBytes(std::string(folder) + "movra.log"), Bytes("both\r\n\0"));
    EXPECT_EQ(capture.text(), "both\n");
}

TEST_F(Log, FileIsCreatedPrivateAndNeverThroughALink)
{
    WriteSettings(1, 0x10000040, 1, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    const auto target = state_.path() / "elsewhere";
    std::filesystem::create_symlink(target, LogPath());
    CLog log;
    log.PrintString(0x10000040, "x");
    EXPECT_FALSE(std::filesystem::exists(target));

    std::filesystem::remove(LogPath());
    log.PrintString(0x10000040, "y");
    EXPECT_EQ(std::filesystem::status(LogPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Log, FileThatIsNotThisUsersRegularFileGetsNothingAndNeverBlocks)
{
    WriteSettings(1, 0x10000040, 1, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    CLog log;

    // A FIFO with nobody reading would block an ordinary open for good.
    ASSERT_EQ(::mkfifo(LogPath().c_str(), 0666), 0);
    const auto start = std::chrono::steady_clock::now();
    log.PrintString(0x10000040, "into the pipe");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::filesystem::remove(LogPath());

    if (CanActAsForeignAccount()) {
        std::ofstream(LogPath()).flush();
        ASSERT_EQ(::chown(LogPath().c_str(), kForeignUid, kForeignGid), 0);
        ASSERT_EQ(::chmod(LogPath().c_str(), 0666), 0);
        log.PrintString(0x10000040, "secret line");
        EXPECT_EQ(FileBytes(LogPath()), "");
    }
}

// A sink that keeps each line's bytes up to the count it was given.
class RecordingSink final : public ILogSink {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IUnknown || riid == IID_ILogSink ? static_cast<ILogSink*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT WriteLine(DWORD processId, const char* text, DWORD count) override
    {
        lines.push_back({processId, std::string(text, count)});
        return S_OK;
    }
    std::vector<std::pair<DWORD, std::string>> lines;
};

class RecordingSinkFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IClassFactory || riid == IID_IUnknown ? static_cast<IClassFactory*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return sink.QueryInterface(riid, ppv); }
    HRESULT LockServer(BOOL) override { return S_OK; }
    RecordingSink sink;
};

TEST_F(Log, SinkGetsTheProcessIdAndTheCountWithOneByteMore)
{
    RecordingSinkFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_LogSink, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    WriteSettings(1, 0x10000040, 4);
    CLogSettings::GetInstance(kDriverClsid);
    SameWriterAsLast();
    {
        CLog log;
        log.PrintString(0x10000040, "abc");
    }
    ASSERT_EQ(factory.sink.lines.size(), 1u);
    EXPECT_EQ(factory.sink.lines[0].first, 0x1a2bu);
    EXPECT_EQ(factory.sink.lines[0].second, Bytes("abc\n\0\0")) << "count 6 for three characters";
    CLogSettings::Release();
    CoRevokeClassObject(cookie);
}

TEST_F(Log, TwoProcessesAppendingNeverInterleaveWithinALine)
{
    WriteSettings(1, 0x10000040, 1, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    constexpr int kLines = 150;
    constexpr size_t kWidth = 3000;
    auto writer = [&](char letter) {
        return [&, letter] {
            FixedSystem::processId = static_cast<DWORD>(getpid());  // each process its own banner
            CLog log;
            const std::string text(kWidth, letter);
            for (int i = 0; i < kLines; ++i) log.PrintString(0x10000040, text.c_str());
            return 0;
        };
    };
    ChildProcess a(writer('a')), b(writer('b'));
    ASSERT_EQ(a.Wait(), 0);
    ASSERT_EQ(b.Wait(), 0);

    const std::string file = FileBytes(LogPath());
    std::map<char, int> counts;
    size_t at = 0;
    for (size_t nul; (nul = file.find('\0', at)) != std::string::npos; at = nul + 1) {
        std::string line = file.substr(at, nul - at);
        ASSERT_TRUE(line.ends_with("\r\n")) << "line at byte " << at;
        line.resize(line.size() - 2);
        const std::string text = line.substr(line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1);
        ASSERT_EQ(text.size(), kWidth) << "line at byte " << at;
        ASSERT_EQ(text.find_first_not_of(text[0]), std::string::npos) << "line at byte " << at;
        ++counts[text[0]];
    }
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(counts['a'], kLines);
    EXPECT_EQ(counts['b'], kLines);
}

TEST_F(Log, StuckHolderOfTheFileLockCostsOnlyTheFileCopyAndDeadOneNothing)
{
    WriteSettings(1, 0x10000040, 3, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    SameWriterAsLast();
    Signal held;
    ChildProcess holder([&] {
        CLockableResource lock(LogPath().c_str());
        if (!lock.Lock(0)) return 1;
        held.Raise();
        pause();
        return 0;
    });
    ASSERT_TRUE(held.Await());

    CLog log;
    {
        DebugSinkCapture capture;
        log.PrintString(0x10000040, "while held");
        EXPECT_EQ(capture.text(), "while held\n") << "the other destinations still get the line";
    }
    EXPECT_EQ(FileBytes(LogPath()), "") << "the line skipped the file after the time-out";

    holder.Kill();
    log.PrintString(0x10000040, "after the holder died");
    EXPECT_EQ(FileBytes(LogPath()), Bytes("after the holder died\r\n\0"));
}

TEST_F(Log, LockNameDropsBackslashesColonsAndSlashes)
{
    CLockableResource lock("D:\\logs\\scan.log");
    EXPECT_EQ(lock.lockFile().filename(), "Dlogsscan.log.lock");
    EXPECT_EQ(CLockableResource("/var/tmp/a:b").lockFile().filename(), "vartmpab.lock");
    CLockableResource unnamed("");
    EXPECT_FALSE(unnamed.Lock(0));
    EXPECT_FALSE(lock.Unlock()) << "not held";
    EXPECT_TRUE(lock.Lock(0));
    EXPECT_TRUE(lock.Unlock());
}

TEST_F(Log, GlobalLogServesManyThreadsAtOnce)
{
    WriteSettings(1, 0x10000040, 1, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    constexpr int kThreads = 6, kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) GlobalLog.Print(0x10000040, "thread %d line %d", t, i);
        });
    for (std::thread& t : threads) t.join();
    const std::string file = FileBytes(LogPath());
    EXPECT_EQ(std::count(file.begin(), file.end(), '\0'), kThreads * kLines);
}

} // namespace
