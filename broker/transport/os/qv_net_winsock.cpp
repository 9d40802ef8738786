#include "broker/transport/os/qv_net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "broker/transport/os/net_error_map.h"
#include "broker/transport/os/qv_net_pieces.h"
#include "broker/transport/os/os_limits.h"
#include "broker/transport/os/winsock_error.h"

namespace {

constexpr int32_t kAddressSize = static_cast<int32_t>(sizeof(qvNetAddr));
static_assert(sizeof(qvNetAddr) == sizeof(sockaddr_in));
static_assert(sizeof(qvNetSystemSocket) == sizeof(SOCKET));

// The socket library's version the broker asks for.
constexpr WORD kWinsockVersion = MAKEWORD(1, 1);

SOCKET SystemOf(const qvNetHandle* handle) { return static_cast<SOCKET>(handle->socket); }

sockaddr_in ToSystem(const qvNetAddr& address)
{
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

// A new handle on `system` with its event; on failure the socket is closed.
qvOSStatus Adopt(SOCKET system, qvNetHandle** handle)
{
    auto* made = new (std::nothrow) qvNetHandle;
    if (made == nullptr) {
        closesocket(system);
        return QVNET_E_FAILED;
    }
    made->event = WSACreateEvent();
    made->receiveEvent = WSACreateEvent();
    if (made->event == WSA_INVALID_EVENT || made->receiveEvent == WSA_INVALID_EVENT) {
        if (made->event != WSA_INVALID_EVENT) WSACloseEvent(static_cast<WSAEVENT>(made->event));
        if (made->receiveEvent != WSA_INVALID_EVENT) WSACloseEvent(static_cast<WSAEVENT>(made->receiveEvent));
        closesocket(system);
        delete made;
        return QVOS_E_FAILED;
    }
    made->socket = static_cast<qvNetSystemSocket>(system);
    *handle = made;
    return QVOS_OK;
}

qvOSStatus SetTimeoutOption(qvNetHandle* handle, int option, int64_t milliseconds)
{
    // A DWORD of milliseconds; 0 would mean no bound at all.
    const DWORD wait = static_cast<DWORD>(milliseconds < 1 ? 1 : milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : milliseconds);
    if (setsockopt(SystemOf(handle), SOL_SOCKET, option, reinterpret_cast<const char*>(&wait), sizeof wait) != 0)
        return qvNetMapLastError(qvNetOperation::SetTimeout);
    return QVOS_OK;
}

// The socket's send time-out in milliseconds; 0 when none is set.
DWORD SendTimeoutOf(SOCKET system)
{
    DWORD milliseconds = 0;
    int size = sizeof milliseconds;
    if (getsockopt(system, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&milliseconds), &size) != 0) return 0;
    return milliseconds;
}

// The outcome of a connect started without blocking, waited for at most
// `milliseconds`: 0 once connected, else the socket error number.
int AwaitConnect(SOCKET system, DWORD milliseconds)
{
    fd_set connected;
    fd_set failed;
    FD_ZERO(&connected);
    FD_ZERO(&failed);
    FD_SET(system, &connected);
    FD_SET(system, &failed);
    timeval bound{static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000};
    const int ready = select(0, nullptr, &connected, &failed, &bound);
    if (ready == SOCKET_ERROR) return WSAGetLastError();
    if (ready == 0) return WSAETIMEDOUT;
    if (!FD_ISSET(system, &failed)) return 0;
    int error = 0;
    int size = sizeof error;
    if (getsockopt(system, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) return WSAGetLastError();
    return error != 0 ? error : WSAECONNREFUSED;
}

// A connect bounded by the socket's send time-out, which Winsock's own
// connect does not heed: it is started without blocking and waited for, and
// the socket blocks again afterwards. 0 once connected, else the socket error
// number.
int ConnectWithin(SOCKET system, const sockaddr_in& to, DWORD milliseconds)
{
    u_long nonBlocking = 1;
    if (ioctlsocket(system, FIONBIO, &nonBlocking) != 0) return WSAGetLastError();
    int error = 0;
    if (connect(system, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) error = AwaitConnect(system, milliseconds);
    }
    nonBlocking = 0;
    if (ioctlsocket(system, FIONBIO, &nonBlocking) != 0 && error == 0) error = WSAGetLastError();
    return error;
}

// The message's length without the line end that the system's texts carry.
size_t TrimmedLength(const char* text, size_t length)
{
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    return length;
}

}  // namespace

int32_t wrappers_msvc_startup()
{
    WSADATA data{};
    const int error = WSAStartup(kWinsockVersion, &data);
    if (error == 0) return 0;
    // WSAStartup's code is a system error number, which the system's own
    // message table describes; the runtime's errno texts do not know it.
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    const int textLength = static_cast<int>(TrimmedLength(text, length));
    std::fprintf(stderr, "wrappers_msvc_startup: failed to start WSAStartup: %d%s%.*s\n", error,
                 textLength > 0 ? " " : "", textLength, text);
    return error;
}

int32_t wrappers_msvc_cleanup() { return WSACleanup(); }

qvOSStatus qvNetSocket(qvNetHandle** handle, int32_t family, int32_t type, int32_t protocol)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    const SOCKET system = socket(family, type, protocol);
    if (system == INVALID_SOCKET) return qvNetMapLastError(qvNetOperation::Socket);
    // A child process must not keep the device's connection open.
    SetHandleInformation(reinterpret_cast<HANDLE>(system), HANDLE_FLAG_INHERIT, 0);
    return Adopt(system, handle);
}

qvOSStatus qvNetBind(qvNetHandle* handle, const qvNetAddr* address, int32_t length)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (address == nullptr) return QVNET_E_BAD_ADDRESS;
    if (length < kAddressSize) return qvNetMapError(qvNetOperation::Bind, WSAEFAULT);
    const sockaddr_in system = ToSystem(*address);
    if (bind(SystemOf(handle), reinterpret_cast<const sockaddr*>(&system), sizeof system) != 0)
        return qvNetMapLastError(qvNetOperation::Bind);
    return QVOS_OK;
}

qvOSStatus qvNetListen(qvNetHandle* handle, int32_t backlog)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (listen(SystemOf(handle), backlog) != 0) return qvNetMapLastError(qvNetOperation::Listen);
    return QVOS_OK;
}

qvOSStatus qvNetAccept(qvNetHandle* listening, qvNetHandle** accepted, qvNetAddr* address, int32_t* length)
{
    if (listening == nullptr || accepted == nullptr) return QVNET_E_BAD_HANDLE;
    if (address == nullptr) return QVNET_E_BAD_ADDRESS;
    if (length == nullptr) return QVNET_E_BAD_ADDRESS_LENGTH;
    if (*length < kAddressSize) return qvNetMapError(qvNetOperation::Accept, WSAEFAULT);
    sockaddr_in peer{};
    int peerSize = sizeof peer;
    const SOCKET system = accept(SystemOf(listening), reinterpret_cast<sockaddr*>(&peer), &peerSize);
    if (system == INVALID_SOCKET) return qvNetMapLastError(qvNetOperation::Accept);
    SetHandleInformation(reinterpret_cast<HANDLE>(system), HANDLE_FLAG_INHERIT, 0);
    if (const qvOSStatus status = Adopt(system, accepted); status != QVOS_OK) return status;
    FromSystem(peer, *address);
    *length = kAddressSize;
    return QVOS_OK;
}

qvOSStatus qvNetConnect(qvNetHandle* handle, const qvNetAddr* address, int32_t length)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (address == nullptr) return QVNET_E_BAD_ADDRESS;
    if (length < kAddressSize) return qvNetMapError(qvNetOperation::Connect, WSAEFAULT);
    const sockaddr_in system = ToSystem(*address);
    if (const DWORD bound = SendTimeoutOf(SystemOf(handle)); bound != 0) {
        const int error = ConnectWithin(SystemOf(handle), system, bound);
        if (error == 0) return QVOS_OK;
        WSASetLastError(error);  // for the caller's qvNetLastError
        return qvNetMapError(qvNetOperation::Connect, error);
    }
    if (connect(SystemOf(handle), reinterpret_cast<const sockaddr*>(&system), sizeof system) != 0)
        return qvNetMapLastError(qvNetOperation::Connect);
    return QVOS_OK;
}

qvOSStatus qvNetClose(qvNetHandle** handle)
{
    if (handle == nullptr || *handle == nullptr) return QVNET_E_BAD_HANDLE;
    qvNetHandle* closing = *handle;
    const bool deselected = WSAEventSelect(SystemOf(closing), static_cast<WSAEVENT>(closing->event), 0) == 0;
    const bool eventClosed = WSACloseEvent(static_cast<WSAEVENT>(closing->event)) != FALSE;
    const bool socketClosed = closesocket(SystemOf(closing)) == 0;
    // After the socket: no receive of it can signal the event any more.
    const bool receiveEventClosed = WSACloseEvent(static_cast<WSAEVENT>(closing->receiveEvent)) != FALSE;
    delete closing;
    *handle = nullptr;
    if (!socketClosed) return qvNetMapError(qvNetOperation::Close, 0);
    return deselected && eventClosed && receiveEventClosed ? QVOS_OK : QVOS_E_FAILED;
}

qvOSStatus qvNetGetSockName(qvNetHandle* handle, qvNetAddr* address, int32_t* length)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (address == nullptr) return QVNET_E_BAD_ADDRESS;
    if (length == nullptr) return QVNET_E_BAD_ADDRESS_LENGTH;
    if (*length < kAddressSize) return qvNetMapError(qvNetOperation::GetSockName, WSAEFAULT);
    sockaddr_in local{};
    int localSize = sizeof local;
    if (getsockname(SystemOf(handle), reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        return qvNetMapLastError(qvNetOperation::GetSockName);
    FromSystem(local, *address);
    *length = kAddressSize;
    return QVOS_OK;
}

uint32_t qvNetSend(qvNetHandle* handle, const void* data, int32_t length, int32_t flags)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (data == nullptr) return QVNET_E_BAD_BUFFER;
    if (length < 0) return qvNetMapError(qvNetOperation::Send, WSAEFAULT);
    const auto* octets = static_cast<const char*>(data);
    int32_t sent = 0;
    // A zero-length send still goes to the system, as the caller asked.
    do {
        const int n = send(SystemOf(handle), octets + sent, length - sent, flags);
        if (n == SOCKET_ERROR) {
            if (sent > 0) break;
            return qvNetMapLastError(qvNetOperation::Send);
        }
        sent += n;
    } while (sent < length);
    return static_cast<uint32_t>(sent);
}

uint32_t qvNetRecv(qvNetHandle* handle, void* buffer, int32_t size, int32_t flags)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (buffer == nullptr) return QVNET_E_BAD_BUFFER;
    if (size < 0) return qvNetMapError(qvNetOperation::Recv, WSAEFAULT);
    const int n = recv(SystemOf(handle), static_cast<char*>(buffer), size, flags);
    if (n == SOCKET_ERROR) return qvNetMapLastError(qvNetOperation::Recv);
    return static_cast<uint32_t>(n);
}

uint32_t qvNetRecvPiecesWithin(qvNetHandle* handle, const qvNetPiece* pieces, int32_t count, int64_t milliseconds)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (const qvOSStatus status = qvNetCheckPieces(pieces, count); status != QVOS_OK) return status;
    WSABUF system[kQvNetMostPieces];
    for (int32_t i = 0; i < count; ++i) system[i] = {static_cast<ULONG>(pieces[i].size), static_cast<char*>(pieces[i].at)};
    // An overlapped receive takes what is there at once, in one system call;
    // only when nothing is there does it wait, on its own event and within the
    // bound. A receive time-out would leave the connection in an unknown state
    // once it ran out, and a select before every receive would double the
    // system calls of a page.
    const auto done = static_cast<WSAEVENT>(handle->receiveEvent);
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = done;
    DWORD received = 0;
    DWORD flags = 0;
    if (WSARecv(SystemOf(handle), system, static_cast<DWORD>(count), &received, &flags, &overlapped, nullptr) == 0)
        return static_cast<uint32_t>(received);
    if (WSAGetLastError() != WSA_IO_PENDING) return qvNetMapLastError(qvNetOperation::Recv);
    // A receive that completed at once left the event set; the completion
    // is seen in the overlapped status first, so the reset loses none.
    WSAResetEvent(done);
    const DWORD wait = static_cast<DWORD>(std::clamp<int64_t>(milliseconds, 0, kOSLongestWaitMs));
    if (!HasOverlappedIoCompleted(&overlapped) && WaitForSingleObject(done, wait) != WAIT_OBJECT_0)
        CancelIoEx(reinterpret_cast<HANDLE>(SystemOf(handle)), &overlapped);
    // The pieces are the caller's again only once the receive has ended, by
    // its octets or by the cancel.
    if (WSAGetOverlappedResult(SystemOf(handle), &overlapped, &received, TRUE, &flags))
        return static_cast<uint32_t>(received);
    const int error = WSAGetLastError();
    return error == WSA_OPERATION_ABORTED ? QVNET_E_WAIT_TIMEOUT : qvNetMapError(qvNetOperation::Recv, error);
}

qvOSStatus qvNetSetSendTimeout(qvNetHandle* handle, int64_t milliseconds)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    return SetTimeoutOption(handle, SO_SNDTIMEO, milliseconds);
}

qvOSStatus qvNetSetReceiveTimeout(qvNetHandle* handle, int64_t milliseconds)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    return SetTimeoutOption(handle, SO_RCVTIMEO, milliseconds);
}

qvOSStatus qvNetSetLinger(qvNetHandle* handle, const qvNetLinger* linger)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (linger == nullptr) return QVNET_E_NULL_LINGER;
    const struct linger system{.l_onoff = linger->onoff, .l_linger = linger->seconds};
    if (setsockopt(SystemOf(handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&system), sizeof system) != 0)
        return qvNetMapLastError(qvNetOperation::SetLinger);
    return QVOS_OK;
}

qvOSStatus qvNetShutdown(qvNetHandle* handle)
{
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (shutdown(SystemOf(handle), SD_BOTH) != 0) return qvNetMapLastError(qvNetOperation::Close);
    return QVOS_OK;
}

qvOSStatus qvNetGetHostName(char* buffer, int32_t size)
{
    if (buffer == nullptr) return QVOS_E_NULL_POINTER;
    if (size <= 0) return qvNetMapError(qvNetOperation::GetHostName, WSAEFAULT);
    if (gethostname(buffer, size) != 0) return qvNetMapLastError(qvNetOperation::GetHostName);
    return QVOS_OK;
}

qvOSStatus qvNetGetHostByName(const char* name, int32_t /*unused*/, qvNetHostEnt* host, uint16_t longestAddress)
{
    if (name == nullptr || host == nullptr) return QVOS_E_NULL_POINTER;
    // The system keeps the answer per thread until the thread's next look-up.
    const hostent* found = gethostbyname(name);
    if (found == nullptr) return qvNetMapLastError(qvNetOperation::GetHostByName);
    if (found->h_length > longestAddress) return QVOS_E_FAILED;
    *host = {.name = found->h_name,
             .aliases = found->h_aliases,
             .addressType = found->h_addrtype,
             .addressLength = found->h_length,
             .addresses = found->h_addr_list};
    return QVOS_OK;
}

uint32_t qvNetInetAddr(const char* text) { return text == nullptr ? QVNET_INADDR_NONE : inet_addr(text); }

const char* qvNetInetNtoa(uint32_t address)
{
    in_addr system{};
    system.s_addr = address;
    return inet_ntoa(system);
}
