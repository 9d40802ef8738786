// Feeds arbitrary octets to the client's side of a GIOP connection: the
// message header, the size, then a request header, or a reply header and the
// reply's status and body as the client reads them into a call (results and
// out arguments, a user or system exception, a LOCATION_FORWARD reference),
// read through a small buffer that a peer refills in pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "broker/core/any.h"
#include "broker/core/arg_list.h"
#include "broker/core/mapping.h"
#include "broker/core/module_init.h"
#include "broker/core/nembro_object.h"
#include "broker/core/nembro_request.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/qvl_octet_sequence.h"
#include "broker/core/system_exception.h"
#include "broker/core/type_ref.h"
#include "broker/transport/cdr/iop_encaps_in_stream.h"
#include "broker/transport/cdr/iop_octet_seq.h"
#include "broker/transport/giop/giop_client_request.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_reply_header.h"
#include "broker/transport/giop/giop_request_header.h"
#include "broker/transport/giop/giop_transport_in_stream.h"

namespace {

class Peer : public GIOP_Transport::InStream {
public:
    Peer(const uint8_t* data, size_t size, GIOP_Transport::BlockReads blocks)
        : GIOP_Transport::InStream(64, blocks), data_(data), size_(size)
    {
    }

    uint32_t raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum) override
    {
        // The first input octet picks how generous each refill is.
        size_t n = std::min<size_t>({std::max<size_t>(minimum, piece_), maximum, size_ - next_});
        if (n > 0) std::memcpy(dest, data_ + next_, n);
        next_ += n;
        return static_cast<uint32_t>(n);
    }

    void set_piece(size_t piece) { piece_ = piece; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
    size_t piece_ = 1;
};

// Where one result or out argument of the call is read to; its kind is
// chosen by three bits of the reply's request id.
struct Slot {
    enum Kind : uint32_t { None, ULong, String, Octets, Any, Object, TypeCode, UShortInOut };

    uint32_t number = 0;
    uint16_t small = 0;
    _Nembro_String text;
    _QVL_Sequence<unsigned char> octets;
    _QVL_Any any;
    _Nembro_Object object;
    _Nembro_TypeRef type;

    int32_t mode(uint32_t kind) const { return kind == UShortInOut ? qv::ArgInOut : qv::ArgOut; }
    _Nembro_Value value(uint32_t kind)
    {
        switch (kind) {
        case ULong: return _Nembro_Value::fromULong(&number);
        case String: return _Nembro_Value::fromObject(&text);
        case Octets: return _Nembro_Value::fromObject(&octets);
        case Any: return _Nembro_Value::fromObject(&any);
        case Object: return _Nembro_Value::fromObject(&object);
        case TypeCode: return _Nembro_Value::fromObject(&type);
        case UShortInOut: return _Nembro_Value::fromUShort(&small);
        default: return {};
        }
    }
};

// A call whose reply is read by the client's own reply handling: a result and
// two arguments (an argument of kind None is an in argument, not read back).
struct ScriptedCall {
    Slot result, first, second;
    _QVL_FixedArgList<2> args{_QVL_Mapping::instance()};
    _QVL_Environment env;

    explicit ScriptedCall(uint32_t script)
    {
        const uint32_t r = script & 7, a = (script >> 3) & 7, b = (script >> 6) & 7;
        args.resultArg().setUnnamed(result.mode(r), result.value(r), qv::storage::Borrow);
        args.arg_at(0).set("first", a == Slot::None ? qv::ArgIn : first.mode(a), first.value(a),
                           qv::storage::Borrow);
        args.arg_at(1).set("second", b == Slot::None ? qv::ArgIn : second.mode(b), second.value(b),
                           qv::storage::Borrow);
    }

    void readReply(_Nembro_Transport_InStream& in)
    {
        const _Nembro_Request request(_Nembro_Object(), _Nembro_String("Get"), &args, &env.callInfo());
        GIOP::ClientRequest call(request, _IOP_Profile());
        call.processReply(in);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The profile factories a forwarded reference is read with, and the
    // system exception ids, as broker start-up registers them.
    _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::StartUp);
    InitSystemExceptionIds(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The first input octet also picks how long blocks reach their readers.
    Peer in(data + 1, size - 1,
            data[0] & 0x40 ? GIOP_Transport::BlockReads::Direct : GIOP_Transport::BlockReads::ThroughBuffer);
    in.set_piece(data[0] & 0x3F);

    GIOP::MessageHeader header;
    uint32_t messageSize = 0;
    if (!header.decode(in)) return 0;
    in.set_byte_order(header.byteOrder);
    if (!in.read_ulong(&messageSize)) return 0;
    if (!in.set_message_size(messageSize)) return 0;

    if (header.type == GIOP::Request) {
        GIOP::RequestHeader request;
        if (request.decode(in)) {
            _IOP_EncapsInStream key(request.objectKey);
            _IOP_OctetSeq nested;
            nested.unmarshal(key);
        }
        return 0;
    }
    GIOP::ReplyHeader reply;
    if (!reply.decode(in)) return 0;
    // A real client finds the call by this id; here it picks the call's shape.
    ScriptedCall call(reply.requestId);
    call.readReply(in);
    return 0;
}
