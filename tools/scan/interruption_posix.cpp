// Interrupts on Linux: one handler for SIGINT, SIGTERM and SIGHUP that
// records the first signal in a lock-free atomic and writes the number of
// each into a self-pipe, both of which a handler may do; a watcher thread
// reads the pipe. The lock file is removed only while its name still leads
// to the file this process locked.
#include "tools/scan/interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/immortal.h"
#include "platform/machine_lock.h"
#include "tools/scan/device_lock_name.h"

namespace {

struct SignalName {
    int number;
    const char* name;
};
constexpr SignalName kTaken[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

const char* NameOf(int number)
{
    for (const SignalName& s : kTaken)
        if (s.number == number) return s.name;
    return "a signal";
}

// The first signal that came, 0 before it: the handler's only state besides
// the pipe.
std::atomic<int> first{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may use only lock-free atomics");
int wake[2] = {-1, -1};

extern "C" void OnSignal(int number)
{
    const int saved = errno;
    int none = 0;
    first.compare_exchange_strong(none, number);
    const char byte = static_cast<char>(number);
    (void)!write(wake[1], &byte, 1);
    errno = saved;
}

// What the process must not leave behind, and whether the scan has ended,
// shared by the scan and the watcher.
struct Leftovers {
    std::mutex mutex;
    bool ended = false;
    std::string temporary;
    std::string lockFile;
    dev_t lockDevice = 0;
    ino_t lockInode = 0;
};

// Never torn down: the watcher may still look at it while the process ends.
Leftovers& leftovers()
{
    static Immortal<Leftovers> l;
    return l.get();
}

// Ends the process at once with the first signal's status, removing what the
// destructors would have, after the line that says why: a second interrupt
// named `second`, or a clean-up that overran. Nothing when the scan has
// ended already.
void EndNow(const char* second, bool overran)
{
    Leftovers& l = leftovers();
    std::lock_guard lock(l.mutex);
    if (l.ended) return;
    if (!l.temporary.empty()) unlink(l.temporary.c_str());
    struct stat st{};
    if (!l.lockFile.empty() && lstat(l.lockFile.c_str(), &st) == 0 && st.st_dev == l.lockDevice &&
        st.st_ino == l.lockInode)
        unlink(l.lockFile.c_str());
    std::fprintf(stderr, "%s\n", InterruptedLine(NameOf(first.load()), second, overran).c_str());
    _exit(128 + first.load());
}

// The number of the next signal from the pipe, before `deadline` when there
// is one; 0 when none came in time.
int NextSignal(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd readable{wake[0], POLLIN, 0};
        const int ready = poll(&readable, 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 0;
        char byte = 0;
        if (read(wake[0], &byte, 1) == 1) return byte;
    }
}

void Watch()
{
    while (NextSignal(std::nullopt) == 0) {}
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInterruptCleanUpMs);
    const int second = NextSignal(deadline);
    if (second != 0)
        EndNow(NameOf(second), false);
    else
        EndNow(nullptr, true);
}

}  // namespace

bool TakeInterrupts()
{
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    leftovers();
    std::thread(Watch).detach();
    struct sigaction action{};
    action.sa_handler = OnSignal;
    // The driver's blocking calls go on where a signal cut into them: the
    // scan looks at the interrupt when they return.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const SignalName& s : kTaken) {
        struct sigaction found{};
        if (sigaction(s.number, nullptr, &found) != 0) return false;
        if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) continue;
        if (sigaction(s.number, &action, nullptr) != 0) return false;
    }
    return true;
}

bool Interrupted() { return first.load() != 0; }

int EndInterrupted()
{
    Leftovers& l = leftovers();
    {
        std::lock_guard lock(l.mutex);
        l.ended = true;
    }
    std::fprintf(stderr, "%s\n", InterruptedLine(NameOf(first.load()), nullptr, false).c_str());
    return 128 + first.load();
}

void SetPendingTemporaryFile(const std::filesystem::path& path)
{
    Leftovers& l = leftovers();
    std::lock_guard lock(l.mutex);
    l.temporary = path.string();
}

void SetHeldDeviceLock(const std::string& device)
{
    Leftovers& l = leftovers();
    std::lock_guard lock(l.mutex);
    l.lockFile.clear();
    if (device.empty()) return;
    const std::string file = MachineLock::FilePath(DeviceLockName(device)).string();
    struct stat st{};
    if (lstat(file.c_str(), &st) != 0) return;
    l.lockFile = file;
    l.lockDevice = st.st_dev;
    l.lockInode = st.st_ino;
}
