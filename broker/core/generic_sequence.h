// A sequence known only by its type code: `length` parts of the element type,
// made through the mapping of the bound type the sequence was made with.
#pragma once

#include <cstdint>

#include "broker/core/bound_type.h"
#include "broker/core/generic_parts.h"
#include "broker/core/sequence_face.h"

class _Nembro_GenericSequence : public virtual _Nembro_AddressableSequence {
public:
    // Length 0.
    explicit _Nembro_GenericSequence(const _Nembro_BoundType& type) : type_(type) {}
    // Copies of every element (length 0 when one could not be copied).
    _Nembro_GenericSequence(const _Nembro_GenericSequence& other);
    _Nembro_GenericSequence& operator=(const _Nembro_GenericSequence&) = delete;

    uint32_t length() const override { return length_; }
    // Keeps the first min(n, length) elements as they are, releases those past
    // n and makes default instances for the new ones. 0, changing nothing,
    // without memory.
    int setLength(uint32_t n) override;
    // As _Nembro_GenericStruct::setMember, for element `index`.
    int setElement(uint32_t index, const _Nembro_Value& value, int32_t mode) override;
    _Nembro_Value getElement(uint32_t index) const override { return element(index); }
    _Nembro_Value elementRef(uint32_t index) override { return element(index); }

    // The count and elements, nested no deeper than kNestingDepthLimit.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    const _Nembro_BoundType& _boundType() const override { return type_; }
    _Nembro_Value _clone() const override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();

    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type);

private:
    _Nembro_Value element(uint32_t index) const { return index < length_ ? elements_[index] : _Nembro_Value(); }

    uint32_t length_ = 0;
    _Nembro_BoundType type_;
    // Room for at least `length_` elements; the slots past it are empty. It
    // grows in doubling steps, so a sequence read element by element from a
    // stream that cannot say what is left does not copy its table each time.
    qv::PartTable elements_;
};
