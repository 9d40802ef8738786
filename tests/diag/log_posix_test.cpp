// The log file and its lock as the Linux build makes them: a private file
// that is never reached through a link or written when another account's,
// and the lock file that serialises processes, which the kernel releases
// when its holder dies.
#include "diag/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "diag/lockable_resource.h"
#include "platform/debug_sink.h"
#include "tests/diag/log_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_account.h"

namespace {

using Log = LogTest;

TEST_F(Log, FileIsCreatedPrivateAndNeverThroughALink)
{
    WriteSettings(1, 0x10000040, 1, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    const auto target = state_.path() / "elsewhere";
    // The link dangles, so an open that followed it and created the file would make `elsewhere`
    // appear.
    std::filesystem::create_symlink(target, LogPath());
    CLog log;
    log.PrintString(0x10000040, "x");
    EXPECT_FALSE(std::filesystem::exists(target));

    // Removes the link itself. The same log then writes again, so a refused open must not silence
    // later lines.
    std::filesystem::remove(LogPath());
    log.PrintString(0x10000040, "y");
    // Exactly 0600: a bit for the group or for others fails the test.
    EXPECT_EQ(std::filesystem::status(LogPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Only a log that writes the default file asks for the temporary folder,
// which that call makes: the several logs of a scan that write elsewhere or
// nowhere leave the folder alone.
TEST_F(Log, TemporaryFolderIsAskedForOnlyByALogThatWritesItsFile)
{
    // The settings below name no file, so a log that writes one falls back to movra.log in this
    // folder.
    const auto temporary = state_.path() / "tmp";
    // Destination 1 is the file, 2 the debugger and 3 both.
    WriteSettings(1, 0x10000040, 2);
    CLogSettings::GetInstance(kDriverClsid);
    DebugSinkCapture capture;
    {
        CLog log;
        log.PrintString(0x10000040, "debugger only");
    }
    // Shows that a line really was written; without it the missing folder would prove nothing.
    EXPECT_NE(capture.text(), "");
    EXPECT_FALSE(std::filesystem::exists(temporary));
    // The instance has to go first, or the values written next would not be read.
    CLogSettings::Release();

    WriteSettings(1, 0x10000040, 3);
    CLogSettings::GetInstance(kDriverClsid);
    SameWriterAsLast();
    {
        CLog log;
        log.PrintString(0x10000040, "file too");
    }
    // In the file a line ends in CR, LF and a NUL byte, while the debugger gets a bare LF. Bytes()
    // keeps the NUL written in the literal and drops the literal's own terminator.
    EXPECT_EQ(FileBytes((temporary / "movra.log").string()), Bytes("file too\r\n\0"));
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

    // Giving a file to another account takes privileges, so this half runs only where the process
    // has them.
    if (CanActAsForeignAccount()) {
        std::ofstream(LogPath()).flush();
        ASSERT_EQ(::chown(LogPath().c_str(), kForeignUid, kForeignGid), 0);
        // The mode lets anyone write, so the file can stay empty only because of its owner.
        ASSERT_EQ(::chmod(LogPath().c_str(), 0666), 0);
        log.PrintString(0x10000040, "secret line");
        EXPECT_EQ(FileBytes(LogPath()), "");
    }
}

TEST_F(Log, TwoProcessesAppendingNeverInterleaveWithinALine)
{
    WriteSettings(1, 0x10000040, 1, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    constexpr int kLines = 150;
    constexpr size_t kWidth = 3000;
    // The letter is captured by value, since the parameter is gone once the outer lambda returns.
    auto writer = [&](char letter) {
        return [&, letter] {
            FixedSystem::processId = static_cast<DWORD>(getpid());  // each process its own banner
            CLog log;
            const std::string text(kWidth, letter);
            for (int i = 0; i < kLines; ++i) log.PrintString(0x10000040, text.c_str());
            return 0;
        };
    };
    // Both are started before either is waited for, so that their writes compete for the file.
    ChildProcess a(writer('a')), b(writer('b'));
    ASSERT_EQ(a.Wait(), 0);
    ASSERT_EQ(b.Wait(), 0);

    const std::string file = FileBytes(LogPath());
    std::map<char, int> counts;
    size_t at = 0;
    // A record is the text, CR, LF and a NUL: 3003 bytes when no banner comes first.
    for (size_t nul; (nul = file.find('\0', at)) != std::string::npos; at = nul + 1) {
        std::string line = file.substr(at, nul - at);
        ASSERT_TRUE(line.ends_with("\r\n")) << "line at byte " << at;
        line.resize(line.size() - 2);
        // A banner comes before the text within the same record, so the text is what follows the
        // last newline. It must be 3000 times one letter; another length or a mix means that two
        // writers crossed.
        const std::string text = line.substr(line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1);
        ASSERT_EQ(text.size(), kWidth) << "line at byte " << at;
        ASSERT_EQ(text.find_first_not_of(text[0]), std::string::npos) << "line at byte " << at;
        ++counts[text[0]];
    }
    // Nothing may follow the last NUL, such as half a record.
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
        // Raised after the lock is taken; the parent waits for it, so its first line surely meets
        // a held lock.
        held.Raise();
        // Keeps the lock without ever releasing it, until the parent kills this process.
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
    // FileBytes() also gives an empty text for a missing file, so this holds whether or not the
    // file was created.
    EXPECT_EQ(FileBytes(LogPath()), "") << "the line skipped the file after the time-out";

    holder.Kill();
    log.PrintString(0x10000040, "after the holder died");
    // The skipped line is not made up for later: the file begins with the new one.
    EXPECT_EQ(FileBytes(LogPath()), Bytes("after the holder died\r\n\0"));
}

TEST_F(Log, LockNameDropsBackslashesColonsAndSlashes)
{
    CLockableResource lock("D:\\logs\\scan.log");
    // The characters are dropped, not replaced, so paths such as /a/b and /ab share one lock file
    // and wait for each other.
    EXPECT_EQ(lock.hold().lockFile.filename(), "Dlogsscan.log.lock");
    EXPECT_EQ(CLockableResource("/var/tmp/a:b").hold().lockFile.filename(), "vartmpab.lock");
    CLockableResource unnamed("");
    // An empty path leaves no name to lock, so the call fails instead of pretending to hold
    // something.
    EXPECT_FALSE(unnamed.Lock(0));
    EXPECT_FALSE(lock.Unlock()) << "not held";
    EXPECT_TRUE(lock.Lock(0));
    EXPECT_TRUE(lock.Unlock());
}

}  // namespace
