/*
 * Checks what a log line looks like when it arrives at the file, the debugger output and the sink,
 * and when a line is dropped. A test stores settings, takes a counted settings instance, writes
 * through a CLog and compares the exact bytes received. The file gets CR LF and a NUL after each
 * line, while the debugger output shows plain newlines. Process and thread ids come from the
 * fixture's FixedSystem, and a banner appears when they differ from the last writer's, so tests
 * that don't want one call SameWriterAsLast first.
 */
#include "diag/log.h"

#include <gtest/gtest.h>


#include "diag/lockable_resource.h"
#include "platform/com_class_table.h"
#include "platform/debug_sink.h"
#include "platform/temp_path.h"
#include "tests/diag/log_fixture.h"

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
        // The depth is shared state outside the log object: 1 puts five blanks before the text. It
        // is set back to 0 so that later lines are not indented.
        LogNestingDepth = 1;
        log.PrintString(0x10000040, "second");
        LogNestingDepth = 0;
    }
    const std::string expected = "\r\n" + kStars + "\r\n" +
                                 "**** PID=0x1a2b(/opt/host/scanapp), TID=0x77 ****\r\n" + kStars + "\r\n\r\n" +
                                 Bytes("first 1\r\n\0     second\r\n\0");
    // Compared after the log's scope has closed. The banner stands once, since both lines have the
    // same writer, and it carries no NUL of its own.
    EXPECT_EQ(FileBytes(LogPath()), expected);
}

TEST_F(Log, BannerFollowsTheLastWriterAcrossThreadsAndProcesses)
{
    struct Step { const char* name; DWORD process, thread; std::string banner; };
    // The order matters, because each step is judged against the writer left by the one before.
    // The last step keeps thread 0xab and changes only the process, which must still bring a
    // banner, now with PID and TID on separate lines.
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
        // A new capture for each step, so the text holds only that step's output.
        DebugSinkCapture capture;
        log.PrintString(0x10000040, "x");
        EXPECT_EQ(capture.text(), s.banner + "x\n");
    }
}

TEST_F(Log, MissingModuleNameIsNamedSo)
{
    // Same functions as the fixture's except the last, which returns length 0 as a failed module
    // name query does.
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
    // Five blanks for each level: depth 2 gives ten, and a negative depth gives none. The deepest
    // case comes first, so blanks carried over from it would show in the next one.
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
    // The cut leaves one place in the format buffer for the NUL. The newline is added after the
    // cut, so even a shortened line ends properly.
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
    // 0x40 is completed to 0x10000040, and the mask 0x80000040 has no bit 0x10000000.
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
    // One capture spans both halves. The final comparison therefore also proves that the first
    // text was dropped and not kept back for the next instance.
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
        // Opened while two others are still open, so it must be a line of its own. It is ended
        // first and therefore leads the file; the open ones follow in the order they were begun.
        // Text streamed straight into a line needs its NUL written by the caller.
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
    // No file name was stored, which is what selects the default one; 3 asks for file and debugger
    // output together.
    CLogSettings::GetInstance(kDriverClsid);
    SameWriterAsLast();
    DebugSinkCapture capture;
    {
        CLog log;
        log.PrintString(0x10000040, "both");
    }
    char folder[260];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    // GetTempPathA returns the folder with its trailing separator, so the name can be appended
    // directly.
    EXPECT_EQ(FileBytes(std::string(folder) + "movra.log"), Bytes("both\r\n\0"));
    EXPECT_EQ(capture.text(), "both\n");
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
        // Copies exactly count bytes, embedded and trailing NULs included, so that a test can see
        // what lies past the text.
        lines.push_back({processId, std::string(text, count)});
        return S_OK;
    }
    std::vector<std::pair<DWORD, std::string>> lines;
};

// Factory and sink live on the test's stack, so their reference counts are fixed numbers. The
// settings must be released and the class revoked before the test returns.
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
    // Three characters, the newline, the NUL and one byte more make 6. The sink sees a plain
    // newline, not the file's CR LF.
    EXPECT_EQ(factory.sink.lines[0].second, Bytes("abc\n\0\0")) << "count 6 for three characters";
    CLogSettings::Release();
    CoRevokeClassObject(cookie);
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
    // Each line brings exactly one NUL and banners bring none, so 6 threads with 100 lines give
    // 600 however they interleave. GlobalLog is still alive here, so the lines must reach the file
    // without the log being destroyed.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\0'), kThreads * kLines);
}

} // namespace
