/*
 * Computes a lower bound on the encoded size of a type by walking its description, and uses it to
 * refuse element counts that the remaining input cannot hold. The two helpers call each other,
 * handing down a depth that grows with each nested type and so ends the walk.
 */
#include "broker/core/wire_size.h"

#include <algorithm>

#include "broker/core/core_limits.h"
#include "broker/core/idl_types.h"
#include "broker/core/transport_in_stream.h"

namespace {
// Stands both for a size too large for 32 bits and for a type that cannot be read.
constexpr uint32_t kUnreadable = UINT32_MAX;

uint32_t saturated(uint64_t n) { return static_cast<uint32_t>(std::min<uint64_t>(n, kUnreadable)); }

uint32_t fewest(const _Nembro_TypeRef& type, uint32_t depth);

uint32_t fewestOfMembers(const qv::IDL_MemberListType* t, uint32_t depth)
{
    if (!t) return kUnreadable;
    uint64_t sum = 0;
    // A struct of an octet and a double gives 1 + 8 = 9, although padding can make it 16. Stopping
    // at the limit keeps the 64-bit sum from overflowing.
    for (uint32_t k = 0; k < t->memberCount() && sum < kUnreadable; ++k) sum += fewest(t->memberType(k), depth);
    return saturated(sum);
}

uint32_t fewest(const _Nembro_TypeRef& type, uint32_t depth)
{
    // Stops a description that leads back to itself. Sequences end the walk by themselves, since
    // their element type is not visited.
    if (depth >= kNestingDepthLimit) return kUnreadable;
    _Nembro_IDL_BaseType* d = type.type();
    switch (d->kind()) {
    case qv::tk_null:
    case qv::tk_void: return 0;
    case qv::tk_boolean:
    case qv::tk_char:
    case qv::tk_octet: return 1;
    case qv::tk_short:
    case qv::tk_ushort: return 2;
    case qv::tk_double: return 8;
    // An object reference is at least its type id's length and its profile
    // count.
    case qv::tk_objref: return 8;
    case qv::tk_struct: return fewestOfMembers(_Nembro_IDL_StructType::cast(d), depth + 1);
    case qv::tk_except: return fewestOfMembers(_Nembro_IDL_ExceptType::cast(d), depth + 1);
    case qv::tk_union: {
        const auto* u = _Nembro_IDL_UnionType::cast(d);
        // Which member follows depends on the discriminator's value, so only the discriminator
        // itself is certain.
        return u ? fewest(u->discriminatorType(), depth + 1) : kUnreadable;
    }
    case qv::tk_array: {
        const auto* a = _Nembro_IDL_ArrayType::cast(d);
        if (!a) return kUnreadable;
        return a->bound() == 0 ? 0 : saturated(uint64_t{a->bound()} * fewest(a->elementType(), depth + 1));
    }
    case qv::tk_alias: {
        const auto* a = _Nembro_IDL_AliasType::cast(d);
        return a ? fewest(a->aliasedType(), depth + 1) : kUnreadable;
    }
    // Four-octet numbers, and the kind, length or count that begins an any, a
    // type code, an enum, a string or a sequence.
    default: return 4;
    }
}
} // namespace

uint32_t qv::FewestOctets(const _Nembro_TypeRef& type) { return fewest(type, 0); }

bool qv::ElementsFit(const _Nembro_Transport_InStream& in, uint32_t count, const _Nembro_TypeRef& element)
{
    if (count == 0) return true;
    const uint32_t each = qv::FewestOctets(element);
    if (each == 0) return false;
    uint32_t left = 0;
    // With 799 octets left, 100 doubles need 800 and are refused. The product needs 64 bits:
    // 0x20000000 doubles would wrap to 0 in 32.
    return !in.octets_left(&left) || uint64_t{count} * each <= left;
}
