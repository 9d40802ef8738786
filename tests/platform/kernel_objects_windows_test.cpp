// The Windows forms of the kernel objects that processes share: the device
// lock's semaphore, the named semaphore of the log's lock and the module's
// shared data section, each seen from a second process too.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "platform/machine_lock.h"
#include "platform/named_semaphore.h"
#include "platform/shared_object_security.h"
#include "platform/shared_section.h"
#include "tests/support/self_child_process_windows.h"

namespace {

// Test processes of this program run side by side; their objects must not meet.
std::string UniqueName(const char* what)
{
    // The process id keeps programs apart that run at the same time: process 4242 asking for
    // "Device" gets "qv-test-4242-Device". A child has an id of its own, so it is handed the
    // finished name and does not build one.
    return "qv-test-" + std::to_string(GetCurrentProcessId()) + "-" + what;
}

constexpr DWORD kChildEndMs = 30000;
constexpr DWORD kHeldWaitMs = 50;

// Child exit codes of a lock attempt.
enum Attempt { kTaken = 0, kTimedOut = 1, kFailed = 2 };

// Runs in a child process, and its result becomes the exit code. It calls no Release: the lock
// object goes at the return, which gives a taken lock back.
int TryMachineLock(const std::string& name)
{
    auto lock = MachineLock::Open(name);
    if (!lock) return kFailed;
    const DWORD result = lock->Wait(kHeldWaitMs);
    // Results other than these two, such as WAIT_FAILED, become kFailed, so that an error cannot
    // pass for a held lock.
    return result == WAIT_OBJECT_0 ? kTaken : result == WAIT_TIMEOUT ? kTimedOut : kFailed;
}

int TryNamedSemaphore(const std::string& name)
{
    // The initial count of 1 counts just for whoever creates the semaphore. While the parent holds
    // it, the child must find the existing one at 0 and time out.
    auto semaphore = NamedSemaphore::Create(name, 1, 1);
    if (!semaphore) return kFailed;
    const DWORD result = semaphore->Wait(kHeldWaitMs);
    return result == WAIT_OBJECT_0 ? kTaken : result == WAIT_TIMEOUT ? kTimedOut : kFailed;
}

// The wait results as the waits' own type (the SDK's constants are long).
constexpr DWORD kWaitTaken = WAIT_OBJECT_0;
constexpr DWORD kWaitTimedOut = WAIT_TIMEOUT;

// Fixed names, not from UniqueName: the child's one argument is the value to write, so both
// processes must know the section's name beforehand.
constexpr char kSection[] = "Section";
constexpr char kOtherSection[] = "OtherSection";

// Writes the argument into the second word of the shared section.
int WriteSection(const std::string& value)
{
    // Eight bytes are two LONGs of four each; the value goes into bytes 4 to 7.
    auto section = SharedSection::Open(kSection, 8);
    if (!section) return kFailed;
    InterlockedExchange(static_cast<LONG*>(section->data()) + 1, std::stol(value));
    return 0;
}

// The access list of an object, as text, through the system's converter.
std::string AccessListText(PSECURITY_DESCRIPTOR descriptor)
{
    // With only the DACL asked for, owner and group stay out of the text. The converter allocates
    // the text, so it is copied first and then freed with LocalFree.
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return "";
    std::string out = text;
    LocalFree(text);
    return out;
}

std::string SemaphoreAccessList(const std::string& name)
{
    HANDLE semaphore = OpenSemaphoreA(READ_CONTROL, FALSE, name.c_str());
    if (!semaphore) return "";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The error is the return value here, not GetLastError. The descriptor is an allocation of its
    // own: it outlives the handle closed next and needs LocalFree.
    const DWORD rc = GetSecurityInfo(semaphore, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     nullptr, nullptr, &descriptor);
    CloseHandle(semaphore);
    if (rc != ERROR_SUCCESS) return "";
    std::string text = AccessListText(descriptor);
    LocalFree(descriptor);
    return text;
}

// Takes the expected list through the same converter as the real one, so that both have the
// system's spelling and compare as plain strings.
std::string ExpectedAccessList()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kSharedObjectAccessList, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return "";
    std::string text = AccessListText(descriptor);
    LocalFree(descriptor);
    return text;
}

TEST(MachineLockWindows, OpensOneSemaphorePerNameThatExcludesEveryOtherWaiter)
{
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(MachineLock::Open(""));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

    const std::string name = "Global\\" + UniqueName("Scanner");
    auto lock = MachineLock::Open(name);
    ASSERT_TRUE(lock);
    // The refused empty name above left ERROR_INVALID_NAME, so a newly made lock has to reset the
    // last error itself.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    auto same = MachineLock::Open(name);
    ASSERT_TRUE(same);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    ASSERT_EQ(lock->Wait(0), kWaitTaken);
    EXPECT_EQ(same->Wait(20), kWaitTimedOut);
    EXPECT_EQ(lock->Wait(0), kWaitTimedOut) << "not re-entrant";
    // The count is 0 here, and a bare semaphore would accept a post through any handle. The
    // refusal therefore rests on each lock object knowing whether it is the one that holds.
    EXPECT_FALSE(same->Release()) << "this handle holds nothing";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(same->Wait(0), kWaitTimedOut) << "a refused release gave nothing back";
    EXPECT_TRUE(lock->Release());
    ASSERT_EQ(same->Wait(0), kWaitTaken);
    same.reset();
    EXPECT_EQ(lock->Wait(0), kWaitTaken) << "a holder that goes gives the lock back";
}

TEST(MachineLockWindows, AnotherProcessWaitsOutItsTimeOutWhileTheLockIsHeld)
{
    const std::string name = "Global\\" + UniqueName("Device");
    auto lock = MachineLock::Open(name);
    ASSERT_TRUE(lock);
    ASSERT_EQ(lock->Wait(0), kWaitTaken);
    EXPECT_EQ(RunSelfChild("machine-lock", name, kChildEndMs), kTimedOut);
    ASSERT_TRUE(lock->Release());
    EXPECT_EQ(RunSelfChild("machine-lock", name, kChildEndMs), kTaken);
}

TEST(MachineLockWindows, TheSemaphoreCarriesTheSharedAccessList)
{
    const std::string expected = ExpectedAccessList();
    // A failed conversion gives "" on both sides, and two empty texts would compare equal.
    ASSERT_FALSE(expected.empty()) << "the system converts the access list";
    const std::string name = "Global\\" + UniqueName("Secured");
    auto lock = MachineLock::Open(name);
    ASSERT_TRUE(lock);
    EXPECT_EQ(SemaphoreAccessList(name), expected);
}

TEST(NamedSemaphoreWindows, TimedWaitMaximumCountAndAnotherProcess)
{
    const std::string name = UniqueName("LogLock");
    auto semaphore = NamedSemaphore::Create(name, 1, 1);
    ASSERT_TRUE(semaphore);
    // The count starts at 1 of 1, so a post would make it 2. After the Wait below it is 0, and one
    // Release is accepted.
    EXPECT_FALSE(semaphore->Release()) << "already at its maximum";
    ASSERT_EQ(semaphore->Wait(0), kWaitTaken);
    EXPECT_EQ(semaphore->Wait(20), kWaitTimedOut);
    EXPECT_EQ(RunSelfChild("named-semaphore", name, kChildEndMs), kTimedOut);
    EXPECT_TRUE(semaphore->Release());
    EXPECT_EQ(RunSelfChild("named-semaphore", name, kChildEndMs), kTaken);
    EXPECT_EQ(SemaphoreAccessList(name), ExpectedAccessList());

    EXPECT_FALSE(NamedSemaphore::Create("", 1, 1));
    EXPECT_FALSE(NamedSemaphore::Create(UniqueName("Bad"), 2, 1));
}

TEST(SharedSectionWindows, IsOneBlockPerNameSharedByEveryProcessOfTheModule)
{
    auto section = SharedSection::Open(kSection, 8);
    auto again = SharedSection::Open(kSection, 8);
    auto other = SharedSection::Open(kOtherSection, 8);
    ASSERT_TRUE(section && again && other);
    EXPECT_EQ(section->data(), again->data());
    EXPECT_NE(section->data(), other->data());
    const auto* untouched = static_cast<const LONG*>(other->data());
    EXPECT_EQ(untouched[0], 0);
    EXPECT_EQ(untouched[1], 0) << "no process writes the other section";

    // A process id is not 0, so the mark differs from the zeros a new section starts with.
    const LONG mark = static_cast<LONG>(GetCurrentProcessId());
    ASSERT_EQ(RunSelfChild("write-section", std::to_string(mark), kChildEndMs), 0);
    // Comparing with 0 and storing 0 changes nothing, which makes this an atomic read of the word
    // the child wrote.
    EXPECT_EQ(InterlockedCompareExchange(static_cast<LONG*>(section->data()) + 1, 0, 0), mark);

    EXPECT_FALSE(SharedSection::Open(std::string(32, 'n'), 8)) << "a name past a slot's room";
    EXPECT_FALSE(SharedSection::Open(kSection, 65)) << "a size past a slot's room";
    EXPECT_FALSE(SharedSection::Open("", 8));
}

} // namespace

int main(int argc, char** argv)
{
    const ChildRoles roles = {
        {"machine-lock", TryMachineLock},
        {"named-semaphore", TryNamedSemaphore},
        {"write-section", WriteSection},
    };
    // RunSelfChild starts this same program again, so the role is looked up before GoogleTest
    // starts; a child then ends with its role's code and runs no tests. The result is tested for
    // being present, not for its value, because 0 (kTaken) is a valid code.
    if (const auto code = RunChildRole(argc, argv, roles)) return *code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
