/*
 * Turns the errno of a failed socket call into the matching Winsock number through one constant
 * table. qvNetLastError reads errno at the moment it is called, so call it before another library
 * call can overwrite the value.
 */
#include "broker/transport/os/winsock_error.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace {

struct ErrnoRow {
    int errnoValue;
    int32_t winsock;
};

// Several errno values may share one Winsock number, as EMFILE and ENFILE do, so the mapping
// cannot be reversed.
constexpr ErrnoRow kErrnoToWinsock[] = {
    {EINTR, WSAEINTR},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    // A closed or unknown descriptor is, to a caller of the layer, no socket.
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    // Sending on a connection the peer has reset or closed.
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};
// EWOULDBLOCK has no row of its own; on a host where the two differed it would pass through
// untranslated, so the build stops instead.
static_assert(EWOULDBLOCK == EAGAIN, "one row serves both");

}  // namespace

int32_t WinsockErrorFromErrno(int errnoValue)
{
    const auto* row = std::find_if(std::begin(kErrnoToWinsock), std::end(kErrnoToWinsock),
                                   [errnoValue](const ErrnoRow& r) { return r.errnoValue == errnoValue; });
    // 0 has no row and so comes back as 0, while EPIPE finds its row and gives 10054.
    return row == std::end(kErrnoToWinsock) ? errnoValue : row->winsock;
}

int32_t qvNetLastError() { return WinsockErrorFromErrno(errno); }
