// A union known only by its type code. It is in one of two states:
//
//   no member active (index -1, no value) <--select--> member i active
//                                                     (index i, a value of
//                                                      member i's type)
//
// Selecting makes a default instance of the member; a selection that cannot
// make one leaves no member active.
#pragma once

#include <cstdint>

#include "broker/core/bound_type.h"
#include "broker/core/generic_parts.h"
#include "broker/core/union_face.h"

class _Nembro_GenericUnion : public virtual _Nembro_AddressableUnion {
public:
    // For a union type, member 1 when member 0 is the default and there are
    // at least two members, else member 0, active with its label as the
    // discriminator; no member active when that cannot be made.
    explicit _Nembro_GenericUnion(const _Nembro_BoundType& type);
    _Nembro_GenericUnion(const _Nembro_GenericUnion& other);
    _Nembro_GenericUnion& operator=(const _Nembro_GenericUnion&) = delete;
    ~_Nembro_GenericUnion() override { value_.release(); }

    int32_t memberIndex() const override { return index_; }
    int32_t discriminator() const override { return discriminator_; }
    // Selects the member `d` chooses and stores `d`; 0, keeping the old
    // discriminator, when that member cannot be made.
    int setDiscriminator(int32_t d) override;
    // Makes member `index` active with `value` (by mode) and, unless it is the
    // default member, its label as the discriminator. 0 for an index outside
    // the members or a value of another type.
    int setMember(int32_t index, const _Nembro_Value& value, int32_t mode) override;
    // setMember for the member `d` selects, then `d` as the discriminator (a
    // default member's own label would not say which value chose it).
    int setValue(int32_t d, const _Nembro_Value& value, int32_t mode) override;
    // The active member's value; empty when none is active.
    _Nembro_Value value() const override;
    // The active member's value for its index; for another member, that member
    // selected (with its label, unless it is the default member). Empty
    // outside the members or when the member cannot be made.
    _Nembro_Value memberRef(int32_t index) override;

    // The union, nested no deeper than kNestingDepthLimit.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    const _Nembro_BoundType& _boundType() const override { return type_; }
    _Nembro_Value _clone() const override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();

    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type);

private:
    // Makes member i (negative: none) the active one; 0 when its default
    // instance cannot be made, leaving none active.
    int select(int32_t i);

    _Nembro_BoundType type_;
    int32_t discriminator_ = 0;
    int32_t index_ = -1;
    _Nembro_Value value_;
};
