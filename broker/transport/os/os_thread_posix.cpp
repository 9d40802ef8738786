#include "broker/transport/os/os_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "broker/transport/os/os_limits.h"

namespace {

// Nice offsets from the creating thread's own value, indexed by priority + 2.
// The steps are wide enough that the scheduler treats the levels differently.
constexpr int kNiceOffsetOfPriority[] = {10, 5, 0, -5, -10};
static_assert(std::size(kNiceOffsetOfPriority) == kOSPriorityHighest - kOSPriorityLowest + 1);

constexpr int kNiceHighest = -20;
constexpr int kNiceLowest = 19;

// Moves the calling thread's nice value by `offset`; false when the system
// refuses (raising priority needs privilege).
bool ShiftOwnNice(int offset)
{
    if (offset == 0) return true;
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (current == -1 && errno != 0) return false;
    const int wanted = std::clamp(current + offset, kNiceHighest, kNiceLowest);
    return setpriority(PRIO_PROCESS, self, wanted) == 0;
}

// Shared by the starter and the new thread until the priority is settled.
struct StartHandshake {
    std::mutex mutex;
    std::condition_variable settled;
    bool done = false;
    bool priorityOk = false;
};

}  // namespace

qvOSStatus qvOSThreadStart(qvOSThreadHandle* thread, const char* /*name*/, int32_t priority, int32_t /*unused*/,
                           qvOSThreadRoutine routine, void* argument)
{
    if (thread == nullptr || routine == nullptr) return QVOS_E_NULL_POINTER;
    const int offset = kNiceOffsetOfPriority[qvOSClampPriority(priority) - kOSPriorityLowest];
    std::shared_ptr<StartHandshake> handshake;
    try {
        handshake = std::make_shared<StartHandshake>();
        std::thread system([handshake, offset, routine, argument] {
            {
                std::lock_guard lock(handshake->mutex);
                handshake->priorityOk = ShiftOwnNice(offset);
                handshake->done = true;
            }
            handshake->settled.notify_one();
            routine(argument);
        });
        *thread = system.native_handle();
        system.detach();
    } catch (const std::system_error&) {
        return QVOS_E_FAILED;
    } catch (const std::bad_alloc&) {
        return QVOS_E_FAILED;
    }
    std::unique_lock lock(handshake->mutex);
    handshake->settled.wait(lock, [&] { return handshake->done; });
    return handshake->priorityOk ? QVOS_OK : QVOS_E_PRIORITY;
}
