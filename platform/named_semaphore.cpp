#include "platform/named_semaphore.h"

#include <fcntl.h>
#include <semaphore.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/kernel_object_name.h"
#include "platform/wait_result.h"

namespace {

sem_t* asSemaphore(void* handle) { return static_cast<sem_t*>(handle); }

} // namespace

NamedSemaphore::~NamedSemaphore() { sem_close(asSemaphore(handle_)); }

std::unique_ptr<NamedSemaphore> NamedSemaphore::Create(std::string_view name, LONG initialCount, LONG maximumCount)
{
    if (name.empty() || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    const std::string objectName = KernelObjectName(name);
    sem_t* sem = sem_open(objectName.c_str(), O_CREAT, 0600, static_cast<unsigned>(initialCount));
    if (sem == SEM_FAILED) return nullptr;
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
