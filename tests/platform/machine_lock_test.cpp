/*
 * Exercises MachineLock where a lock is a file in a shared folder: how a name becomes a file name,
 * who waits for whom, and which folders and files are refused. Tests that open locks first build a
 * ScopedLockFolder, which names a fresh folder in the environment, where child processes find it
 * too. Threads and children play the other waiters; Signal objects order their steps, and a
 * child's exit code tells which step failed, with 0 for success. Tests that need files or
 * processes of other accounts are skipped where the program cannot act as those.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "platform/last_error.h"
#include "platform/machine_lock.h"
#include "platform/wait_result.h"
#include "platform/win32_error.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_account.h"
#include "tests/support/scoped_state_folder.h"

namespace {

// Points the lock folder at `locks` in a fresh state folder for the test.
class ScopedLockFolder {
public:
    // state_ is built before this body runs, so folder() is valid here. The folder itself is not
    // made: the first Open makes it, or a test plants its own.
    ScopedLockFolder() { ::setenv("QVAIO_LOCK_FOLDER", folder().c_str(), 1); }
    // The variable goes before state_ does, so it does not outlive the folder it names.
    ~ScopedLockFolder() { ::unsetenv("QVAIO_LOCK_FOLDER"); }
    std::filesystem::path folder() const { return state_.path() / "locks"; }
    const std::filesystem::path& root() const { return state_.path(); }

private:
    ScopedStateFolder state_;
};

// Uses lstat, so a symbolic link would show its own mode and not its target's. The mask 07777
// drops the file type but keeps the sticky bit, which 0777 would lose.
mode_t modeOf(const std::filesystem::path& p)
{
    struct stat st{};
    lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(MachineLock, ANameBecomesOneFileNameAndNeverAPath)
{
    struct Case {
        const char* name;
        const char* file;
    };
    // Bytes outside the plain set turn into % and two hex digits: in "a b%" the space is 0x20 and
    // the percent sign 0x25, hence "a%20b%25". Escaping the percent sign too keeps "a b" and
    // "a%20b" from sharing a file.
    const Case cases[] = {
        {"Global\\OX_VKL", "qvaio-Global%5COX_VKL"},
        {"..", "qvaio-%2E%2E"},
        {".", "qvaio-%2E"},
        {"../../etc/passwd", "qvaio-%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"},
        {"a b%", "qvaio-a%20b%25"},
        {"\xFF", "qvaio-%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(MachineLock::FileName(c.name), c.file) << c.name;
    // Escaped in full, 300 slashes would take 6 + 900 = 906 characters, more than the 255 bytes a
    // file name may have on Linux. The short form must still tell 300 slashes from 301, so cutting
    // the name off would not do.
    const std::string longName = MachineLock::FileName(std::string(300, '/'));
    EXPECT_EQ(longName.rfind("qvaio-~", 0), 0u);
    EXPECT_LT(longName.size(), 255u);
    EXPECT_EQ(longName.find('/'), std::string::npos);
    EXPECT_NE(longName, MachineLock::FileName(std::string(301, '/')));
}

TEST(MachineLock, ANameWithSlashesAndDotsLocksOnlyItsOwnFileWhichGoesWithTheLock)
{
    ScopedLockFolder locks;
    // Makes "../etc/passwd", if it were taken as a path from the lock folder, lead into a folder
    // that exists, so that a stray file could really appear there and show up in the listing
    // below.
    std::filesystem::create_directory(locks.root() / "etc");
    std::vector<std::unique_ptr<MachineLock>> held;
    for (const char* name : {"../etc/passwd", "..", "a/b", "Global\\..\\x"}) {
        SCOPED_TRACE(name);
        // The locks stay in the vector because a file stands only while its lock is held; dropping
        // one here would remove its file before the listing.
        held.push_back(MachineLock::Open(name));
        ASSERT_TRUE(held.back());
        EXPECT_EQ(held.back()->Wait(0), WAIT_OBJECT_0);
    }
    std::set<std::filesystem::path> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(locks.root())) found.insert(e.path());
    // The whole tree under the root is compared, so a file too many outside the lock folder fails
    // the test as surely as a missing one.
    const std::set<std::filesystem::path> expected = {
        locks.root() / "etc",
        locks.folder(),
        locks.folder() / "qvaio-%2E%2E%2Fetc%2Fpasswd",
        locks.folder() / "qvaio-%2E%2E",
        locks.folder() / "qvaio-a%2Fb",
        locks.folder() / "qvaio-Global%5C%2E%2E%5Cx",
    };
    EXPECT_EQ(found, expected);
    // Both modes are exact. A usual umask of 022 would turn 0666 into 0644 and shut other accounts
    // out, so the modes asked for at creation are not enough by themselves.
    EXPECT_EQ(modeOf(locks.folder()), 01777u) << "sticky and world-writable";
    EXPECT_EQ(modeOf(locks.folder() / "qvaio-a%2Fb"), 0666u) << "other accounts open the same file";
    for (auto& lock : held) EXPECT_TRUE(lock->Release());
    EXPECT_TRUE(std::filesystem::is_empty(locks.folder())) << "a free lock file is left to nobody";
}

TEST(MachineLock, ExcludesEveryOtherWaiterAndIsNotReentrant)
{
    ScopedLockFolder locks;
    auto lock = MachineLock::Open("Global\\Scanner");
    ASSERT_TRUE(lock);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(lock->Release()) << "not held yet";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    ASSERT_EQ(lock->Wait(0), WAIT_OBJECT_0);
    // Opened after the Wait above, since it is a held lock that makes Open report
    // ERROR_ALREADY_EXISTS. Open still succeeds; the error is only news for the caller.
    auto same = MachineLock::Open("Global\\Scanner");
    ASSERT_TRUE(same);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "held";
    EXPECT_EQ(lock->Wait(0), WAIT_TIMEOUT) << "a count of one";
    EXPECT_EQ(same->Wait(30), WAIT_TIMEOUT);

    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        // Waits on the very object that the main thread holds, so a hold belongs to the object and
        // not to a thread. The waiter's own Release is what lets `same` take the lock after the
        // join.
        taken = lock->Wait(INFINITE) == WAIT_OBJECT_0;
        lock->Release();
    });
    // Gives the waiter time to block. A thread that starts late leaves `taken` false as well, so a
    // slow machine cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
    EXPECT_TRUE(lock->Release()) << "from another thread than the waiter";
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(same->Wait(0), WAIT_OBJECT_0);
    same.reset();  // closing the handle gives the lock back
    EXPECT_EQ(lock->Wait(0), WAIT_OBJECT_0);
}

TEST(MachineLock, IsSharedWithAnotherProcessAndFreedWhenItsHolderIsKilled)
{
    ScopedLockFolder locks;
    auto lock = MachineLock::Open("Global\\Shared");
    ASSERT_TRUE(lock);
    Signal held;
    ChildProcess holder([&] {
        auto mine = MachineLock::Open("Global\\Shared");
        if (!mine || mine->Wait(0) != WAIT_OBJECT_0) return 1;
        // Raised only once the lock is taken, so the parent's short wait after Await is sure to
        // meet a held lock.
        held.Raise();
        for (;;) pause();
    });
    ASSERT_TRUE(held.Await());
    EXPECT_EQ(lock->Wait(30), WAIT_TIMEOUT);
    holder.Kill();
    // The holder looped until it was killed and released nothing, so the lock must end with the
    // process. The two seconds leave the system time to clean up after it.
    EXPECT_EQ(lock->Wait(2000), WAIT_OBJECT_0);
}

TEST(MachineLock, AHeldLockDoesNotLeakToAForkedChild)
{
    ScopedLockFolder locks;
    int pids[2];
    ASSERT_EQ(pipe(pids), 0);
    // The holder forks a child that lives on, then ends without releasing.
    ChildProcess holder([&] {
        auto mine = MachineLock::Open("Global\\Forked");
        if (!mine || mine->Wait(0) != WAIT_OBJECT_0) return 1;
        // The new child inherits its parent's open descriptors. A lock tied to one of them would
        // last as long as this child, which sleeps until it is killed.
        const pid_t child = fork();
        if (child == 0)
            for (;;) pause();
        (void)!write(pids[1], &child, sizeof child);
        // _exit runs no destructors, so `mine` does not release the lock; only the end of the
        // process can free it.
        _exit(0);
    });
    pid_t orphan = 0;
    ASSERT_EQ(read(pids[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
    EXPECT_EQ(holder.Wait(), 0);
    auto lock = MachineLock::Open("Global\\Forked");
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->Wait(2000), WAIT_OBJECT_0) << "the forked child kept its parent's lock";
    // The orphan is a grandchild that no ChildProcess looks after, which is why its pid came
    // through the pipe. Without this it would sleep on after the test.
    kill(orphan, SIGKILL);
    close(pids[0]);
    close(pids[1]);
}

TEST(MachineLock, RefusesAFolderOrFileThatOthersCouldTurnElsewhere)
{
    ScopedLockFolder locks;
    EXPECT_FALSE(MachineLock::Open(""));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

    const std::filesystem::path elsewhere = locks.root() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // The link leads to a real folder, so following it would work; the refusal must come from
    // looking at the link itself.
    std::filesystem::create_directory_symlink(elsewhere, locks.folder());
    EXPECT_FALSE(MachineLock::Open("x")) << "the folder is a symbolic link";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    std::filesystem::remove(locks.folder());

    std::filesystem::create_directory(locks.folder());
    // Without the sticky bit, any account could remove or rename a held lock's file and put
    // another in its place. An explicit chmod sets the mode, as the umask would have trimmed it at
    // creation.
    chmod(locks.folder().c_str(), 0777);
    EXPECT_FALSE(MachineLock::Open("x")) << "world-writable without the sticky bit";
    chmod(locks.folder().c_str(), 01777);

    // The folder is acceptable again, so the refusal can only be due to the file. The link dangles
    // on purpose: an open that followed it and created the file would leave "target" behind.
    std::filesystem::create_symlink(elsewhere / "target", locks.folder() / MachineLock::FileName("linked"));
    EXPECT_FALSE(MachineLock::Open("linked")) << "the lock file is a symbolic link";
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "target"));
    EXPECT_TRUE(MachineLock::Open("x"));
}

// Whatever stands at a lock file's name that is no plain file is told with
// its type, so that a host can name it rather than report a wait.
TEST(MachineLock, CheckFileTellsWhatStandsAtTheNameWhenItIsNoPlainFile)
{
    ScopedLockFolder locks;
    ASSERT_TRUE(MachineLock::Open("x"));  // makes the folder
    const auto at = [&](const char* name) { return locks.folder() / MachineLock::FileName(name); };
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> plant;
        DWORD check;
        mode_t type;  // of what stands there, for ERROR_ACCESS_DENIED
    };
    // The order matters: "link" points at the file that the "plain" case has made. It thus leads
    // to a good plain file and must still be reported as a link.
    const Case cases[] = {
        {"missing", [](const std::filesystem::path&) {}, ERROR_SUCCESS, 0},
        {"plain", [](const std::filesystem::path& p) { std::FILE* f = std::fopen(p.c_str(), "w"); std::fclose(f); },
         ERROR_SUCCESS, 0},
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, ERROR_ACCESS_DENIED,
         S_IFDIR},
        {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, ERROR_ACCESS_DENIED,
         S_IFIFO},
        {"link", [&](const std::filesystem::path& p) { std::filesystem::create_symlink(at("plain"), p); },
         ERROR_ACCESS_DENIED, S_IFLNK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(at(c.name));
        struct stat found{};
        EXPECT_EQ(MachineLock::CheckFile(c.name, &found), c.check);
        if (c.check == static_cast<DWORD>(ERROR_ACCESS_DENIED)) {
            EXPECT_EQ(found.st_mode & S_IFMT, c.type);
        }
    }
}

TEST(MachineLock, RefusesAFolderThatNeitherRootNorThisUserOwns)
{
    if (!CanActAsForeignAccount()) GTEST_SKIP() << "needs an account to hand the folder to";
    ScopedLockFolder locks;
    struct Case {
        const char* name;
        mode_t mode;
    };
    // Another account's folder, however it is made: one kept closed fails
    // every lock, one left open lets its owner remove a held lock's file.
    const Case cases[] = {{"0755", 0755}, {"sticky 1777", 01777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directory(locks.folder());
        ASSERT_EQ(chown(locks.folder().c_str(), kForeignUid, kForeignGid), 0);
        ASSERT_EQ(chmod(locks.folder().c_str(), c.mode), 0);
        EXPECT_FALSE(MachineLock::Open("x"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_OWNER));
        // CheckFolder gives the same reason as the failed Open, without a lock being opened.
        EXPECT_EQ(MachineLock::CheckFolder(), static_cast<DWORD>(ERROR_INVALID_OWNER));
        // Each round needs the name free, and so does the folder made after the loop, which must
        // belong to the test's own account.
        std::filesystem::remove_all(locks.folder());
    }
    // A sticky folder of root's, as the system's own lock folder is.
    std::filesystem::create_directory(locks.folder());
    ASSERT_EQ(chmod(locks.folder().c_str(), 01777), 0);
    EXPECT_EQ(MachineLock::CheckFolder(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(MachineLock::Open("x"));
}

// Whatever stands under the name when a wait begins, a wait that fails says
// why, never what an earlier call left.
TEST(MachineLock, AWaitThatFailsSetsItsOwnError)
{
    ScopedLockFolder locks;
    // Opened before anything is planted, so that the failure comes from Wait and not from Open. A
    // free lock has no file, which leaves the name open for planting.
    auto lock = MachineLock::Open("Planted");
    ASSERT_TRUE(lock);
    const std::filesystem::path file = locks.folder() / MachineLock::FileName("Planted");
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(file); }},
        {"a symbolic link", [&] { std::filesystem::create_symlink(locks.root() / "target", file); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0666), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        // A marker that no case expects: if Wait failed without setting an error, ERROR_BUSY would
        // still be there.
        SetLastError(ERROR_BUSY);
        EXPECT_EQ(lock->Wait(0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        std::filesystem::remove(file);
    }
    EXPECT_FALSE(std::filesystem::exists(locks.root() / "target"));
    // The same object that failed three times works once the name is clear, so a failed wait
    // leaves nothing behind in it.
    EXPECT_EQ(lock->Wait(0), WAIT_OBJECT_0);
}

// A waiter blocked on a file that has since lost its name to another takes
// the lock of the file the name leads to, not the one it waited on.
TEST(MachineLock, AWaiterWhoseFileWasReplacedWaitsForTheFileTheNameLeadsTo)
{
    ScopedLockFolder locks;
    auto first = MachineLock::Open("Replaced");
    auto waiter = MachineLock::Open("Replaced");
    auto second = MachineLock::Open("Replaced");
    ASSERT_TRUE(first && waiter && second);
    ASSERT_EQ(first->Wait(0), WAIT_OBJECT_0);
    std::atomic<bool> taken{false};
    std::thread waiting([&] { taken = waiter->Wait(INFINITE) == WAIT_OBJECT_0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::filesystem::path file = locks.folder() / MachineLock::FileName("Replaced");
    // A rename moves the name and not the lock: `first` still holds the file, now called "aside",
    // and the waiter is still blocked on it. The lock's own name is free for a new file.
    std::filesystem::rename(file, locks.folder() / "aside");
    ASSERT_EQ(second->Wait(0), WAIT_OBJECT_0) << "on a new file under the name";
    // Frees the old file and so lets the waiter have it. The waiter must then notice that the name
    // leads to the file `second` holds, and wait again; otherwise two would hold the lock at once.
    EXPECT_TRUE(first->Release());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken) << "the lock of a file the name no longer leads to counts for nothing";
    EXPECT_TRUE(second->Release());
    waiting.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(std::filesystem::exists(locks.folder() / "aside")) << "a holder removes only the name's own file";
    EXPECT_TRUE(waiter->Release());
}

// The group goes first, because after setuid the process no longer has the right to change it.
// There is no way back from this for the process, so it is called only in children.
bool BecomeAccount(uid_t uid, gid_t gid) { return ::setgid(gid) == 0 && ::setuid(uid) == 0; }

// Whoever owns a lock file may remove it from the sticky folder, so a lock on
// another account's file is worth nothing: a free one is refused, or replaced
// by root with a file of its own that the stranger cannot remove.
TEST(MachineLock, AnotherAccountsLockFileNeverBreaksAHeldLock)
{
    if (!CanActAsForeignAccount()) GTEST_SKIP() << "needs other accounts to make and hold lock files";
    ScopedLockFolder locks;
    ASSERT_TRUE(MachineLock::Open("Dev"));  // makes the folder
    // Lets the other accounts pass through the root to the lock folder without being able to list
    // the root.
    ASSERT_EQ(chmod(locks.root().c_str(), 0711), 0);
    const std::filesystem::path file = locks.folder() / MachineLock::FileName("Dev");

    struct Planted {
        const char* name;
        mode_t mode;
    };
    // The last one stays for root to find.
    const Planted planted[] = {{"closed to others", 0600}, {"open to all, as a lock file is", 0666}};
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        std::filesystem::remove(file);
        ChildProcess planter([&] {
            if (!BecomeAccount(kForeignUid, kForeignGid)) return 1;
            // O_EXCL makes sure that the planter owns the file, and fchmod then sets the mode free
            // of the umask.
            const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
            return fd >= 0 && ::fchmod(fd, p.mode) == 0 ? 0 : 2;
        });
        ASSERT_EQ(planter.Wait(), 0);
        ChildProcess refused([&] {
            if (!BecomeAccount(kSecondForeignUid, kSecondForeignGid)) return 1;
            auto lock = MachineLock::Open("Dev");
            if (!lock) return 2;
            // Open succeeds and the wait is what fails: the file's owner is judged when the lock
            // is to be taken. The error must be WAIT_FAILED, since a time-out would suggest a
            // holder that is not there.
            if (lock->Wait(0) != WAIT_FAILED) return 3;
            if (GetLastError() != static_cast<DWORD>(ERROR_INVALID_OWNER)) return 4;
            struct stat found{};
            return MachineLock::CheckFile("Dev", &found) == static_cast<DWORD>(ERROR_INVALID_OWNER) &&
                           found.st_uid == kForeignUid
                       ? 0
                       : 5;
        });
        EXPECT_EQ(refused.Wait(), 0) << "a free file of a stranger's, which this account may not remove";
    }

    struct stat found{};
    EXPECT_EQ(MachineLock::CheckFile("Dev", &found), static_cast<DWORD>(ERROR_SUCCESS)) << "root replaces it";
    auto lock = MachineLock::Open("Dev");
    ASSERT_TRUE(lock);
    ASSERT_EQ(lock->Wait(0), WAIT_OBJECT_0);
    struct stat st{};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "root's own file in the stranger's place";
    ChildProcess breaker([&] {
        if (!BecomeAccount(kForeignUid, kForeignGid)) return 1;
        // The file is now root's and the folder is sticky, so the stranger's unlink has to fail.
        // Its own attempt at the lock then times out like any waiter's and does not fail.
        if (::unlink(file.c_str()) == 0) return 2;
        auto mine = MachineLock::Open("Dev");
        return mine && mine->Wait(0) == WAIT_TIMEOUT ? 0 : 3;
    });
    EXPECT_EQ(breaker.Wait(), 0);
    EXPECT_TRUE(lock->Release());

    // A stranger that holds the lock keeps others waiting, not failing, and
    // hands it over when it lets go.
    Signal held, timedOut, letGo;
    ChildProcess holder([&] {
        if (!BecomeAccount(kForeignUid, kForeignGid)) return 1;
        auto mine = MachineLock::Open("Dev");
        if (!mine || mine->Wait(0) != WAIT_OBJECT_0) return 2;
        held.Raise();
        if (!letGo.Await()) return 3;
        return mine->Release() ? 0 : 4;
    });
    ASSERT_TRUE(held.Await());
    ChildProcess waiter([&] {
        if (!BecomeAccount(kSecondForeignUid, kSecondForeignGid)) return 1;
        auto mine = MachineLock::Open("Dev");
        if (!mine || mine->Wait(30) != WAIT_TIMEOUT) return 2;
        struct stat found{};
        // The file belongs to a stranger here as well, but a held one is a reason to wait and not
        // an error. Only a free file is refused for its owner.
        if (MachineLock::CheckFile("Dev", &found) != static_cast<DWORD>(ERROR_SUCCESS)) return 4;  // it is held
        timedOut.Raise();
        return mine->Wait(5000) == WAIT_OBJECT_0 ? 0 : 3;
    });
    ASSERT_TRUE(timedOut.Await());
    // Sent only after the waiter has timed out once, so that the waiter sees the lock both held
    // and handed over.
    letGo.Raise();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(waiter.Wait(), 0);
}

// Every release removes the lock file, so accounts that take turns make it
// anew over and over: a contended lock must wait for its holder, never fail,
// however the file comes and goes between them.
TEST(MachineLock, TwoAccountsTakingTurnsAlwaysWaitForEachOther)
{
    if (!CanActAsForeignAccount()) GTEST_SKIP() << "needs two other accounts to take turns on one lock";
    ScopedLockFolder locks;
    ASSERT_TRUE(MachineLock::Open("Turns"));  // makes the folder
    ASSERT_EQ(chmod(locks.root().c_str(), 0711), 0);
    constexpr int kRounds = 400;
    // Far beyond one holder's turn: a wait that runs out is a fault too.
    constexpr DWORD kWaitMs = 10000;
    // Ends a child that hangs, so that the test stays bounded.
    constexpr unsigned kChildSeconds = 60;
    // Holders at once, across both children: never more than one.
    auto* holders = static_cast<std::atomic<int>*>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(holders, MAP_FAILED);
    new (holders) std::atomic<int>(0);
    Signal ready[2];
    const auto takeTurns = [&](uid_t uid, gid_t gid, Signal& mine, Signal& other) {
        // SIGALRM ends the process by default, so a child that hangs counts as failed when its
        // exit is checked.
        alarm(kChildSeconds);
        if (!BecomeAccount(uid, gid)) return 1;
        auto lock = MachineLock::Open("Turns");
        if (!lock) return 2;
        // Each child raises its own signal and then awaits the other's, so neither runs through
        // its rounds before the other is ready.
        mine.Raise();
        if (!other.Await()) return 3;
        int failed = 0, timedOut = 0, shared = 0;
        for (int round = 0; round < kRounds; ++round) {
            const DWORD result = lock->Wait(kWaitMs);
            if (result == WAIT_FAILED) ++failed;
            if (result == WAIT_TIMEOUT) ++timedOut;
            // Without the lock there is nothing to count or release, so the round ends here.
            if (result != WAIT_OBJECT_0) continue;
            // fetch_add returns the count before the addition: 0 means this holder is alone, 1
            // that the other account is inside too.
            if (holders->fetch_add(1) != 0) ++shared;
            // Gives up the processor while holding the lock, which makes it likelier that the
            // other child tries for it just then.
            sched_yield();
            // Must come before Release: the next holder may enter at once and would otherwise
            // still count this one.
            holders->fetch_sub(1);
            if (!lock->Release()) ++failed;
        }
        if (failed + timedOut + shared == 0) return 0;
        std::fprintf(stderr, "account %u: %d of %d waits failed, %d timed out, %d shared the lock\n",
                     static_cast<unsigned>(uid), failed, kRounds, timedOut, shared);
        return 4;
    };
    ChildProcess first([&] { return takeTurns(kForeignUid, kForeignGid, ready[0], ready[1]); });
    ChildProcess second([&] { return takeTurns(kSecondForeignUid, kSecondForeignGid, ready[1], ready[0]); });
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    munmap(holders, sizeof(std::atomic<int>));
    EXPECT_TRUE(std::filesystem::is_empty(locks.folder()))
        << "the last holder removed its file, and no temporary one is left";
}

TEST(MachineLock, UsesTheSystemsLockFolderWhenNoneIsConfigured)
{
    ::unsetenv("QVAIO_LOCK_FOLDER");
    // Asks only for the path and opens no lock, so the system's real folder is left untouched.
    EXPECT_EQ(MachineLock::Folder(), std::filesystem::path("/run/lock"));
}

} // namespace
