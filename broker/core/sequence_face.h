// The sequence face and its addressable class: a sequence travels as an
// unsigned 32-bit count followed by its elements, and a received count is
// bounded by the octets left before any storage is sized by it.
#pragma once

#include <cstdint>

#include "broker/core/tx_type.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"

class _Nembro_SequenceBase : public virtual _Nembro_TxType {
public:
    // The type code's bound; 0 for unbounded or when it is no sequence type.
    virtual uint32_t bound() const;
    // Nil when the type code is no sequence type.
    virtual _Nembro_TypeRef elementType() const;
    virtual uint32_t length() const = 0;
    virtual int marshalElements(_Nembro_Transport_OutStream& out) = 0;
    // Reads `count` elements; the count came from the peer.
    virtual int unmarshalElements(uint32_t count, _Nembro_Transport_InStream& in) = 0;

    // The count with write_ulong, then the elements.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    // The count with read_ulong, then the elements; 0 for a count larger than
    // the octets left, without touching the sequence.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    void* _narrow(const _Nembro_BoundType& boundType) override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
};

class _Nembro_AddressableSequence : public virtual _Nembro_SequenceBase {
public:
    // As _Nembro_AddressableStruct::setMember, for element `index`; 0 past the length.
    virtual int setElement(uint32_t index, const _Nembro_Value& value, int32_t mode) = 0;
    // A read-only view of element `index`; empty past the length.
    virtual _Nembro_Value getElement(uint32_t index) const = 0;
    // 1 done; 0 when the storage cannot take `length` elements.
    virtual int setLength(uint32_t length) = 0;
    // A writable view of element `index`; the base answers empty.
    virtual _Nembro_Value elementRef(uint32_t index);

    // Every element's view in order; 0 at the first failure.
    int marshalElements(_Nembro_Transport_OutStream& out) override;
    // Reads element by element. When the stream knows the octets left the
    // length is set to `count` at once; otherwise it grows by one element as
    // each arrives, so a false count costs only what was sent.
    int unmarshalElements(uint32_t count, _Nembro_Transport_InStream& in) override;
    // The addressable-sequence face for its class id, else the sequence face's.
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
};
