/*
 * Translates socket error numbers into the layer's statuses, depending on which operation failed.
 * A lookup picks the operation's table from kTables, then the row for the error number, and falls
 * back to that table's own catch-all. The tables are constant, so lookups share no changing state.
 * The same number may mean different things: WSAEINVAL is "already bound" for Bind but "not
 * listening" for Accept.
 */
#include "broker/transport/os/net_error_map.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <span>

#include "broker/transport/os/winsock_error.h"

namespace {

// The first row with a matching number wins, so a second row for the same number in one table
// would have no effect.
struct ErrorRow {
    int32_t winsock;
    qvOSStatus status;
};

struct OperationTable {
    qvNetOperation operation;
    // Only a view: the rows must have static storage, as the arrays here do.
    std::span<const ErrorRow> rows;
    // Answered for a number without a row. It differs by operation, so callers can see
    // QVNET_E_FAILED from one and QVOS_E_SYSTEM from another.
    qvOSStatus other;
};

constexpr ErrorRow kSocketRows[] = {
    {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},         {WSAEPROTOTYPE, QVNET_E_WRONG_PROTOCOL},
    {WSAEPROTONOSUPPORT, QVNET_E_PROTOCOL_NOT_SUPPORTED}, {WSAESOCKTNOSUPPORT, QVNET_E_SOCKET_TYPE_NOT_SUPPORTED},
    {WSAEAFNOSUPPORT, QVNET_E_FAMILY_NOT_SUPPORTED}, {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
};

// WSAEFAULT is reported as a bad address length here, as it is for Connect and GetSockName, while
// the send and receive tables blame the buffer.
constexpr ErrorRow kBindRows[] = {
    {WSAEFAULT, QVNET_E_BAD_ADDRESS_LENGTH},     {WSAEINVAL, QVNET_E_ALREADY_BOUND},
    {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},       {WSAENOTSOCK, QVNET_E_BAD_HANDLE},
    {WSAEADDRINUSE, QVNET_E_ADDRESS_IN_USE},     {WSAEADDRNOTAVAIL, QVNET_E_ADDRESS_NOT_AVAILABLE},
    {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
};

// WSAEINVAL and WSAENOTSOCK share one status, so a caller cannot tell the two apart.
constexpr ErrorRow kListenRows[] = {
    {WSAEINVAL, QVNET_E_BAD_HANDLE},         {WSAENOTSOCK, QVNET_E_BAD_HANDLE},
    {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},   {WSAEOPNOTSUPP, QVNET_E_NOT_SUPPORTED},
    {WSAEADDRINUSE, QVNET_E_ADDRESS_IN_USE}, {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
    {WSAEISCONN, QVNET_E_ALREADY_CONNECTED},
};

// WSAEWOULDBLOCK keeps a status of its own here and in Connect; Send and Recv fold it into
// QVNET_E_IN_PROGRESS.
constexpr ErrorRow kAcceptRows[] = {
    {WSAEFAULT, QVNET_E_ACCEPT_FAULT},     {WSAEINVAL, QVNET_E_NOT_LISTENING},
    {WSAEWOULDBLOCK, QVNET_E_WOULD_BLOCK}, {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},
    {WSAENOTSOCK, QVNET_E_BAD_HANDLE},     {WSAEOPNOTSUPP, QVNET_E_NOT_SUPPORTED},
    {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
};

// WSAEALREADY joins WSAEINPROGRESS, so a connect repeated while the first is pending reads as in
// progress. WSAEHOSTUNREACH has no row and gives QVNET_E_FAILED.
constexpr ErrorRow kConnectRows[] = {
    {WSAEACCES, QVNET_E_BAD_ADDRESS},
    {WSAEFAULT, QVNET_E_BAD_ADDRESS_LENGTH},
    {WSAEINVAL, QVNET_E_BAD_HANDLE},
    {WSAENOTSOCK, QVNET_E_BAD_HANDLE},
    {WSAEWOULDBLOCK, QVNET_E_WOULD_BLOCK},
    {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},
    {WSAEALREADY, QVNET_E_IN_PROGRESS},
    {WSAEAFNOSUPPORT, QVNET_E_ADDRESS_FAMILY},
    {WSAEADDRINUSE, QVNET_E_ADDRESS_IN_USE},
    {WSAEADDRNOTAVAIL, QVNET_E_ADDRESS_NOT_AVAILABLE},
    {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
    {WSAENETUNREACH, QVNET_E_NETWORK_UNREACHABLE},
    {WSAEISCONN, QVNET_E_ALREADY_CONNECTED},
    {WSAETIMEDOUT, QVNET_E_TIMED_OUT},
    {WSAECONNREFUSED, QVNET_E_CONNECTION_REFUSED},
};

constexpr ErrorRow kGetSockNameRows[] = {
    {WSAEFAULT, QVNET_E_BAD_ADDRESS_LENGTH}, {WSAEINVAL, QVNET_E_BAD_HANDLE},
    {WSAENOTSOCK, QVNET_E_BAD_HANDLE},       {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},
    {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
};

// Not interchangeable with the receive rows: WSAEMSGSIZE is a bad buffer here but a too long
// message there, and WSAENETRESET counts as a connection reset here but as a network reset there.
constexpr ErrorRow kSendRows[] = {
    {WSAEACCES, QVNET_E_BAD_ADDRESS},
    {WSAEFAULT, QVNET_E_BAD_BUFFER},
    {WSAEMSGSIZE, QVNET_E_BAD_BUFFER},
    {WSAEINVAL, QVNET_E_BAD_HANDLE},
    {WSAENOTSOCK, QVNET_E_BAD_HANDLE},
    {WSAEWOULDBLOCK, QVNET_E_IN_PROGRESS},
    {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},
    {WSAEOPNOTSUPP, QVNET_E_NOT_SUPPORTED},
    {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
    {WSAENETRESET, QVNET_E_CONNECTION_RESET},
    {WSAECONNRESET, QVNET_E_CONNECTION_RESET},
    {WSAECONNABORTED, QVNET_E_CONNECTION_ABORTED},
    {WSAENOTCONN, QVNET_E_NOT_CONNECTED},
    {WSAESHUTDOWN, QVNET_E_SHUT_DOWN},
    {WSAETIMEDOUT, QVNET_E_TIMED_OUT},
    {WSAEHOSTUNREACH, QVNET_E_HOST_UNREACHABLE},
};

// WSAEHOSTUNREACH, listed for Send, has no row here and comes out as QVOS_E_SYSTEM.
constexpr ErrorRow kRecvRows[] = {
    {WSAEFAULT, QVNET_E_BAD_BUFFER},
    {WSAEINVAL, QVNET_E_BAD_HANDLE},
    {WSAENOTSOCK, QVNET_E_BAD_HANDLE},
    {WSAEWOULDBLOCK, QVNET_E_IN_PROGRESS},
    {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},
    {WSAEMSGSIZE, QVNET_E_MESSAGE_TOO_LONG},
    {WSAEOPNOTSUPP, QVNET_E_NOT_SUPPORTED},
    {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
    {WSAENETRESET, QVNET_E_NETWORK_RESET},
    {WSAECONNABORTED, QVNET_E_CONNECTION_ABORTED},
    {WSAECONNRESET, QVNET_E_CONNECTION_RESET},
    {WSAENOTCONN, QVNET_E_NOT_CONNECTED},
    {WSAESHUTDOWN, QVNET_E_SHUT_DOWN},
    {WSAETIMEDOUT, QVNET_E_TIMED_OUT},
};

// Both WSAEFAULT and WSAEINVAL become the null-pointer status, which is why time-outs have a
// separate table.
constexpr ErrorRow kSetLingerRows[] = {
    {WSAEFAULT, QVOS_E_NULL_POINTER},    {WSAEINVAL, QVOS_E_NULL_POINTER},
    {WSAEINPROGRESS, QVNET_E_IN_PROGRESS}, {WSAENOTSOCK, QVNET_E_BAD_HANDLE},
    {WSAENOPROTOOPT, QVNET_E_BAD_OPTION},  {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
    {WSAENETRESET, QVNET_E_NETWORK_RESET}, {WSAENOTCONN, QVNET_E_NOT_CONNECTED},
};

// With no row for WSAEINVAL, a refused time-out value gives QVOS_E_SYSTEM.
constexpr ErrorRow kSetTimeoutRows[] = {
    {WSAENOTSOCK, QVNET_E_BAD_HANDLE},
    {WSAENOPROTOOPT, QVNET_E_BAD_OPTION},
    {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
};

// Serves both GetHostName and GetHostByName; a change here alters both.
constexpr ErrorRow kHostLookupRows[] = {
    {WSAEFAULT, QVOS_E_NULL_POINTER},
    {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},
    {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
};

// Also used by the POSIX wait set, which passes WSAENOTSOCK for a closed member and so gets
// QVNET_E_BAD_HANDLE.
constexpr ErrorRow kSelectRows[] = {
    {WSAEINVAL, QVNET_E_SELECT_INVALID},
    {WSAEINPROGRESS, QVNET_E_IN_PROGRESS},
    {WSAENOTSOCK, QVNET_E_BAD_HANDLE},
    {WSAENETDOWN, QVNET_E_NETWORK_DOWN},
};

// Entries are found by their operation, not by position, so their order is free. Close has no
// rows, and every failure of it takes the catch-all.
const OperationTable kTables[] = {
    {qvNetOperation::Socket, kSocketRows, QVNET_E_FAILED},
    {qvNetOperation::Bind, kBindRows, QVNET_E_FAILED},
    {qvNetOperation::Listen, kListenRows, QVNET_E_FAILED},
    {qvNetOperation::Accept, kAcceptRows, QVNET_E_FAILED},
    {qvNetOperation::Connect, kConnectRows, QVNET_E_FAILED},
    {qvNetOperation::GetSockName, kGetSockNameRows, QVOS_E_SYSTEM},
    {qvNetOperation::Send, kSendRows, QVNET_E_FAILED},
    {qvNetOperation::Recv, kRecvRows, QVOS_E_SYSTEM},
    {qvNetOperation::SetLinger, kSetLingerRows, QVOS_E_SYSTEM},
    {qvNetOperation::SetTimeout, kSetTimeoutRows, QVOS_E_SYSTEM},
    {qvNetOperation::GetHostName, kHostLookupRows, QVOS_E_SYSTEM},
    {qvNetOperation::GetHostByName, kHostLookupRows, QVOS_E_SYSTEM},
    {qvNetOperation::Select, kSelectRows, QVOS_E_SYSTEM},
    {qvNetOperation::Close, {}, QVOS_E_SYSTEM},
};

}  // namespace

qvOSStatus qvNetMapError(qvNetOperation operation, int32_t winsockError)
{
    const auto* table = std::find_if(std::begin(kTables), std::end(kTables),
                                     [operation](const OperationTable& t) { return t.operation == operation; });
    // An operation without an entry still gets a status, not a read past the table's end.
    if (table == std::end(kTables)) return QVOS_E_SYSTEM;
    const auto row = std::find_if(table->rows.begin(), table->rows.end(),
                                  [winsockError](const ErrorRow& r) { return r.winsock == winsockError; });
    return row == table->rows.end() ? table->other : row->status;
}

// Call this straight after the failure, before another socket call can replace the thread's last
// error.
qvOSStatus qvNetMapLastError(qvNetOperation operation) { return qvNetMapError(operation, qvNetLastError()); }
