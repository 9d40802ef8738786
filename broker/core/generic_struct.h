// A struct known only by its type code: one part per member, each made
// through the mapping of the bound type the struct was made with. It is
// reached through the addressable struct and never narrows to that bound type.
#pragma once

#include <cstdint>

#include "broker/core/bound_type.h"
#include "broker/core/generic_parts.h"
#include "broker/core/struct_face.h"

class _Nembro_GenericStruct : public virtual _Nembro_AddressableStruct {
public:
    // A default instance of every member when `type` is a struct type; no
    // members otherwise (or without memory, when marshalling then fails).
    explicit _Nembro_GenericStruct(const _Nembro_BoundType& type);
    // Copies of every member (none when one could not be copied).
    _Nembro_GenericStruct(const _Nembro_GenericStruct& other);
    _Nembro_GenericStruct& operator=(const _Nembro_GenericStruct&) = delete;

    // 0 past the members or for a value of another type; else stores it by
    // mode, releasing the member it replaces.
    int setMember(uint32_t index, const _Nembro_Value& value, int32_t mode) override;
    // Views of the member itself, read or written in place; empty past the
    // members.
    _Nembro_Value getMember(uint32_t index) const override { return members_.at(index); }
    _Nembro_Value memberRef(uint32_t index) override { return members_.at(index); }

    // The members, nested no deeper than kNestingDepthLimit.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    const _Nembro_BoundType& _boundType() const override { return type_; }
    // Null object when the copy or one of its members could not be made.
    _Nembro_Value _clone() const override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();

    // A new generic struct of `type` in `out` (a null object without memory).
    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type);

private:
    _Nembro_BoundType type_;
    qv::PartTable members_;
};
