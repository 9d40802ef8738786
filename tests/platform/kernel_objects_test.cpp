/*
 * Checks named semaphores, shared sections, file locks and the path helpers against the real
 * system, often with a second process. Object names are derived from the user and the current
 * state folder, so each test creates its ScopedStateFolder before it uses a name. Some tests plant
 * an object directly through the POSIX calls, then check that the platform class refuses to open
 * it. Signal orders the steps between parent and child, and the child's exit code carries its
 * verdict.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>

#include "platform/file_lock.h"
#include "platform/kernel_object_name.h"
#include "platform/module_file_name.h"
#include "platform/named_semaphore.h"
#include "platform/shared_section.h"
#include "platform/temp_path.h"
#include "platform/wait_result.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_account.h"
#include "tests/support/scoped_state_folder.h"

namespace {

TEST(KernelObjectName, IsPerUserPerStateFolderAndBounded)
{
    ScopedStateFolder a;
    const std::string inA = KernelObjectName("D:logs/scan.log");
    // The search starts at 1 to pass over the leading slash. A further slash, such as the one in
    // the given name, must not survive, since POSIX object names allow just the first.
    EXPECT_EQ(inA.find('/', 1), std::string::npos);
    EXPECT_NE(inA.find(std::to_string(geteuid())), std::string::npos);
    {
        ScopedStateFolder b;
        EXPECT_NE(KernelObjectName("D:logs/scan.log"), inA);
    }
    // With the inner folder gone the outer one is in force again, and the name is the same as
    // before.
    EXPECT_EQ(KernelObjectName("D:logs/scan.log"), inA);
    EXPECT_LE(KernelObjectName(std::string(1000, 'n')).size(), 240u);
}

TEST(NamedSemaphore, TimedWaitAndMaximumCount)
{
    ScopedStateFolder state;
    auto sem = NamedSemaphore::Create("Sem", 1, 1);
    ASSERT_TRUE(sem);
    EXPECT_FALSE(sem->Release()) << "already at its maximum";
    EXPECT_EQ(sem->Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(sem->Wait(20), WAIT_TIMEOUT);
    EXPECT_TRUE(sem->Release());
    EXPECT_FALSE(NamedSemaphore::Create("", 1, 1));
    // A starting count of 2 cannot fit under a maximum of 1.
    EXPECT_FALSE(NamedSemaphore::Create("Bad", 2, 1));
}

TEST(NamedSemaphore, IsSharedWithOtherProcessesOfTheSameName)
{
    ScopedStateFolder state;
    auto sem = NamedSemaphore::Create("CrossProcess", 1, 1);
    ASSERT_TRUE(sem);
    // Takes the single count before the child starts, so the child has to find the semaphore busy.
    ASSERT_EQ(sem->Wait(0), WAIT_OBJECT_0);
    Signal checked, released;
    ChildProcess child([&] {
        // The name already exists, so the starting count given here must not refill the semaphore.
        auto other = NamedSemaphore::Create("CrossProcess", 1, 1);
        bool busy = other && other->Wait(0) == WAIT_TIMEOUT;
        // Raised before the result is judged, so the parent is not left waiting when the child is
        // about to fail.
        checked.Raise();
        released.Await();
        if (!busy) return 1;
        // The exit code separates the cases: 1 means the semaphore was not seen as busy, 2 means
        // the parent's release never arrived.
        return other->Wait(5000) == WAIT_OBJECT_0 ? 0 : 2;
    });
    ASSERT_TRUE(checked.Await());
    sem->Release();
    released.Raise();
    EXPECT_EQ(child.Wait(), 0);
}

// How another account may have left a named object before this user opens it.
struct Stranger {
    const char* name;
    bool foreignOwner;  // made by another account (needs root to stage)
    // Applied with chmod after creation, so the process's umask cannot narrow it.
    mode_t mode;
};
const Stranger kStrangers[] = {
    {"made by another account, private to it", true, 0600},
    {"made by another account, open to all", true, 0666},
    {"this user's, but open to every account", false, 0666},
};

// Gives the object file at `file` the stranger's owner and mode; false when
// this machine does not allow staging it.
bool Stage(const std::string& file, const Stranger& s)
{
    // Only the entries with a foreign owner need the extra rights; the third one just changes the
    // mode and can be staged by an ordinary user.
    if (s.foreignOwner && (!CanActAsForeignAccount() || ::chown(file.c_str(), kForeignUid, kForeignGid) != 0))
        return false;
    return ::chmod(file.c_str(), s.mode) == 0;
}

TEST(NamedSemaphore, OneThatAnotherAccountMadeOrMayUseIsRefused)
{
    for (const Stranger& s : kStrangers) {
        SCOPED_TRACE(s.name);
        ScopedStateFolder state;
        // Has to be the very name that Create derives from "Planted", or the planted object would
        // not be the one it finds.
        const std::string name = KernelObjectName("Planted");
        sem_t* planted = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
        ASSERT_NE(planted, SEM_FAILED);
        // Closing ends this process's use, but the named object stays until it is unlinked.
        sem_close(planted);
        // The semaphore's file name puts a prefix where the slash was, so the first character of
        // the name is dropped. When the case cannot be staged it is skipped.
        if (!Stage(std::string(kKernelObjectFolder) + "/" + kSemaphoreFilePrefix + name.substr(1), s)) continue;
        EXPECT_FALSE(NamedSemaphore::Create("Planted", 1, 1));
    }
}

TEST(SharedSection, OneThatAnotherAccountMadeOrMayReadIsRefused)
{
    for (const Stranger& s : kStrangers) {
        SCOPED_TRACE(s.name);
        ScopedStateFolder state;
        const std::string name = KernelObjectName("Planted");
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // A section's file has no prefix, and the leading slash of the name serves as the
        // separator.
        if (!Stage(std::string(kKernelObjectFolder) + name, s)) continue;
        EXPECT_FALSE(SharedSection::Open("Planted", 8));
    }
}

TEST(KernelObjectName, ObjectsGoWithTheStateFolderTheyWereMadeUnder)
{
    std::vector<std::string> files;
    {
        // Declared first and so destroyed last: the semaphore and the section are closed before
        // the folder cleans up.
        ScopedStateFolder state;
        auto sem = NamedSemaphore::Create("Gone", 1, 1);
        auto section = SharedSection::Open("Gone", 8);
        ASSERT_TRUE(sem && section);
        const std::string name = KernelObjectName("Gone");
        files = {std::string(kKernelObjectFolder) + "/" + kSemaphoreFilePrefix + name.substr(1),
                 std::string(kKernelObjectFolder) + name};
        for (const std::string& f : files) ASSERT_TRUE(std::filesystem::exists(f)) << f;
    }
    for (const std::string& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST(SharedSection, StartsZeroAndIsSharedAcrossProcesses)
{
    ScopedStateFolder state;
    auto section = SharedSection::Open("Section", 8);
    ASSERT_TRUE(section);
    // Eight bytes hold two 32-bit words; the child writes the second.
    auto* words = static_cast<uint32_t*>(section->data());
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    ChildProcess child([] {
        auto mine = SharedSection::Open("Section", 8);
        if (!mine) return 1;
        __atomic_store_n(static_cast<uint32_t*>(mine->data()) + 1, 0xABCDu, __ATOMIC_SEQ_CST);
        return 0;
    });
    ASSERT_EQ(child.Wait(), 0);
    // Read through the mapping the parent opened earlier, so the value can only have come through
    // shared memory.
    EXPECT_EQ(__atomic_load_n(&words[1], __ATOMIC_SEQ_CST), 0xABCDu);
}

TEST(FileLock, ExcludesUntilTheHolderDies)
{
    ScopedStateFolder state;
    const auto lockFile = state.path() / "test.lock";
    Signal held;
    ChildProcess holder([&] {
        auto lock = FileLock::Acquire(lockFile, true, 0);
        held.Raise();
        // Keeps the lock held until the parent kills this process, so no destructor gets to
        // release it.
        pause();
        return lock ? 0 : 1;
    });
    ASSERT_TRUE(held.Await());
    EXPECT_FALSE(FileLock::Acquire(lockFile, true, 30)) << "held by the child";
    EXPECT_FALSE(FileLock::Acquire(lockFile, false, 0)) << "shared waits for exclusive";
    holder.Kill();
    EXPECT_TRUE(FileLock::Acquire(lockFile, true, 0)) << "the kernel released the dead holder's lock";
}

TEST(FileLock, SharedHoldersCoexistAndThreadsExcludeEachOther)
{
    ScopedStateFolder state;
    const auto lockFile = state.path() / "test.lock";
    auto first = FileLock::Acquire(lockFile, false, 0);
    ASSERT_TRUE(first);
    // This second lock is a temporary and is gone at the end of the line, so first alone blocks
    // the exclusive request below.
    EXPECT_TRUE(FileLock::Acquire(lockFile, false, 0));
    EXPECT_FALSE(FileLock::Acquire(lockFile, true, 0));
}

TEST(FileLock, NeverFollowsASymbolicLink)
{
    ScopedStateFolder state;
    const auto target = state.path() / "target";
    const auto link = state.path() / "link.lock";
    // The target does not exist, so an open that followed the link with creation would make it,
    // which the last check would notice.
    std::filesystem::create_symlink(target, link);
    EXPECT_FALSE(FileLock::Acquire(link, true, 0));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(TempPath, IsAPrivateFolderEndingWithASlash)
{
    ScopedStateFolder state;
    char buffer[260];
    const DWORD n = GetTempPathA(sizeof buffer, buffer);
    const std::string expected = (state.path() / "tmp").string() + "/";
    // On success the result is the length without the terminating null.
    ASSERT_EQ(n, expected.size());
    EXPECT_EQ(buffer, expected);
    struct stat st{};
    ASSERT_EQ(stat(buffer, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    char tiny[4] = "abc";
    // When the buffer is too small the result is the size needed, this time with the null, and the
    // buffer is left as it was.
    EXPECT_EQ(GetTempPathA(sizeof tiny, tiny), expected.size() + 1);
    EXPECT_STREQ(tiny, "abc");
}

TEST(TempPath, RefusesAFolderThatIsALink)
{
    ScopedStateFolder state;
    std::filesystem::create_directory(state.path() / "elsewhere");
    std::filesystem::create_directory_symlink(state.path() / "elsewhere", state.path() / "tmp");
    char buffer[260];
    // Zero reports failure, even though the link leads to a real folder.
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 0u);
}

TEST(ModuleFileName, IsTheExecutableAndIsCutToFit)
{
    char path[260];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path), std::filesystem::canonical("/proc/self/exe").string());
    char small[5];
    // A cut path returns the full buffer size, while the buffer holds four characters and the
    // null.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(std::strlen(small), 4u);
}

} // namespace
