// An array known only by its type code: as many parts as the type's length,
// all of the element type. The parts are made as they are first used, in room
// that doubles, rather than when the array is made, so that a received type
// code alone sizes nothing and a length that no octets vouch for costs at most
// twice the parts that arrived; reading the array first checks the length
// against what the octets left can carry.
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
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();

    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type);

private:
    // Makes element `index` and those before it, with the rest of the room
    // that grows to hold it; false past the length or without memory.
    bool makeThrough(uint32_t index) const;

    _Nembro_BoundType type_;
    // The parts made so far, from the first; every part in the table is made.
    mutable qv::PartTable elements_;
};
