// The struct face and its addressable class. The face answers the questions of
// the value's own struct type code; the addressable class reaches members by
// index through value views and, on that access, marshals every struct once
// for all: its members in type-code order with nothing around them.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/tx_type.h"
#include "broker/core/value.h"

class _Nembro_StructBase : public virtual _Nembro_TxType {
public:
    // Copies of the type code's id and name; nil strings when the type code is
    // no struct type.
    virtual _Nembro_String repositoryId() const;
    virtual _Nembro_String typeName() const;
    // 0 when the type code is no struct type.
    virtual uint32_t memberCount() const;
    // Nil when `index` is not below the count or the type code is no struct type.
    virtual _Nembro_TypeRef memberType(uint32_t index) const;
    virtual _Nembro_String memberName(uint32_t index) const;
    virtual int marshalMember(uint32_t index, _Nembro_Transport_OutStream& out) = 0;
    virtual int unmarshalMember(uint32_t index, _Nembro_Transport_InStream& in) = 0;

    // Every member in order; 0 at the first that fails.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // The struct face for its class id.
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
};

class _Nembro_AddressableStruct : public virtual _Nembro_StructBase {
public:
    // Stores `value` as member `index`; 1 stored, 0 refused. Mode Take passes the
    // value's storage to the struct; any other mode keeps a copy. A refused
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
    // This value for the addressable-struct bound type, else null.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // An empty struct type "Nembro::AddressableStruct" bound through the core
    // mapping with flag 0; built once.
    static const _Nembro_BoundType& _addressableBoundType();
};
