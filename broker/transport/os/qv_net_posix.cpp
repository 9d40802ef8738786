/*
 * Carries the layer's socket calls to the POSIX socket interface. The calls check their arguments,
 * copy addresses between the layer's record and sockaddr_in, and turn errno into a status through
 * their operation's table, so nothing may disturb errno between a failure and its mapping. A
 * qvNetHandle owns one descriptor until qvNetClose, and remembers the receive time-out last set,
 * which lets qvNetRecvPiecesWithin save system calls. Host look-ups and address texts are answered
 * from storage of the calling thread.
 */
#include "broker/transport/os/qv_net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "broker/transport/os/net_error_map.h"
#include "broker/transport/os/qv_net_pieces.h"
#include "broker/transport/os/winsock_error.h"

namespace {

constexpr int32_t kAddressSize = static_cast<int32_t>(sizeof(qvNetAddr));
static_assert(sizeof(qvNetAddr) == sizeof(sockaddr_in));

// Message flags as callers give them, and the host's.
struct FlagRow {
    int32_t given;
    int host;
};
constexpr FlagRow kMessageFlags[] = {
    {0x1, MSG_OOB},
    {0x2, MSG_PEEK},
    {0x4, MSG_DONTROUTE},
    {0x8, MSG_WAITALL},
};

// The host's flags; false when `given` has a bit without one.
bool HostFlags(int32_t given, int& host)
{
    host = 0;
    for (const FlagRow& row : kMessageFlags)
        if (given & row.given) {
            host |= row.host;
            // Cleared once translated, so what remains are the bits without a row: 0x3 becomes
            // MSG_OOB | MSG_PEEK and leaves 0, while 0x10 stays and makes the result false.
            given &= ~row.given;
        }
    return given == 0;
}

sockaddr_in ToSystem(const qvNetAddr& address)
{
    // Zeroed first so that sin_zero holds no stray octets. Port and address are in network order
    // on both sides and need no swap.
    sockaddr_in system{};
    system.sin_family = address.family;
    system.sin_port = address.port;
    system.sin_addr.s_addr = address.address;
    return system;
}

void FromSystem(const sockaddr_in& system, qvNetAddr& address)
{
    address.family = static_cast<uint8_t>(system.sin_family);
    address.port = system.sin_port;
    address.address = system.sin_addr.s_addr;
}

// Waits for a connect that a signal interrupted, and takes its outcome; the
// connection goes on in the background, so it is not started again.
// The socket's send time-out in milliseconds, which bounds a connect too;
// -1 (no bound) when none is set.
int SendTimeoutMilliseconds(int socket)
{
    timeval wait{};
    socklen_t size = sizeof wait;
    if (getsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, &size) != 0) return -1;
    const int64_t ms = int64_t{wait.tv_sec} * 1000 + wait.tv_usec / 1000;
    // poll takes an int and reads a negative one as no limit, so an unset time-out of 0 becomes
    // -1; 2 s and 500000 microseconds give 2500.
    return ms > 0 ? static_cast<int>(std::min<int64_t>(ms, INT32_MAX)) : -1;
}

// Leaves the outcome in errno, which qvNetConnect maps when the answer is false: ETIMEDOUT when
// the wait ran out, or the error that the socket recorded.
bool FinishInterruptedConnect(int socket)
{
    pollfd watch{.fd = socket, .events = POLLOUT, .revents = 0};
    int ready = 0;
    while ((ready = poll(&watch, 1, SendTimeoutMilliseconds(socket))) < 0)
        if (errno != EINTR) return false;
    if (ready == 0) {
        errno = ETIMEDOUT;
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // Writable only means that the attempt has ended, not that it succeeded; SO_ERROR tells which,
    // for example with ECONNREFUSED.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
    errno = error;
    return error == 0;
}

qvOSStatus SetTimeoutOption(qvNetHandle* handle, int option, int64_t milliseconds)
{
    // 2500 ms becomes 2 s and 500000 microseconds. To the system a zero timeval means no time-out
    // at all, not an immediate one.
    const timeval wait{.tv_sec = static_cast<time_t>(milliseconds / 1000),
                       .tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000)};
    if (setsockopt(handle->socket, SOL_SOCKET, option, &wait, sizeof wait) != 0)
        return qvNetMapLastError(qvNetOperation::SetTimeout);
    return QVOS_OK;
}

// A receive within a time keeps the socket's receive time-out while it is no
// longer than the time and not much shorter, so that a reader whose waits
// keep about one length (the silence bound, or a reply's deadline a moment
// later each call) sets it once; a new one is cut by a sixteenth, so that
// waits a little shorter than the last still fit it.
constexpr int64_t kReceiveTimeoutSlack = 16;

// Tells whether the time-out on the socket cannot serve a wait of `wanted` ms. A longer one would
// overrun the time, and one below about seven eighths of it would cost extra rounds. A wait of
// 1000 sets 938 (1000 - 62), which then serves waits from 938 to 1072 without another setsockopt.
bool ReceiveTimeoutNeedsSetting(int64_t set, int64_t wanted)
{
    return set <= 0 || set > wanted || set < wanted - wanted / (kReceiveTimeoutSlack / 2);
}

// One receive into `pieces`: its count, or -1 with errno.
ssize_t ReceiveInto(qvNetHandle* handle, iovec* pieces, int32_t count, int flags)
{
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<size_t>(count);
    return recvmsg(handle->socket, &message, flags);
}

// What has arrived, without waiting: its count, 0 when the peer closed, or
// QVNET_E_WAIT_TIMEOUT when nothing is there.
uint32_t ReceiveArrived(qvNetHandle* handle, iovec* pieces, int32_t count)
{
    ssize_t n;
    do {
        // MSG_DONTWAIT affects this one call and leaves the socket's own mode and time-out as they
        // are.
        n = ReceiveInto(handle, pieces, count, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) return static_cast<uint32_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return QVNET_E_WAIT_TIMEOUT;
    return qvNetMapLastError(qvNetOperation::Recv);
}

// What the last look-up of this thread answered; qvNetHostEnt points into it.
struct HostLookup {
    std::string name;
    std::vector<in_addr> addresses;
    // Points into `addresses` and ends with a null pointer, so it must be rebuilt whenever that
    // vector changes.
    std::vector<char*> addressList;
    char* noAliases[1] = {nullptr};
};

}  // namespace

int32_t wrappers_msvc_startup() { return 0; }

int32_t wrappers_msvc_cleanup() { return 0; }

qvOSStatus qvNetSocket(qvNetHandle** handle, int32_t family, int32_t type, int32_t protocol)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    auto* made = new (std::nothrow) qvNetHandle;
    if (made == nullptr) return QVNET_E_FAILED;
    // SOCK_CLOEXEC is set in the step that makes the descriptor, so a fork and exec on another
    // thread cannot inherit it in between.
    made->socket = socket(family, type | SOCK_CLOEXEC, protocol);
    if (made->socket < 0) {
        // Mapped before the delete, which could change errno.
        const qvOSStatus status = qvNetMapLastError(qvNetOperation::Socket);
        delete made;
        return status;
    }
    *handle = made;
    return QVOS_OK;
}

qvOSStatus qvNetBind(qvNetHandle* handle, const qvNetAddr* address, int32_t length)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (address == nullptr) return QVNET_E_BAD_ADDRESS;
    if (length < kAddressSize) return qvNetMapError(qvNetOperation::Bind, WSAEFAULT);
    const int on = 1;
    // Must come before bind, which is when the system looks at the option.
    setsockopt(handle->socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in system = ToSystem(*address);
    if (bind(handle->socket, reinterpret_cast<const sockaddr*>(&system), sizeof system) != 0)
        return qvNetMapLastError(qvNetOperation::Bind);
    return QVOS_OK;
}

qvOSStatus qvNetListen(qvNetHandle* handle, int32_t backlog)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (listen(handle->socket, backlog) != 0) return qvNetMapLastError(qvNetOperation::Listen);
    return QVOS_OK;
}

qvOSStatus qvNetAccept(qvNetHandle* listening, qvNetHandle** accepted, qvNetAddr* address, int32_t* length)
{
    if (listening == nullptr || accepted == nullptr) return QVNET_E_BAD_HANDLE;
    if (address == nullptr) return QVNET_E_BAD_ADDRESS;
    if (length == nullptr) return QVNET_E_BAD_ADDRESS_LENGTH;
    if (*length < kAddressSize) return qvNetMapError(qvNetOperation::Accept, WSAEFAULT);
    // Made before the accept, so that running out of memory leaves the connection in the queue
    // instead of taking it with nowhere to keep it.
    auto* made = new (std::nothrow) qvNetHandle;
    if (made == nullptr) return QVNET_E_FAILED;
    sockaddr_in peer{};
    socklen_t peerSize = sizeof peer;
    do {
        made->socket = accept4(listening->socket, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC);
    } while (made->socket < 0 && errno == EINTR);
    if (made->socket < 0) {
        const qvOSStatus status = qvNetMapLastError(qvNetOperation::Accept);
        delete made;
        return status;
    }
    FromSystem(peer, *address);
    *length = kAddressSize;
    *accepted = made;
    return QVOS_OK;
}

qvOSStatus qvNetConnect(qvNetHandle* handle, const qvNetAddr* address, int32_t length)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (address == nullptr) return QVNET_E_BAD_ADDRESS;
    if (length < kAddressSize) return qvNetMapError(qvNetOperation::Connect, WSAEFAULT);
    const sockaddr_in system = ToSystem(*address);
    if (connect(handle->socket, reinterpret_cast<const sockaddr*>(&system), sizeof system) == 0) return QVOS_OK;
    // When the wait fails, errno has been replaced by the reason for that, and this is what the
    // lines below map.
    if (errno == EINTR && FinishInterruptedConnect(handle->socket)) return QVOS_OK;
    // A blocking connect that outlasts the send time-out stops "in progress":
    // for its caller it timed out.
    if (errno == EINPROGRESS) errno = ETIMEDOUT;
    return qvNetMapLastError(qvNetOperation::Connect);
}

qvOSStatus qvNetClose(qvNetHandle** handle)
{
    if (handle == nullptr || *handle == nullptr) return QVNET_E_BAD_HANDLE;
    // The descriptor is gone even when close reports an interruption.
    const bool closed = close((*handle)->socket) == 0 || errno == EINTR;
    delete *handle;
    *handle = nullptr;
    return closed ? QVOS_OK : qvNetMapError(qvNetOperation::Close, 0);
}

qvOSStatus qvNetGetSockName(qvNetHandle* handle, qvNetAddr* address, int32_t* length)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (address == nullptr) return QVNET_E_BAD_ADDRESS;
    if (length == nullptr) return QVNET_E_BAD_ADDRESS_LENGTH;
    if (*length < kAddressSize) return qvNetMapError(qvNetOperation::GetSockName, WSAEFAULT);
    sockaddr_in local{};
    socklen_t localSize = sizeof local;
    if (getsockname(handle->socket, reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        return qvNetMapLastError(qvNetOperation::GetSockName);
    FromSystem(local, *address);
    *length = kAddressSize;
    return QVOS_OK;
}

// The answer is a count or a status in one uint32_t. A count is at most INT32_MAX, so bit 31 is
// clear and qvOSFailed tells the two apart; both receives keep to the same rule.
uint32_t qvNetSend(qvNetHandle* handle, const void* data, int32_t length, int32_t flags)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (data == nullptr) return QVNET_E_BAD_BUFFER;
    if (length < 0) return qvNetMapError(qvNetOperation::Send, WSAEFAULT);
    int hostFlags = 0;
    if (!HostFlags(flags, hostFlags)) return qvNetMapError(qvNetOperation::Send, WSAEOPNOTSUPP);
    const auto* octets = static_cast<const uint8_t*>(data);
    int32_t sent = 0;
    while (sent < length) {
        const ssize_t n = send(handle->socket, octets + sent, static_cast<size_t>(length - sent),
                               hostFlags | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Reporting the error would hide that octets went out: with 600 of 1000 sent the
            // answer is 600, and the short count shows that the rest did not go.
            if (sent > 0) break;
            return qvNetMapLastError(qvNetOperation::Send);
        }
        sent += static_cast<int32_t>(n);
    }
    return static_cast<uint32_t>(sent);
}

uint32_t qvNetRecv(qvNetHandle* handle, void* buffer, int32_t size, int32_t flags)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (buffer == nullptr) return QVNET_E_BAD_BUFFER;
    if (size < 0) return qvNetMapError(qvNetOperation::Recv, WSAEFAULT);
    int hostFlags = 0;
    if (!HostFlags(flags, hostFlags)) return qvNetMapError(qvNetOperation::Recv, WSAEOPNOTSUPP);
    ssize_t n;
    do {
        // The socket's receive time-out applies here, including one that qvNetRecvPiecesWithin
        // left set. With a size of 0, an answer of 0 does not mean that the peer has closed.
        n = recv(handle->socket, buffer, static_cast<size_t>(size), hostFlags);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return qvNetMapLastError(qvNetOperation::Recv);
    return static_cast<uint32_t>(n);
}

uint32_t qvNetRecvPiecesWithin(qvNetHandle* handle, const qvNetPiece* pieces, int32_t count, int64_t milliseconds)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (const qvOSStatus status = qvNetCheckPieces(pieces, count); status != QVOS_OK) return status;
    // This fixed array depends on the check above having bounded `count`.
    iovec system[kQvNetMostPieces];
    for (int32_t i = 0; i < count; ++i) system[i] = {pieces[i].at, static_cast<size_t>(pieces[i].size)};
    using Clock = std::chrono::steady_clock;
    // A fixed end on the steady clock keeps repeated rounds from adding up to more than the time
    // asked, and changes of the wall clock from moving it.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(milliseconds, 0));
    // The remainder is rounded up: with 0.4 ms left it is 1, so the loop waits again rather than
    // giving up early.
    for (int64_t left = milliseconds;; left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count()) {
        // Also the last round once the time has run out, so octets that came in meanwhile are
        // still delivered.
        if (left <= 0) return ReceiveArrived(handle, system, count);
        if (ReceiveTimeoutNeedsSetting(handle->receiveTimeoutMs, left)) {
            // Cannot be 0, which the system would take as no time-out: `left` is at least 1, and
            // below 16 nothing is cut off. A wait of 1000 sets 938 and, if nothing comes, goes on
            // with about 62 left, which sets 59.
            const int64_t bound = left - left / kReceiveTimeoutSlack;
            if (const qvOSStatus status = SetTimeoutOption(handle, SO_RCVTIMEO, bound); status != QVOS_OK) return status;
            // Recorded only after the system took it, since ReceiveTimeoutNeedsSetting reads this
            // field as the socket's actual setting.
            handle->receiveTimeoutMs = bound;
        }
        // One call that waits for the first octet within the socket's time-out;
        // one that ended early (a signal, a shorter time-out) goes on for the rest.
        const ssize_t n = ReceiveInto(handle, system, count, 0);
        if (n >= 0) return static_cast<uint32_t>(n);
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return qvNetMapLastError(qvNetOperation::Recv);
    }
}

qvOSStatus qvNetSetSendTimeout(qvNetHandle* handle, int64_t milliseconds)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    return SetTimeoutOption(handle, SO_SNDTIMEO, milliseconds);
}

qvOSStatus qvNetSetReceiveTimeout(qvNetHandle* handle, int64_t milliseconds)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    const qvOSStatus status = SetTimeoutOption(handle, SO_RCVTIMEO, milliseconds);
    // Keeps the remembered value equal to the socket's; a stale one would let
    // qvNetRecvPiecesWithin wait with the wrong time-out.
    if (status == QVOS_OK) handle->receiveTimeoutMs = milliseconds;
    return status;
}

qvOSStatus qvNetSetLinger(qvNetHandle* handle, const qvNetLinger* linger)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (linger == nullptr) return QVNET_E_NULL_LINGER;
    const struct linger system{.l_onoff = linger->onoff, .l_linger = linger->seconds};
    if (setsockopt(handle->socket, SOL_SOCKET, SO_LINGER, &system, sizeof system) != 0)
        return qvNetMapLastError(qvNetOperation::SetLinger);
    return QVOS_OK;
}

qvOSStatus qvNetShutdown(qvNetHandle* handle)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    // The descriptor stays open, so qvNetClose is still needed afterwards.
    if (shutdown(handle->socket, SHUT_RDWR) != 0) return qvNetMapLastError(qvNetOperation::Close);
    return QVOS_OK;
}

qvOSStatus qvNetGetHostName(char* buffer, int32_t size)
{
    if (buffer == nullptr) return QVOS_E_NULL_POINTER;
    char name[HOST_NAME_MAX + 1] = {};
    // The last octet is left out of the size, so the zeroed array stays NUL-terminated however
    // long the name is.
    if (gethostname(name, sizeof name - 1) != 0) return qvNetMapLastError(qvNetOperation::GetHostName);
    const size_t needed = std::strlen(name) + 1;
    // `needed` counts the NUL, so the name "host" needs 5. A size of 0 or less is refused first,
    // because a negative one would turn into a huge size_t.
    if (size <= 0 || needed > static_cast<size_t>(size)) return qvNetMapError(qvNetOperation::GetHostName, WSAEFAULT);
    std::memcpy(buffer, name, needed);
    return QVOS_OK;
}

qvOSStatus qvNetGetHostByName(const char* name, int32_t /*unused*/, qvNetHostEnt* host, uint16_t longestAddress)
{
    if (name == nullptr || host == nullptr) return QVOS_E_NULL_POINTER;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the look-up may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0) {
        // Only EAI_SYSTEM leaves its reason in errno; the other results are getaddrinfo's own
        // codes and are put into Winsock numbers for the table.
        const int32_t error = result == EAI_SYSTEM ? WinsockErrorFromErrno(errno)
                              : result == EAI_AGAIN ? WSATRY_AGAIN
                              : result == EAI_FAIL  ? WSANO_RECOVERY
                                                    : WSAHOST_NOT_FOUND;
        return qvNetMapError(qvNetOperation::GetHostByName, error);
    }
    // An IPv4 address has 4 octets, so a limit of 3 is refused, before this thread's previous
    // answer is touched.
    if (sizeof(in_addr) > longestAddress) {
        freeaddrinfo(found);
        return QVOS_E_FAILED;
    }
    thread_local HostLookup lookup;
    lookup.name = found->ai_canonname != nullptr ? found->ai_canonname : name;
    lookup.addresses.clear();
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
        lookup.addresses.push_back(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
    freeaddrinfo(found);
    lookup.addressList.clear();
    // Pointers are taken only now that `addresses` is complete, because a push_back can move its
    // elements. Two addresses give the list {first, second, null}.
    for (in_addr& address : lookup.addresses) lookup.addressList.push_back(reinterpret_cast<char*>(&address));
    lookup.addressList.push_back(nullptr);
    *host = {.name = lookup.name.c_str(),
             .aliases = lookup.noAliases,
             .addressType = AF_INET,
             .addressLength = static_cast<int16_t>(sizeof(in_addr)),
             .addresses = lookup.addressList.data()};
    return QVOS_OK;
}

// inet_addr answers the same all-ones value for a text it cannot read, so null and unreadable text
// look alike to the caller.
uint32_t qvNetInetAddr(const char* text) { return text == nullptr ? QVNET_INADDR_NONE : inet_addr(text); }

const char* qvNetInetNtoa(uint32_t address)
{
    thread_local char text[INET_ADDRSTRLEN];
    in_addr system{.s_addr = address};
    inet_ntop(AF_INET, &system, text, sizeof text);
    return text;
}
