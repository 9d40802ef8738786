// The array face and its addressable class: an array's length is fixed by its
// type code and never travels; its elements go one by one.
#pragma once

#include <cstdint>

#include "broker/core/tx_type.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"

class _Nembro_ArrayBase : public virtual _Nembro_TxType {
public:
    // The type code's length; 0 when it is no array type.
    virtual uint32_t length() const;
    // Nil when the type code is no array type.
    virtual _Nembro_TypeRef elementType() const;

    void* _narrow(const _Nembro_BoundType& boundType) override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
};

class _Nembro_AddressableArray : public virtual _Nembro_ArrayBase {
public:
    // As _Nembro_AddressableStruct::setMember, for element `index`; 0 past the length.
    virtual int setElement(uint32_t index, const _Nembro_Value& value, int32_t mode) = 0;
    // A read-only view of element `index`; empty past the length.
    virtual _Nembro_Value getElement(uint32_t index) const = 0;
    // A writable view of element `index`; the base answers empty.
    virtual _Nembro_Value elementRef(uint32_t index);

    // The type's length of elements, no count; 0 at the first failure.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    // unmarshalElements.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    // Reads the type's length of elements in order, each in place or made and
    // stored; 0 at the first that fails. The page reader reads the packet's
    // order mark with it.
    int unmarshalElements(_Nembro_Transport_InStream& in);
    // This value for the addressable-array bound type, else null.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // An array type of length 0 over the nil type bound through the core
    // mapping with flag 0; built once.
    static const _Nembro_BoundType& _addressableBoundType();
};
