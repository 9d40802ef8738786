// What every value made of members shares, a struct or an exception, generated
// or generic: it answers the questions of its member-list type code and
// travels as its members in type-code order with nothing around them; its
// addressable form reaches each member by index through a value view. The
// struct and exception faces differ only in the kind of type code they
// accept and in what they narrow and cast to.
#pragma once

#include <cstdint>
#include <new>

#include "broker/core/nembro_string.h"
#include "broker/core/tx_type.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"

namespace qv {

class IDL_MemberListType;

class MemberListBase : public virtual _Nembro_TxType {
public:
    // Copies of the type code's id and name; nil strings when the type code is
    // not of the face's kind.
    virtual _Nembro_String repositoryId() const;
    virtual _Nembro_String typeName() const;
    // 0 when the type code is not of the face's kind.
    virtual uint32_t memberCount() const;
    // Nil when `index` is not below the count or the type code is not of the
    // face's kind.
    virtual _Nembro_TypeRef memberType(uint32_t index) const;
    virtual _Nembro_String memberName(uint32_t index) const;
    virtual int marshalMember(uint32_t index, _Nembro_Transport_OutStream& out) = 0;
    virtual int unmarshalMember(uint32_t index, _Nembro_Transport_InStream& in) = 0;

    // Every member in order; 0 at the first that fails.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    int _unmarshal(_Nembro_Transport_InStream& in) override;

protected:
    // The value's type code as the face's kind of member list; null for any
    // other kind.
    virtual const IDL_MemberListType* memberList() const = 0;
};

class AddressableMembers : public virtual MemberListBase {
public:
    // Stores `value` as member `index`; 1 stored, 0 refused. Mode Take passes
    // the value's storage to the value; any other mode keeps a copy. A refused
    // value stays the caller's in every mode.
    virtual int setMember(uint32_t index, const _Nembro_Value& value, int32_t mode) = 0;
    // A read-only view of member `index`; empty past the members.
    virtual _Nembro_Value getMember(uint32_t index) const = 0;
    // A writable view of member `index`; empty when the member does not exist
    // yet and has to be made (the base answers empty).
    virtual _Nembro_Value memberRef(uint32_t index);

    // The view of getMember written by kind.
    int marshalMember(uint32_t index, _Nembro_Transport_OutStream& out) override;
    // Reads into the member in place, or makes it through the mapping of this
    // value's bound type, reads it and stores it with mode Take; a made member
    // that was not read or not stored is released.
    int unmarshalMember(uint32_t index, _Nembro_Transport_InStream& in) override;
};

// A copy of `source` in object form, for the _clone of a value made of
// members; a null object when the copy, or one of its members, could not be
// made (Self::_complete answers whether all were).
template <class Self>
_Nembro_Value CloneWhole(const Self& source)
{
    Self* copy = new (std::nothrow) Self(source);
    if (copy != nullptr && !copy->_complete()) {
        delete copy;
        copy = nullptr;
    }
    return _Nembro_Value::fromObject(copy);
}

} // namespace qv
