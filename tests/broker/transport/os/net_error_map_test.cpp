/*
 * Checks the two steps that turn a failed socket call into one of the layer's status codes.
 * WinsockErrorFromErrno first gives the host's errno its Winsock number, and qvNetMapError then
 * picks the status for that number and the operation that failed. Most cases run both steps in a
 * row, the others test one step alone.
 */
#include "broker/transport/os/net_error_map.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "broker/transport/os/winsock_error.h"

namespace {

using Op = qvNetOperation;

// The operation matters as much as the error. EINVAL means not listening for accept, already bound
// for bind, a bad handle for listen and a null pointer for the linger option. EAGAIN gives
// QVNET_E_WOULD_BLOCK for connect and accept but QVNET_E_IN_PROGRESS for recv, so callers cannot
// test for one code everywhere.
TEST(qvNetMapError, HostErrorsReachEachOperationsCode)
{
    // The rows marked unlisted pin down each operation's fallback, which is not the same for all:
    // socket, connect and send fall back to QVNET_E_FAILED, while recv, getsockname, the linger
    // option and select give QVOS_E_SYSTEM. A change to a shared default would break one group or
    // the other.
    struct Case {
        const char* name;
        Op operation;
        int errnoValue;
        qvOSStatus status;
    } const cases[] = {
        {"refused connect", Op::Connect, ECONNREFUSED, QVNET_E_CONNECTION_REFUSED},
        {"unreachable network", Op::Connect, ENETUNREACH, QVNET_E_NETWORK_UNREACHABLE},
        {"connect timed out", Op::Connect, ETIMEDOUT, QVNET_E_TIMED_OUT},
        {"connect denied", Op::Connect, EACCES, QVNET_E_BAD_ADDRESS},
        {"connect family", Op::Connect, EAFNOSUPPORT, QVNET_E_ADDRESS_FAMILY},
        {"connect already in progress", Op::Connect, EALREADY, QVNET_E_IN_PROGRESS},
        {"connect would block", Op::Connect, EAGAIN, QVNET_E_WOULD_BLOCK},
        {"connect on a closed descriptor", Op::Connect, EBADF, QVNET_E_BAD_HANDLE},
        {"recv reset", Op::Recv, ECONNRESET, QVNET_E_CONNECTION_RESET},
        {"recv network reset", Op::Recv, ENETRESET, QVNET_E_NETWORK_RESET},
        {"recv would block", Op::Recv, EAGAIN, QVNET_E_IN_PROGRESS},
        {"recv too long", Op::Recv, EMSGSIZE, QVNET_E_MESSAGE_TOO_LONG},
        {"recv not connected", Op::Recv, ENOTCONN, QVNET_E_NOT_CONNECTED},
        {"send network reset", Op::Send, ENETRESET, QVNET_E_CONNECTION_RESET},
        {"send broken pipe", Op::Send, EPIPE, QVNET_E_CONNECTION_RESET},
        {"send too long", Op::Send, EMSGSIZE, QVNET_E_BAD_BUFFER},
        {"send unreachable host", Op::Send, EHOSTUNREACH, QVNET_E_HOST_UNREACHABLE},
        {"accept would block", Op::Accept, EAGAIN, QVNET_E_WOULD_BLOCK},
        {"accept not listening", Op::Accept, EINVAL, QVNET_E_NOT_LISTENING},
        {"accept fault", Op::Accept, EFAULT, QVNET_E_ACCEPT_FAULT},
        {"bind twice", Op::Bind, EINVAL, QVNET_E_ALREADY_BOUND},
        {"bind in use", Op::Bind, EADDRINUSE, QVNET_E_ADDRESS_IN_USE},
        {"bind fault", Op::Bind, EFAULT, QVNET_E_BAD_ADDRESS_LENGTH},
        {"listen invalid", Op::Listen, EINVAL, QVNET_E_BAD_HANDLE},
        {"listen connected", Op::Listen, EISCONN, QVNET_E_ALREADY_CONNECTED},
        {"socket family", Op::Socket, EAFNOSUPPORT, QVNET_E_FAMILY_NOT_SUPPORTED},
        {"socket type", Op::Socket, ESOCKTNOSUPPORT, QVNET_E_SOCKET_TYPE_NOT_SUPPORTED},
        {"socket protocol", Op::Socket, EPROTONOSUPPORT, QVNET_E_PROTOCOL_NOT_SUPPORTED},
        {"socket wrong protocol", Op::Socket, EPROTOTYPE, QVNET_E_WRONG_PROTOCOL},
        {"linger option", Op::SetLinger, ENOPROTOOPT, QVNET_E_BAD_OPTION},
        {"linger invalid", Op::SetLinger, EINVAL, QVOS_E_NULL_POINTER},
        {"linger network reset", Op::SetLinger, ENETRESET, QVNET_E_NETWORK_RESET},
        {"time-out on a non-socket", Op::SetTimeout, ENOTSOCK, QVNET_E_BAD_HANDLE},
        {"time-out option", Op::SetTimeout, ENOPROTOOPT, QVNET_E_BAD_OPTION},
        {"time-out value invalid", Op::SetTimeout, EINVAL, QVOS_E_SYSTEM},
        {"time-out out of range", Op::SetTimeout, EDOM, QVOS_E_SYSTEM},
        {"select invalid", Op::Select, EINVAL, QVNET_E_SELECT_INVALID},
        {"getsockname invalid", Op::GetSockName, EINVAL, QVNET_E_BAD_HANDLE},
        {"host name fault", Op::GetHostName, EFAULT, QVOS_E_NULL_POINTER},
        {"socket, unlisted", Op::Socket, ENOENT, QVNET_E_FAILED},
        {"connect, unlisted", Op::Connect, EIO, QVNET_E_FAILED},
        {"send, unlisted", Op::Send, EIO, QVNET_E_FAILED},
        {"recv, unlisted", Op::Recv, EIO, QVOS_E_SYSTEM},
        {"getsockname, unlisted", Op::GetSockName, ENOBUFS, QVOS_E_SYSTEM},
        {"linger, unlisted", Op::SetLinger, EIO, QVOS_E_SYSTEM},
        {"select, unlisted", Op::Select, ENOMEM, QVOS_E_SYSTEM},
        {"close", Op::Close, EIO, QVOS_E_SYSTEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For a refused connect, ECONNREFUSED becomes 10061, which Connect maps to
        // QVNET_E_CONNECTION_REFUSED. ENOENT has no Winsock number and goes through unchanged, so
        // Socket does not know it and answers QVNET_E_FAILED.
        EXPECT_EQ(qvNetMapError(c.operation, WinsockErrorFromErrno(c.errnoValue)), c.status);
    }
}

TEST(qvNetMapError, LookUpFailuresFallToTheCatchAll)
{
    // Look-up errors are Winsock numbers from the start, so they go straight to qvNetMapError
    // without the errno step.
    for (int32_t error : {WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY}) {
        SCOPED_TRACE(error);
        EXPECT_EQ(qvNetMapError(qvNetOperation::GetHostByName, error), QVOS_E_SYSTEM);
    }
}

TEST(WinsockErrorFromErrno, NumbersTheOperationsTestFor)
{
    EXPECT_EQ(WinsockErrorFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(WinsockErrorFromErrno(ETIMEDOUT), 10060);
    EXPECT_EQ(WinsockErrorFromErrno(EACCES), 10013);
    // The would-block rows above depend on this number: on Linux EAGAIN and EWOULDBLOCK are the
    // same value, so both arrive as 10035.
    EXPECT_EQ(WinsockErrorFromErrno(EWOULDBLOCK), 10035);
    EXPECT_EQ(WinsockErrorFromErrno(ENETDOWN), 10050);
    // Zero stays zero, so the absence of an error is not turned into one.
    EXPECT_EQ(WinsockErrorFromErrno(0), 0);
    EXPECT_EQ(WinsockErrorFromErrno(ENOENT), ENOENT) << "no counterpart: passed on";
}

}  // namespace
