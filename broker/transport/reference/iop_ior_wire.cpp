// The wire and text forms of a reference record: the IOR in CDR, and "IOR:"
// followed by the hexadecimal of its encapsulation.
#include <cstring>
#include <memory>

#include "broker/core/idl_types.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/type_kind.h"
#include "broker/transport/cdr/iop_encaps_in_stream.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/transport_limits.h"

namespace {
constexpr char kPrefix[] = "IOR:";
constexpr uint32_t kPrefixLength = 4;
// Octets of the smallest profile on the wire: its tag and its body length.
constexpr uint32_t kSmallestProfile = 8;

// The repository id of an object-reference type; nil for any other type.
_Nembro_String objrefRepositoryId(const _Nembro_TypeRef& type)
{
    if (type.kind() != qv::tk_objref) return {};
    const _Nembro_IDL_ObjrefType* objref = _Nembro_IDL_ObjrefType::cast(type.type());
    return objref != nullptr ? objref->id() : _Nembro_String();
}

// 0 to 15 for a hexadecimal digit of either case; 0 for any other character.
uint8_t hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}
} // namespace

int _IOP_IOR::marshal(_Nembro_Transport_OutStream& out, const _IOP_IOR* record, const _Nembro_TypeRef& staticType)
{
    _Nembro_String typeId;
    if (record != nullptr) typeId = record->typeId_.is_null() ? objrefRepositoryId(staticType) : record->typeId_;
    if (!out.write(typeId)) return 0;
    if (!out.write_ulong(record != nullptr ? static_cast<uint32_t>(record->profiles_.count()) : 0)) return 0;
    if (record == nullptr) return 1;
    ZOLK_ListIter<_IOP_Profile> walk(const_cast<_IOP_ProfileList*>(&record->profiles_));
    for (_IOP_Profile* profile = nullptr; walk.get_ptr(&profile); walk.next()) {
        if (!out.write_ulong(profile->tag())) return 0;
        if (!profile->body().marshal(out)) return 0;
    }
    return 1;
}

int _IOP_IOR::unmarshal(_Nembro_Transport_InStream& in, _IOP_IOR** place)
{
    *place = nullptr;
    _Nembro_String typeId;
    uint32_t count = 0;
    if (!in.read(typeId) || !in.read_ulong(&count)) return 0;
    // Every profile takes at least its tag and body length: a count that the
    // octets left cannot hold is refused before any profile is made.
    uint32_t left = 0;
    if (in.octets_left(&left) && count > left / kSmallestProfile) return 0;
    _IOP_ProfileList profiles;
    _Nembro_String instanceId;
    _Nembro_String objectId;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tag = 0;
        _IOP_OctetSeq body;
        if (!in.read_ulong(&tag) || !body.unmarshal(in)) return 0;
        _IOP_Profile profile = _IOP_Profile::create(tag, body);
        if (!profile.valid()) return 0;
        if (i == 0) {
            instanceId = profile->instance_id();
            objectId = profile->object_id();
        }
        if (!profiles.append(profile)) return 0;
    }
    _IOP_IOR* record = find_or_create(typeId, profiles);
    // Only a reference without profiles is nil; one whose record could not be
    // had failed, rather than reading as the nil reference.
    if (record == nullptr) return count == 0 ? 1 : 0;
    record->set_instance_id(instanceId);
    record->set_object_id(objectId);
    *place = record;
    return 1;
}

int _IOP_IOR::to_string(_Nembro_String& out, const _IOP_IOR* record, const _Nembro_TypeRef& staticType)
{
    _IOP_EncapsOutStream encaps(kSequenceStreamInitialSize);
    if (!marshal(encaps, record, staticType)) return 0;
    const _Nembro_String digits = encaps.to_octet_seq().to_hex();
    if (digits.is_null()) return 0;
    const _Nembro_String text = _Nembro_String(kPrefix) + digits;
    if (text.length() != kPrefixLength + digits.length()) return 0;
    out = text;
    return 1;
}

int _IOP_IOR::from_string(const _Nembro_String& text, _IOP_IOR** place)
{
    *place = nullptr;
    const uint32_t length = text.length();
    const char* chars = text.c_str();
    if (length < kPrefixLength || chars == nullptr || std::memcmp(chars, kPrefix, kPrefixLength) != 0) return 0;
    const uint32_t n = (length - kPrefixLength) / 2;
    std::unique_ptr<unsigned char[], BrokerFree> octets{static_cast<unsigned char*>(qvOSMalloc(n))};
    if (!octets) return 0;
    for (uint32_t i = 0; i < n; ++i) {
        const char* pair = chars + kPrefixLength + 2 * i;
        octets[i] = static_cast<unsigned char>(hexDigitValue(pair[0]) * 16 + hexDigitValue(pair[1]));
    }
    const _IOP_OctetSeq encapsulation(n, octets.release(), 0);
    _IOP_EncapsInStream in(encapsulation);
    return unmarshal(in, place);
}
