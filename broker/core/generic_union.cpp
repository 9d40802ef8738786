/*
 * Keeps the active member's index, its value and the discriminator in step. Choosing a member goes
 * through select, which replaces the value by a default instance, while setMember stores a given
 * value directly. In both cases the discriminator is written only after the value is in place,
 * because making or copying the value can fail.
 */
#include "broker/core/generic_union.h"

#include <new>

#include "broker/core/idl_types.h"
#include "broker/core/nesting_guard.h"

namespace {
qv::ClassMarker genericUnionClassMarker;
} // namespace

_Nembro_GenericUnion::_Nembro_GenericUnion(const _Nembro_BoundType& type) : type_(type)
{
    if (!_Nembro_IDL_UnionType::cast(type_.typeRef().type())) return;
    // Member 1 only where there is one: a default member 0 alone is still
    // the member to start with.
    const int32_t first = defaultIndex() == 0 && memberCount() >= 2 ? 1 : 0;
    // With three members and the default at 0 this starts at member 1 and takes its label; if the
    // part cannot be made, the discriminator stays 0 and the index -1.
    if (select(first)) discriminator_ = memberLabel(first);
}

_Nembro_GenericUnion::_Nembro_GenericUnion(const _Nembro_GenericUnion& other)
    : _Nembro_TxType(), _Nembro_UnionBase(), _Nembro_AddressableUnion(), type_(other.type_),
      discriminator_(other.discriminator_), index_(other.index_)
{
    // This copy can fail while the index is already set; _clone checks for that and discards the
    // object.
    other.value_.clone(value_);
}

int _Nembro_GenericUnion::select(int32_t i)
{
    // Selecting the active member again keeps its value rather than resetting it to a default.
    if (i == index_ && !value_.isEmpty()) return 1;
    value_.release();
    // Set before the new part is tried, so that a failure below leaves no index pointing at a
    // released value.
    index_ = -1;
    // A negative index is a valid choice of no member, hence success.
    if (i < 0) return 1;
    _Nembro_Value made = qv::NewPart(qv::BindPart(type_.mapping(), memberType(i)));
    if (made.isEmpty()) return 0;
    value_ = made;
    index_ = i;
    return 1;
}

int _Nembro_GenericUnion::setDiscriminator(int32_t d)
{
    // On failure the discriminator survives but the former member's value is already released.
    if (!select(memberForDiscriminator(d))) return 0;
    discriminator_ = d;
    return 1;
}

int _Nembro_GenericUnion::setMember(int32_t index, const _Nembro_Value& value, int32_t mode)
{
    if (index < 0 || static_cast<uint32_t>(index) >= memberCount()) return 0;
    if (!qv::PartTypeMatches(value, memberType(index))) return 0;
    // Nothing has changed yet if the copy fails: the old member stays active with its value and
    // discriminator.
    if (!qv::StorePart(value_, value, mode)) return 0;
    index_ = index;
    if (index != defaultIndex()) discriminator_ = memberLabel(index);
    return 1;
}

int _Nembro_GenericUnion::setValue(int32_t d, const _Nembro_Value& value, int32_t mode)
{
    if (!_Nembro_AddressableUnion::setValue(d, value, mode)) return 0;
    // setMember leaves the discriminator alone for a default member, so it is stored here: with
    // labels 1 and 2 besides a default, d = 7 is kept as 7.
    discriminator_ = d;
    return 1;
}

_Nembro_Value _Nembro_GenericUnion::value() const { return index_ >= 0 ? value_ : _Nembro_Value(); }

_Nembro_Value _Nembro_GenericUnion::memberRef(int32_t index)
{
    // Leaves the discriminator untouched, so a default member keeps the number that chose it.
    if (index >= 0 && index == index_) return value();
    if (index < 0 || static_cast<uint32_t>(index) >= memberCount()) return {};
    if (!select(index)) return {};
    if (index != defaultIndex()) discriminator_ = memberLabel(index);
    return value_;
}

int _Nembro_GenericUnion::_unmarshal(_Nembro_Transport_InStream& in)
{
    const qv::NestingGuard level;
    return level ? _Nembro_UnionBase::_unmarshal(in) : 0;
}

_Nembro_Value _Nembro_GenericUnion::_clone() const
{
    auto* copy = new (std::nothrow) _Nembro_GenericUnion(*this);
    // With no member active the source value is empty, which counts as a good copy.
    if (copy && qv::CopyFailed(value_, copy->value_)) {
        delete copy;
        copy = nullptr;
    }
    return _Nembro_Value::fromObject(copy);
}

void* _Nembro_GenericUnion::_castById(qv::ClassId id)
{
    if (id == classId()) return static_cast<_Nembro_GenericUnion*>(this);
    return _Nembro_UnionBase::_castById(id);
}

qv::ClassId _Nembro_GenericUnion::classId() { return qv::ClassIdOf(genericUnionClassMarker); }

_Nembro_Value& _Nembro_GenericUnion::_factory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    return out.setObject(new (std::nothrow) _Nembro_GenericUnion(type));
}
