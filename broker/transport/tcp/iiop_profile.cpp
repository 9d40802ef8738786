/*
 * Encodes and decodes version 1.0 profile bodies and ties each profile to a shared connection
 * record. Both constructors take the record for their end point and the destructor gives it back;
 * host, port, client and reset all go through it. A key that parses as the broker's form is split
 * into identifiers on decoding and put together again when the key or the body is asked for.
 */
#include "broker/transport/tcp/iiop_profile.h"

#include "broker/transport/cdr/iop_encaps_in_stream.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_profile.h"
#include "broker/transport/tcp/iiop_object_key.h"
#include "broker/transport/transport_limits.h"

namespace {
qv::ClassMarker iiopProfileMarker;

constexpr uint8_t kIiopVersionMajor = 1;
constexpr uint8_t kIiopVersionMinor = 0;

// A profile whose connection record could not be made is of no use: it is
// freed and null is the answer.
_IIOP_Profile* usable(_IIOP_Profile* profile)
{
    // Null also arrives here when the non-throwing new found no memory, and is passed on as it is.
    if (profile != nullptr && profile->connection() == nullptr) {
        profile->_release();
        return nullptr;
    }
    return profile;
}
} // namespace

_IIOP_Profile::_IIOP_Profile(const _Nembro_String& host, uint16_t port, const _IOP_OctetSeq& objectKey)
    : _GIOP_Profile(kIiopProfileTag), connection_(IiopConnectionTable::find_or_create({IIOP::ListenPoint{host, port}})),
      keyKind_(ReceivedKey), objectKey_(objectKey)
{
}

_IIOP_Profile::_IIOP_Profile(const _Nembro_String& host, uint16_t port, const _Nembro_String& instanceId,
                             const _Nembro_String& objectId)
    : _GIOP_Profile(kIiopProfileTag), connection_(IiopConnectionTable::find_or_create({IIOP::ListenPoint{host, port}})),
      keyKind_(BrokerKey), instanceId_(instanceId), objectId_(objectId)
{
}

_IIOP_Profile::~_IIOP_Profile()
{
    if (connection_ != nullptr) IiopConnectionTable::release(connection_);
}

_IOP_Profile _IIOP_Profile::make(const _Nembro_String& host, uint16_t port, const _Nembro_String& instanceId,
                                 const _Nembro_String& objectId)
{
    return _IOP_Profile::adopt(usable(new (std::nothrow) _IIOP_Profile(host, port, instanceId, objectId)));
}

_IOP_OctetSeq _IIOP_Profile::body() const
{
    // For a broker key this builds the sequence anew on each call, so the result is taken once and
    // used for both the check and the write.
    const _IOP_OctetSeq key = object_key();
    // A broker key is never empty: an empty one means it could not be built,
    // and a body naming no object must not leave.
    if (keyKind_ == BrokerKey && key.length() == 0) return {};
    _Nembro_String hostText = host();
    _IOP_EncapsOutStream out(kSequenceStreamInitialSize);
    // The order must match the reads in _IIOP_ProfileFactory::create: major, minor, host, port,
    // key. The first failed write ends the chain, so no partly written body is returned.
    if (!out.write_octet(kIiopVersionMajor) || !out.write_octet(kIiopVersionMinor) || !out.write(hostText) ||
        !out.write_ushort(port()) || !key.marshal(out))
        return {};
    return out.to_octet_seq();
}

_Nembro_Transport_RPC_Client* _IIOP_Profile::client()
{
    return connection_ != nullptr ? IiopConnectionTable::client(connection_) : nullptr;
}

void _IIOP_Profile::reset()
{
    if (connection_ != nullptr) IiopConnectionTable::reset(connection_);
}

// The pointer returned for this class's id must be a _IIOP_Profile*, since narrow() casts the void
// pointer straight back to that type.
void* _IIOP_Profile::_castById(qv::ClassId id) { return id == classId() ? this : _GIOP_Profile::_castById(id); }

_IOP_OctetSeq _IIOP_Profile::object_key() const
{
    return keyKind_ == BrokerKey ? buildIiopObjectKey(instanceId_, objectId_) : objectKey_;
}

_Nembro_String _IIOP_Profile::host() const { return connection_ != nullptr ? connection_->key.endPoint.host : _Nembro_String(); }

uint16_t _IIOP_Profile::port() const { return connection_ != nullptr ? connection_->key.endPoint.port : 0; }

void _IIOP_Profile::set_client(_Nembro_Transport_RPC_Client* client)
{
    if (connection_ != nullptr) {
        IiopConnectionTable::set_client(connection_, client);
    } else if (client != nullptr) {
        // The caller has handed over its reference, so with no record to store it in, it is
        // released here rather than leaked.
        client->_release();
    }
}

qv::ClassId _IIOP_Profile::classId() { return qv::ClassIdOf(iiopProfileMarker); }

_IIOP_Profile* _IIOP_Profile::narrow(const _IOP_Profile& profile)
{
    if (!profile.valid()) return nullptr;
    return static_cast<_IIOP_Profile*>(profile->_castById(classId()));
}

_IOP_ProfileBase* _IIOP_ProfileFactory::create(ULONG, const _IOP_OctetSeq& body)
{
    _IOP_EncapsInStream in(body);
    uint8_t major = 0;
    uint8_t minor = 0;
    if (!in.read_octet(&major) || !in.read_octet(&minor)) return nullptr;
    // Only an exact match is decoded: a body that starts with 1 and 2 gives null before its host
    // is read.
    if (major != kIiopVersionMajor || minor != kIiopVersionMinor) return nullptr;
    _Nembro_String host;
    uint16_t port = 0;
    _IOP_OctetSeq key;
    if (!in.read(host) || !in.read_ushort(&port) || !key.unmarshal(in)) return nullptr;
    _Nembro_String instanceId;
    _Nembro_String objectId;
    // When the parse fails, the key goes unchanged into a ReceivedKey profile, so a foreign key is
    // no reason to refuse the body.
    if (parseIiopObjectKey(key, &instanceId, &objectId))
        return usable(new (std::nothrow) _IIOP_Profile(host, port, instanceId, objectId));
    return usable(new (std::nothrow) _IIOP_Profile(host, port, key));
}
