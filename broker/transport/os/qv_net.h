// The socket wrappers of the broker's operating-system layer. Every failure is
// a status code of the layer, reached from the system's error through the
// operation's own table, so callers test a few values (refused, timed out,
// would block, network down) instead of system error numbers. No wrapper
// takes a lock: a handle is used by one thread at a time.
#pragma once

#include <bit>
#include <cstdint>

#include "broker/transport/os/os_limits.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/os_status.h"

// Network events a wait set watches for; the interest of a handle is a set
// of them.
inline constexpr uint32_t QVNET_EVENT_READ = 0x01;
inline constexpr uint32_t QVNET_EVENT_WRITE = 0x02;
inline constexpr uint32_t QVNET_EVENT_ACCEPT = 0x08;
inline constexpr uint32_t QVNET_EVENT_CONNECT = 0x10;
inline constexpr uint32_t QVNET_EVENT_CLOSE = 0x20;

// The system's socket: a descriptor, or on Windows a SOCKET (64 bits).
#ifdef _WIN32
using qvNetSystemSocket = uintptr_t;
inline constexpr qvNetSystemSocket kNoSystemSocket = ~uintptr_t{0};
#else
using qvNetSystemSocket = int;
inline constexpr qvNetSystemSocket kNoSystemSocket = -1;
#endif

// A socket of the layer, from qvNetSocket or qvNetAccept to qvNetClose.
struct qvNetHandle : BrokerAllocated {
    // Windows: the manual-reset event that wait sets select the socket's
    // network events onto, made with the socket. Unused elsewhere.
    void* event = nullptr;
    // Windows: the event that a receive waiting for its octets ends on, made
    // with the socket. Unused elsewhere.
    void* receiveEvent = nullptr;
    uint32_t interest = 0;  // network events to wait for (see MSD_WaitSet::add)
    qvNetSystemSocket socket = kNoSystemSocket;
    // POSIX: the socket's receive time-out in milliseconds as last set; 0
    // none. Unused elsewhere.
    int64_t receiveTimeoutMs = 0;
};

// A port or an address between host and network byte order.
constexpr uint16_t qvNetSwap16(uint16_t value)
{
    if constexpr (std::endian::native == std::endian::big) return value;
    return static_cast<uint16_t>((value << 8) | (value >> 8));
}
constexpr uint16_t qvNetHtons(uint16_t port) { return qvNetSwap16(port); }
constexpr uint16_t qvNetNtohs(uint16_t port) { return qvNetSwap16(port); }

// The family and type of the broker's sockets, as the system numbers them
// on both.
inline constexpr int32_t QVNET_AF_INET = 2;
inline constexpr int32_t QVNET_SOCK_STREAM = 1;
// The address that no dotted text gives (all ones).
inline constexpr uint32_t QVNET_INADDR_NONE = 0xFFFFFFFF;

// An IPv4 socket address as the layer's callers give it: port and address in
// network byte order; 16 octets as the system's record.
struct qvNetAddr {
    uint8_t length;  // not read
    uint8_t family;
    uint16_t port;
    uint32_t address;
    uint8_t zero[8];
};
static_assert(sizeof(qvNetAddr) == 16);

// The linger option: {on (1) or off (0), seconds}.
struct qvNetLinger {
    uint16_t onoff;
    uint16_t seconds;
};

// A host look-up's result; its texts and lists stay valid until the next
// look-up on the same thread.
struct qvNetHostEnt {
    const char* name;
    char** aliases;       // null-terminated
    int16_t addressType;  // AF_INET
    int16_t addressLength;
    char** addresses;     // null-terminated; each addressLength octets, network order
};

// Starts the socket library: 0, or the system's error code, which is also
// written with the system's text to the standard error stream (later socket
// calls then fail).
int32_t wrappers_msvc_startup();
// Releases the socket library; the system's result (0). Only a start that
// answered 0 is to be released.
int32_t wrappers_msvc_cleanup();

// A new socket in *handle. Bad handle for a null out-pointer.
qvOSStatus qvNetSocket(qvNetHandle** handle, int32_t family, int32_t type, int32_t protocol);

// Binds to *address (`length` octets, at least 16). A bound port is free to
// bind again once its connections are only waiting to expire.
qvOSStatus qvNetBind(qvNetHandle* handle, const qvNetAddr* address, int32_t length);

qvOSStatus qvNetListen(qvNetHandle* handle, int32_t backlog);

// Accepts a connection into a new *accepted, the peer's address in *address and
// its size in *length (which must offer at least 16 octets).
qvOSStatus qvNetAccept(qvNetHandle* listening, qvNetHandle** accepted, qvNetAddr* address, int32_t* length);

// Connects to *address (`length` octets, at least 16); waits as long as the
// socket's send time-out when one is set (QVNET_E_TIMED_OUT past it), else
// as long as the system does. On failure qvNetLastError gives the socket
// error number behind the status.
qvOSStatus qvNetConnect(qvNetHandle* handle, const qvNetAddr* address, int32_t length);

// Closes the socket, frees the handle and nulls *handle (so a second close is
// refused with bad handle). QVOS_E_SYSTEM when closing the socket failed;
// the handle is freed all the same. Take a handle out of its wait sets first.
qvOSStatus qvNetClose(qvNetHandle** handle);

// The local address in *address and its size in *length.
qvOSStatus qvNetGetSockName(qvNetHandle* handle, qvNetAddr* address, int32_t* length);

// Sends all `length` octets (a short send is continued, an interrupted one
// retried; never a broken-pipe signal). The number sent, or a status: a
// failure after some octets went answers their number.
uint32_t qvNetSend(qvNetHandle* handle, const void* data, int32_t length, int32_t flags);

// Receives up to `size` octets: their number, 0 when the peer has closed, or
// a status.
uint32_t qvNetRecv(qvNetHandle* handle, void* buffer, int32_t size, int32_t flags);

// One place of a scattered receive: up to `size` octets go to `at`.
struct qvNetPiece {
    void* at;
    int32_t size;
};

// Receives into `pieces` in their order, each filled before the next, in one
// receive, waiting no longer than `milliseconds` for the first octet (0 or
// less: only what has arrived): their number, 0 when the peer has closed,
// QVNET_E_WAIT_TIMEOUT when nothing came in time, or another status as for
// qvNetRecv. At most kQvNetMostPieces pieces, of at most INT32_MAX octets
// together. A reader waits in the receive itself: one system call when the
// octets are there (POSIX: also when they are not yet, the socket's receive
// time-out being left set between calls; Windows: an overlapped receive).
uint32_t qvNetRecvPiecesWithin(qvNetHandle* handle, const qvNetPiece* pieces, int32_t count, int64_t milliseconds);
// The same into one buffer.
inline uint32_t qvNetRecvWithin(qvNetHandle* handle, void* buffer, int32_t size, int64_t milliseconds)
{
    const qvNetPiece piece{buffer, size};
    return qvNetRecvPiecesWithin(handle, &piece, 1, milliseconds);
}

// Bounds every send on the socket: one that moves no octet for `milliseconds`
// stops, qvNetSend then answering what went before (or the would-block
// status), so that a peer that never reads cannot hold a sender for good.
qvOSStatus qvNetSetSendTimeout(qvNetHandle* handle, int64_t milliseconds);

// Bounds every receive on the socket: one that gets no octet for
// `milliseconds` fails with QVNET_E_TIMED_OUT (or would-block).
qvOSStatus qvNetSetReceiveTimeout(qvNetHandle* handle, int64_t milliseconds);

// Sets the linger option; {1, 0} makes the following close reset the
// connection at once.
qvOSStatus qvNetSetLinger(qvNetHandle* handle, const qvNetLinger* linger);

// Ends both directions of the connection without freeing the handle: a
// thread blocked in a receive on it wakes with 0, later sends fail, and the
// descriptor cannot be reused while someone still holds the handle.
qvOSStatus qvNetShutdown(qvNetHandle* handle);

// The local host's name, NUL-terminated, in `size` octets of buffer; a name
// that does not fit is refused (bad address) rather than cut.
qvOSStatus qvNetGetHostName(char* buffer, int32_t size);

// Looks an IPv4 host up by name or dotted text. QVOS_E_FAILED when an address
// is longer than `longestAddress` octets; a name the system cannot resolve is
// QVOS_E_SYSTEM and leaves *host alone. `unused` is not read. Safe on
// several threads at once.
qvOSStatus qvNetGetHostByName(const char* name, int32_t unused, qvNetHostEnt* host, uint16_t longestAddress);

// The IPv4 address in network order that a dotted text (or the system's
// other numeric forms) gives; QVNET_INADDR_NONE for none.
uint32_t qvNetInetAddr(const char* text);

// The dotted text of an IPv4 address in network order, in storage of the
// calling thread that the next call overwrites.
const char* qvNetInetNtoa(uint32_t address);
