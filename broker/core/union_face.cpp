/*
 * Answers questions about a union from its type code and moves the union through a stream,
 * discriminator first. The base class fixes that order and the mapping from discriminator to
 * member; the addressable class supplies the steps, using the accessors its subclasses implement.
 * Reading depends on the order: storing the discriminator selects the member, whose type then
 * decides how the value is read.
 */
#include "broker/core/union_face.h"

#include "broker/core/bound_type.h"
#include "broker/core/discriminator_io.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/member_io.h"
#include "broker/core/static_type.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/type_kind.h"

namespace {
qv::ClassMarker unionClassMarker;

const _Nembro_IDL_UnionType* unionType(const _Nembro_TxType& value)
{
    // A nil type code yields the shared null description here, which is no union, so the callers
    // fall back to their empty answers.
    return _Nembro_IDL_UnionType::cast(value._typeRef().type());
}

// The union description when `index` names one of its members, else null.
const _Nembro_IDL_UnionType* unionWithMember(const _Nembro_TxType& value, int32_t index)
{
    const _Nembro_IDL_UnionType* t = unionType(value);
    return t && index >= 0 && static_cast<uint32_t>(index) < t->memberCount() ? t : nullptr;
}

} // namespace

_Nembro_String _Nembro_UnionBase::repositoryId() const
{
    const _Nembro_IDL_UnionType* t = unionType(*this);
    return t ? t->id() : _Nembro_String();
}

_Nembro_String _Nembro_UnionBase::typeName() const
{
    const _Nembro_IDL_UnionType* t = unionType(*this);
    return t ? t->name() : _Nembro_String();
}

uint32_t _Nembro_UnionBase::memberCount() const
{
    const _Nembro_IDL_UnionType* t = unionType(*this);
    return t ? t->memberCount() : 0;
}

_Nembro_TypeRef _Nembro_UnionBase::discriminatorType() const
{
    const _Nembro_IDL_UnionType* t = unionType(*this);
    return t ? t->discriminatorType() : _Nembro_TypeRef();
}

int32_t _Nembro_UnionBase::defaultIndex() const
{
    const _Nembro_IDL_UnionType* t = unionType(*this);
    return t ? t->defaultIndex() : -1;
}

int32_t _Nembro_UnionBase::memberLabel(int32_t index) const
{
    const _Nembro_IDL_UnionType* t = unionWithMember(*this, index);
    return t ? t->label(static_cast<uint32_t>(index)) : 0;
}

_Nembro_String _Nembro_UnionBase::memberName(int32_t index) const
{
    const _Nembro_IDL_UnionType* t = unionWithMember(*this, index);
    return t ? t->memberName(static_cast<uint32_t>(index)) : _Nembro_String();
}

_Nembro_TypeRef _Nembro_UnionBase::memberType(int32_t index) const
{
    const _Nembro_IDL_UnionType* t = unionWithMember(*this, index);
    return t ? t->memberType(static_cast<uint32_t>(index)) : _Nembro_TypeRef();
}

// Works through the virtual questions, so a subclass that overrides them changes the outcome here
// too. With labels 1, 2 and 5 and the default at index 2, d = 2 gives 1 and d = 7 gives 2; without
// a default, 7 gives -1.
int32_t _Nembro_UnionBase::memberForDiscriminator(int32_t d) const
{
    const int32_t fallback = defaultIndex();
    const uint32_t count = memberCount();
    // The count is unsigned, so the second test keeps the index from turning negative in the
    // conversion.
    for (uint32_t i = 0; i < count && i <= INT32_MAX; ++i) {
        const auto index = static_cast<int32_t>(i);
        // The default member's own label is passed over, since it could hide a later member: with
        // the default at index 0 and both labels 0, d = 0 gives 1.
        if (index != fallback && memberLabel(index) == d) return index;
    }
    return fallback;
}

int _Nembro_UnionBase::_marshal(_Nembro_Transport_OutStream& out)
{
    return marshalDiscriminator(out) && marshalValue(out) ? 1 : 0;
}

int _Nembro_UnionBase::_unmarshal(_Nembro_Transport_InStream& in)
{
    if (!unmarshalDiscriminator(in)) return 0;
    // memberIndex() is asked only after the discriminator has been stored; asked earlier, it would
    // name the member active before the read.
    return unmarshalValue(memberIndex(), in);
}

void* _Nembro_UnionBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

void* _Nembro_UnionBase::_castById(qv::ClassId id)
{
    return id == classId() ? static_cast<_Nembro_UnionBase*>(this) : nullptr;
}

qv::ClassId _Nembro_UnionBase::classId() { return qv::ClassIdOf(unionClassMarker); }

int _Nembro_AddressableUnion::setValue(int32_t d, const _Nembro_Value& value, int32_t mode)
{
    const int32_t index = memberForDiscriminator(d);
    if (index < 0) {
        // The caller has given the value away with Take, so it must be released even though no
        // member receives it. With another mode the value is left alone. Past this point setMember
        // takes over the duty.
        if (mode == qv::storage::Take) _Nembro_Value(value).release();
        return 0;
    }
    return setMember(index, value, mode);
}

_Nembro_Value _Nembro_AddressableUnion::memberRef(int32_t) { return {}; }

int _Nembro_AddressableUnion::marshalDiscriminator(_Nembro_Transport_OutStream& out)
{
    return qv::WriteDiscriminator(out, discriminatorType().kind(), discriminator());
}

int _Nembro_AddressableUnion::marshalValue(_Nembro_Transport_OutStream& out)
{
    const int32_t index = memberIndex();
    // No active member is a valid state, not a failure: the discriminator alone is the whole
    // union, and unmarshalValue likewise reads nothing for a negative index.
    if (index < 0) return 1;
    return qv::WriteView(value(), memberType(index), out);
}

int _Nembro_AddressableUnion::unmarshalDiscriminator(_Nembro_Transport_InStream& in)
{
    int32_t d = 0;
    if (!qv::ReadDiscriminator(in, discriminatorType().kind(), &d)) return 0;
    // A discriminator that was read but refused by the subclass fails the whole read, before a
    // value is taken from the stream.
    return setDiscriminator(d);
}

int _Nembro_AddressableUnion::unmarshalValue(int32_t index, _Nembro_Transport_InStream& in)
{
    if (index < 0) return 1;
    // An empty memberRef, the base's answer, leads to a newly made value; the callback then hands
    // it to setMember with Take, so ownership passes to the union.
    return qv::ReadInPlaceOrMake(*this, memberRef(index), memberType(index), in,
                                     [&](const _Nembro_Value& made) {
                                         return setMember(index, made, qv::storage::Take);
                                     });
}

void* _Nembro_AddressableUnion::_narrow(const _Nembro_BoundType& boundType)
{
    // The result is a void pointer to this exact class, and must be cast back to it: with virtual
    // bases, the address of another base can differ.
    return boundType == _addressableBoundType() ? static_cast<_Nembro_AddressableUnion*>(this) : nullptr;
}

const _Nembro_BoundType& _Nembro_AddressableUnion::_addressableBoundType()
{
    static const qv::StaticTypeCode<_Nembro_IDL_UnionType> code{
        {"Nembro:Nembro/AddressableUnion:1.0", "Nembro::AddressableUnion", _Nembro_TypeRef(), -1, 0, nullptr, nullptr,
         nullptr, 0, 0}};
    // Declared after the type code because binding uses its reference; both are statics, so the
    // type code is not rebuilt on later calls.
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(code.ref, 0, nullptr);
    return bound;
}
