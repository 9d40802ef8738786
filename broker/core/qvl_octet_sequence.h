// The octet sequence: one plain buffer, owned or borrowed, written and read as
// one block after its count.
#pragma once

#include <cstdint>

#include "broker/core/sequence_face.h"
#include "broker/core/storage_mode.h"

template <class T>
class _QVL_Sequence;

template <>
class _QVL_Sequence<unsigned char> : public _Nembro_AddressableSequence {
public:
    // No buffer, length 0, owned.
    _QVL_Sequence() = default;
    // An owned source buffer is copied (empty without memory); a borrowed one
    // is shared and stays borrowed.
    _QVL_Sequence(const _QVL_Sequence& other);
    _QVL_Sequence& operator=(const _QVL_Sequence&) = delete;
    ~_QVL_Sequence() override;

    virtual const _Nembro_TypeRef& typeCode() const { return _typeCode(); }

    // Sets the contents: Copy copies `length` octets into a new owned buffer,
    // Take takes `buffer` over (a block of the broker's allocation), Borrow
    // refers to it. 0 with nothing changed while a borrowed buffer is present,
    // for another mode, or when the copy cannot be allocated (the old contents
    // then stay).
    int replace(unsigned char* buffer, uint32_t length, int32_t mode);
    // The octets; null when the sequence holds none.
    unsigned char* data() const { return buffer_; }
    int owned() const { return owned_; }

    uint32_t length() const override { return length_; }
    // Octets are set through replace, elementRef or reading: always 0.
    int setElement(uint32_t index, const _Nembro_Value& value, int32_t mode) override;
    _Nembro_Value getElement(uint32_t index) const override;
    _Nembro_Value elementRef(uint32_t index) override;
    // Shrinking keeps the buffer; growing moves the octets into a new owned,
    // zero-filled buffer of the new length, so that the sequence always holds
    // every octet it counts. 0 without memory.
    int setLength(uint32_t length) override;
    // One block of `length` octets; nothing for length 0.
    int marshalElements(_Nembro_Transport_OutStream& out) override;
    // A new owned buffer of `count` octets. A count above the octets left
    // fails before anything is allocated; on a stream that cannot vouch for
    // the count, the buffer grows in doubling steps as the octets arrive. 0
    // gives length 0 and an owned block that holds no octets.
    int unmarshalElements(uint32_t count, _Nembro_Transport_InStream& in) override;

    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    void* _narrow(const _Nembro_BoundType& boundType) override;
    _Nembro_Value _clone() const override;

    // sequence<octet>, unbounded; built once.
    static const _Nembro_TypeRef& _typeCode();
    // Bound through the QVL mapping with flag 1 and _factory; bound once.
    static const _Nembro_BoundType& _staticBoundType();
    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type);
    // The octet sequence a Value holds, or null.
    static _QVL_Sequence* _narrowValue(const _Nembro_Value& value);

private:
    void drop();

    unsigned char* buffer_ = nullptr;
    uint32_t length_ = 0;
    int32_t owned_ = 1;
};
