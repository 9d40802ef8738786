#include "platform/named_semaphore.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/kernel_object_name.h"
#include "platform/object_owner.h"
#include "platform/wait_result.h"

namespace {

sem_t* asSemaphore(void* handle) { return static_cast<sem_t*>(handle); }

// The name is predictable, so another account may have made the semaphore
// first, to watch or starve this user's waits. The object folder is sticky:
// once opened, the file that stands for the semaphore cannot be swapped for
// another by someone else, so checking it after the open is sound.
bool privateSemaphore(const std::string& objectName)
{
    const std::string file = std::string(kKernelObjectFolder) + "/" + kSemaphoreFilePrefix + objectName.substr(1);
    struct stat st{};
    return lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && PrivateToThisUser(st);
}

} // namespace

NamedSemaphore::~NamedSemaphore() { sem_close(asSemaphore(handle_)); }

std::unique_ptr<NamedSemaphore> NamedSemaphore::Create(std::string_view name, LONG initialCount, LONG maximumCount)
{
    if (name.empty() || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    const std::string objectName = KernelObjectName(name);
    sem_t* sem = sem_open(objectName.c_str(), O_CREAT, 0600, static_cast<unsigned>(initialCount));
    if (sem == SEM_FAILED) return nullptr;
    if (!privateSemaphore(objectName)) {
        sem_close(sem);
        return nullptr;
    }
    return std::make_unique<NamedSemaphore>(Token{}, sem, maximumCount);
}

DWORD NamedSemaphore::Wait(DWORD milliseconds)
{
    sem_t* sem = asSemaphore(handle_);
    int rc = 0;
    if (milliseconds == INFINITE) {
        while ((rc = sem_wait(sem)) != 0 && errno == EINTR) {}
    } else {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000;
        }
        while ((rc = sem_clockwait(sem, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {}
    }
    if (rc == 0) return WAIT_OBJECT_0;
    return errno == ETIMEDOUT ? WAIT_TIMEOUT : WAIT_FAILED;
}

BOOL NamedSemaphore::Release()
{
    sem_t* sem = asSemaphore(handle_);
    int value = 0;
    if (sem_getvalue(sem, &value) != 0 || value >= maximum_) return FALSE;
    return sem_post(sem) == 0 ? TRUE : FALSE;
}
