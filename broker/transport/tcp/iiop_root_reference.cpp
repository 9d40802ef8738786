#include "broker/transport/tcp/iiop_root_reference.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_object.h"
#include "broker/core/system_exception.h"
#include "broker/transport/cdr/cdr_byte_order.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/stringified_reference.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/os/winsock_error.h"
#include "broker/transport/transport_limits.h"
#include "platform/debug_sink.h"
#include "platform/timeout_scale.h"

namespace IIOP {

namespace {

// Connect errors that mean the way to the device is refused or blocked
// (access denied, a refused or unreachable port, a firewall), which the
// caller reports differently from a device that is simply not there.
constexpr int32_t kBlockedConnectErrors[] = {5, 31, 65, 1236, 1314, WSAECONNREFUSED};

bool Blocked(int32_t error)
{
    for (int32_t e : kBlockedConnectErrors)
        if (e == error) return true;
    return false;
}

void Fail(_QVL_Environment& environment, int32_t kind)
{
    if (kind == _Nembro_SystemException::CommunicationFailure)
        OutputDebugStringA("-->GetObjectReference set_exception COMM_FAILURE.\n");
    _Nembro_SystemException exception(kind);
    environment.setException(&exception, qv::storage::Copy);
}

// Closes the socket when the exchange ends, on every path.
struct SocketGuard {
    qvNetHandle* socket;
    ~SocketGuard() { qvNetClose(&socket); }
};

using Clock = std::chrono::steady_clock;

// Exactly `size` octets, receiving until all have come; false on a failed
// receive, a close, the receive time-out, or `deadline`, first: a device
// answering an octet at a time must not stretch the exchange for hours.
bool ReceiveAll(qvNetHandle* socket, unsigned char* buffer, uint32_t size, Clock::time_point deadline)
{
    uint32_t count = 0;
    while (count < size) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        const int64_t waitMs = std::min<int64_t>(left, kRootReferenceReceiveMilliseconds);
        // A status, the time-out's too, is beyond any count of octets.
        const uint32_t n = qvNetRecvWithin(socket, buffer + count, static_cast<int32_t>(size - count), waitMs);
        if (n == 0 || n > size - count) return false;
        count += n;
    }
    return true;
}

// The IPv4 address of the host text in network order in *address; the
// exception kind when there is none, 0 on success.
int32_t AddressOf(const char* text, uint32_t* address)
{
    if (text == nullptr) return _Nembro_SystemException::BadParameter;
    if (classifyHostText(text) == HostTextKind::HostName) {
        qvNetHostEnt entry{};
        const qvOSStatus status = qvNetGetHostByName(text, 0, &entry, 16);
        if (status == QVOS_E_SYSTEM) return _Nembro_SystemException::BadParameter;
        if (status != QVOS_OK || entry.addressLength != 4 || entry.addresses == nullptr ||
            entry.addresses[0] == nullptr)
            return _Nembro_SystemException::CommunicationFailure;
        std::memcpy(address, entry.addresses[0], sizeof *address);
    } else {
        *address = qvNetInetAddr(text);
    }
    // 0 would reach the local host, not the device: no address either.
    if (*address == QVNET_INADDR_NONE || *address == 0) return _Nembro_SystemException::CommunicationFailure;
    return 0;
}

// The 12 request octets: the header of type 7 in native order, size 0.
void WriteRequest(_IOP_SequenceOutStream& out)
{
    GIOP::MessageHeader(CDR::NativeByteOrder, GIOP::GetObjectReference).encode(out);
    out.write_ulong(0);
}

}  // namespace

HostTextKind classifyHostText(const char* text)
{
    uint32_t dots = 0;
    uint32_t colons = 0;
    bool hexLetters = false;
    bool others = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '.') ++dots;
        else if (*c == ':') ++colons;
        else if (*c >= '0' && *c <= '9') continue;
        else if ((*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F')) hexLetters = true;
        else others = true;
    }
    if (!others && !hexLetters && dots == 3 && colons == 0 && *text != '\0')
        return qvNetInetAddr(text) != QVNET_INADDR_NONE ? HostTextKind::DottedAddress : HostTextKind::InvalidAddress;
    if (!others && colons > 0) return HostTextKind::InvalidAddress;
    return HostTextKind::HostName;
}

void GetObjectReference(const _Nembro_String& host, _QVL_Object& reference, _QVL_Environment& environment)
{
    uint32_t address = 0;
    if (const int32_t kind = AddressOf(host.c_str(), &address); kind != 0) return Fail(environment, kind);

    qvNetHandle* socket = nullptr;
    if (qvNetSocket(&socket, QVNET_AF_INET, QVNET_SOCK_STREAM, 0) != QVOS_OK)
        return Fail(environment, _Nembro_SystemException::CommunicationFailure);
    SocketGuard guard{socket};
    OutputDebugStringA("-->GetObjectReference socket == VALID_SOCKET \n");

    qvNetSetReceiveTimeout(socket, kRootReferenceReceiveMilliseconds);
    // The send time-out bounds the connect as well as the request's send.
    qvNetSetSendTimeout(socket, ScaledTimeout(kConnectSeconds, TimeoutScaleFromEnvironment()).count());

    qvNetAddr device{};
    device.family = QVNET_AF_INET;
    device.port = qvNetHtons(kRootReferencePort);
    device.address = address;
    if (qvNetConnect(socket, &device, sizeof device) != QVOS_OK) {
        const int32_t error = qvNetLastError();
        char line[96];
        std::snprintf(line, sizeof line, "-->GetObjectReference !connect return  error.[%d]\n", error);
        OutputDebugStringA(line);
        // On standard error, which no host pipes its data through.
        std::fprintf(stderr, "Connect fails with error [%d].\n", error);
        return Fail(environment,
                    Blocked(error) ? _Nembro_SystemException::NoPermission : _Nembro_SystemException::CommunicationFailure);
    }
    OutputDebugStringA("-->GetObjectReference connect == OK \n");
    const qvNetLinger reset{.onoff = 1, .seconds = 0};
    qvNetSetLinger(socket, &reset);

    _IOP_SequenceOutStream request(static_cast<int32_t>(GIOP::kMessageHeaderSize));
    WriteRequest(request);
    const uint32_t sent = qvNetSend(socket, request.octets(), static_cast<int32_t>(request.octet_count()), 0);
    if (sent != request.octet_count())
        return Fail(environment, _Nembro_SystemException::CommunicationFailure);
    OutputDebugStringA("-->GetObjectReference send == OK \n");

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kRootReferenceExchangeMilliseconds);
    unsigned char lengthOctets[4];
    if (!ReceiveAll(socket, lengthOctets, sizeof lengthOctets, deadline))
        return Fail(environment, _Nembro_SystemException::CommunicationFailure);
    OutputDebugStringA("-->GetObjectReference read_1 == OK \n");
    // The length is big-endian whatever order the request was sent in.
    _IOP_SequenceInStream lengthIn(sizeof lengthOctets, lengthOctets);
    lengthIn.set_byte_order(0);
    uint32_t length = 0;
    if (!lengthIn.read_ulong(&length) || length == 0 || length > kRootReferenceLengthCap)
        return Fail(environment, _Nembro_SystemException::CommunicationFailure);

    std::unique_ptr<unsigned char[], BrokerFree> text(static_cast<unsigned char*>(qvOSMalloc(length)));
    if (!text || !ReceiveAll(socket, text.get(), length, deadline))
        return Fail(environment, _Nembro_SystemException::CommunicationFailure);
    OutputDebugStringA("-->GetObjectReference read_2 == OK \n");

    uint32_t end = 0;
    while (end < length && text[end] != '\0') ++end;
    const _Nembro_String ior(reinterpret_cast<const char*>(text.get()), static_cast<int32_t>(end));
    _QVL_Object received;
    string_to_object(received, ior, environment);
    reference = received;
}

}  // namespace IIOP
