// An array known only by its type code: as many parts as the type's length,
// all of the element type. The parts are made when the array is first used
// rather than when it is made, so that a received type code alone, whose
// length no octets vouch for, sizes nothing; reading the array first checks
// the length against the octets left, and where the stream cannot say what is
// left, makes each part only as its octets arrive.
#pragma once

#include <cstdint>

#include "broker/core/bound_type.h"
#include "broker/core/generic_parts.h"
#include "broker/core/array_face.h"

class _Nembro_GenericArray : public virtual _Nembro_AddressableArray {
public:
    explicit _Nembro_GenericArray(const _Nembro_BoundType& type) : type_(type) {}
    // Copies of every element (none when one could not be copied).
    _Nembro_GenericArray(const _Nembro_GenericArray& other);
    _Nembro_GenericArray& operator=(const _Nembro_GenericArray&) = delete;

    // As _Nembro_GenericStruct::setMember, for element `index`.
    int setElement(uint32_t index, const _Nembro_Value& value, int32_t mode) override;
    // Views of the element itself; empty past the length or without memory.
    _Nembro_Value getElement(uint32_t index) const override;
    _Nembro_Value elementRef(uint32_t index) override { return getElement(index); }

    // 0 for a length larger than the octets left can carry or nesting past
    // kNestingDepthLimit; else every element in place.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    const _Nembro_BoundType& _boundType() const override { return type_; }
    _Nembro_Value _clone() const override;
    void* _castById(_Nembro_ClassId id) override;
    static _Nembro_ClassId classId();

    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type);

private:
    // Makes the elements on first use; false without memory.
    bool made() const { return makeUpTo(length()); }
    // Makes the elements below `count` (at most the length) that are not made
    // yet, the room growing by doubling; false without memory.
    bool makeUpTo(uint32_t count) const;

    _Nembro_BoundType type_;
    mutable _Nembro_PartTable elements_;
    // The elements made so far, from the first.
    mutable uint32_t madeCount_ = 0;
};
