// The union face and its addressable class. A union travels as its
// discriminator, written with the primitive of the discriminator's kind,
// followed by the active member's value, or by nothing when no member is
// active.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/tx_type.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"

class _Nembro_UnionBase : public virtual _Nembro_TxType {
public:
    // The questions of the value's own type code. When it is no union type, or
    // the index is negative or not below the member count, the answer is 0, a
    // nil string or a nil type reference (defaultIndex then answers -1: there
    // is no default member).
    virtual _Nembro_String repositoryId() const;
    virtual _Nembro_String typeName() const;
    virtual uint32_t memberCount() const;
    virtual _Nembro_TypeRef discriminatorType() const;
    // The default member's index, -1 when there is none.
    virtual int32_t defaultIndex() const;
    // The discriminator value that selects member `index`.
    virtual int32_t memberLabel(int32_t index) const;
    virtual _Nembro_String memberName(int32_t index) const;
    virtual _Nembro_TypeRef memberType(int32_t index) const;
    // The active member's index, negative when none is active.
    virtual int32_t memberIndex() const = 0;
    // Each answers 1 done or 0 failed.
    virtual int marshalDiscriminator(_Nembro_Transport_OutStream& out) = 0;
    virtual int marshalValue(_Nembro_Transport_OutStream& out) = 0;
    virtual int unmarshalDiscriminator(_Nembro_Transport_InStream& in) = 0;
    virtual int unmarshalValue(int32_t index, _Nembro_Transport_InStream& in) = 0;

    // The member that discriminator value `d` selects: the first member other
    // than the default one whose label is `d`, else the default member (-1
    // when there is none).
    int32_t memberForDiscriminator(int32_t d) const;

    // The discriminator, then (when it went through) the value.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    // The discriminator, then the value of the member it made active.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // The union face for its class id.
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
};

class _Nembro_AddressableUnion : public virtual _Nembro_UnionBase {
public:
    // Makes `d` the discriminator (and so chooses the active member); 1 or 0.
    virtual int setDiscriminator(int32_t d) = 0;
    virtual int32_t discriminator() const = 0;
    // Stores `value` as member `index` and makes it active; modes as for
    // _Nembro_AddressableStruct::setMember. 1 stored, 0 refused.
    virtual int setMember(int32_t index, const _Nembro_Value& value, int32_t mode) = 0;
    // A view of the active member's value; empty when none is active.
    virtual _Nembro_Value value() const = 0;
    // setMember for the member that `d` selects. When `d` selects none the
    // answer is 0 and, with mode Take, the value is released (it was given away).
    virtual int setValue(int32_t d, const _Nembro_Value& value, int32_t mode);
    // A writable view of member `index`; empty when it has to be made (the
    // base answers empty).
    virtual _Nembro_Value memberRef(int32_t index);

    // The discriminator with the primitive of its kind (short, long, unsigned
    // short, unsigned long, enum, boolean, char, octet); 0 for any other kind.
    int marshalDiscriminator(_Nembro_Transport_OutStream& out) override;
    // Nothing when no member is active, else the active member's view.
    int marshalValue(_Nembro_Transport_OutStream& out) override;
    // Reads with the primitive of the discriminator's kind and hands the value,
    // widened to 32 bits (short and char with their sign), to setDiscriminator.
    int unmarshalDiscriminator(_Nembro_Transport_InStream& in) override;
    // Nothing for a negative index; else member `index` read in place, or made
    // through this value's mapping and stored with mode Take.
    int unmarshalValue(int32_t index, _Nembro_Transport_InStream& in) override;
    // This value for the addressable-union bound type, else null.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // An empty union type "Nembro::AddressableUnion" bound through the core
    // mapping with flag 0; built once.
    static const _Nembro_BoundType& _addressableBoundType();
};
