/*
 * Builds a counting semaphore from a mutex, a condition variable and a count kept within
 * 0..maximum. Post and wait change the count only under the mutex, so no wake-up is lost between a
 * waiter's test and its sleep.
 */
#include "broker/transport/os/os_semaphore.h"

#include <condition_variable>
#include <mutex>
#include <new>

namespace {
constexpr int32_t kSemLargestMaximum = 0x7FFFFFFF;
}

struct qvOSSemObject {
    qvOSSemObject(int32_t initial, int32_t most) : count(initial), maximum(most) {}
    std::mutex mutex;
    std::condition_variable raised;
    int32_t count;
    const int32_t maximum;
};

qvOSStatus qvOSSemCreate(qvOSSemHandle* semaphore, int32_t kind, int32_t initialCount)
{
    // With kind 1 an initial count of 2 is therefore refused.
    const int32_t maximum = kind == kOSSemBinary ? 1 : kSemLargestMaximum;
    if (semaphore == nullptr || initialCount < 0 || initialCount > maximum) return QVOS_E_SYSTEM;
    *semaphore = new (std::nothrow) qvOSSemObject(initialCount, maximum);
    return *semaphore == nullptr ? QVOS_E_SYSTEM : QVOS_OK;
}

qvOSStatus qvOSSemClose(qvOSSemHandle semaphore)
{
    if (semaphore == nullptr) return QVOS_E_SYSTEM;
    delete semaphore;
    return QVOS_OK;
}

qvOSStatus qvOSSemPost(qvOSSemHandle semaphore)
{
    if (semaphore == nullptr) return QVOS_E_SYSTEM;
    // Notified under the lock: a woken waiter may close the semaphore as soon
    // as it can take the lock.
    std::lock_guard lock(semaphore->mutex);
    // Tested before the increment, so the count cannot overflow at 0x7FFFFFFF.
    if (semaphore->count == semaphore->maximum) return QVOS_E_SYSTEM;
    ++semaphore->count;
    semaphore->raised.notify_one();
    return QVOS_OK;
}

qvOSStatus qvOSSemWait(qvOSSemHandle semaphore)
{
    if (semaphore == nullptr) return QVOS_E_SYSTEM;
    std::unique_lock lock(semaphore->mutex);
    // The count is tested again after each wake-up, so a spurious one, or a unit that another
    // thread took first, leads back to waiting.
    semaphore->raised.wait(lock, [semaphore] { return semaphore->count > 0; });
    --semaphore->count;
    return QVOS_OK;
}
