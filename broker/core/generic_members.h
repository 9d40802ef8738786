// A value made of members known only by its member-list type code, the base
// of the generic struct and the generic exception: one part per member, each
// made through the mapping of the bound type the value was made with. It is
// reached through its addressable face and never narrows to its bound type.
#pragma once

#include <cstdint>
#include <new>

#include "broker/core/bound_type.h"
#include "broker/core/generic_parts.h"
#include "broker/core/member_list_face.h"
#include "broker/core/nesting_guard.h"

namespace qv {

// Self is the generic class, Addressable its addressable face and
// Description the type description it is made of.
template <class Self, class Addressable, class Description>
class GenericMembers : public virtual Addressable {
public:
    // 0 past the members or for a value of another type; else stores it by
    // mode, releasing the member it replaces.
    int setMember(uint32_t index, const _Nembro_Value& value, int32_t mode) override
    {
        if (index >= members_.size() || !PartTypeMatches(value, this->memberType(index))) return 0;
        return StorePart(members_[index], value, mode);
    }
    // Views of the member itself, read or written in place; empty past the
    // members.
    _Nembro_Value getMember(uint32_t index) const override { return members_.at(index); }
    _Nembro_Value memberRef(uint32_t index) override { return members_.at(index); }

    // The members, nested no deeper than kNestingDepthLimit.
    int _unmarshal(_Nembro_Transport_InStream& in) override
    {
        const NestingGuard level;
        return level ? MemberListBase::_unmarshal(in) : 0;
    }
    const _Nembro_BoundType& _boundType() const override { return type_; }
    // Null object when the copy or one of its members could not be made.
    _Nembro_Value _clone() const override { return CloneWhole(static_cast<const Self&>(*this)); }
    void* _castById(ClassId id) override
    {
        if (id == Self::classId()) return static_cast<Self*>(this);
        return Addressable::_castById(id);
    }

    // Every member its type code lists was made.
    bool _complete() const { return members_.size() == this->memberCount(); }

    // A new generic value of `type` in `out` (a null object without memory).
    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type)
    {
        return out.setObject(new (std::nothrow) Self(type));
    }

protected:
    // A default instance of every member when `type` is of Description's
    // kind; no members otherwise (or without memory, when marshalling then
    // fails).
    explicit GenericMembers(const _Nembro_BoundType& type) : type_(type)
    {
        const Description* t = Description::cast(type_.typeRef().type());
        if (!t || !members_.reset(t->memberCount())) return;
        for (uint32_t i = 0; i < members_.size(); ++i)
            members_[i] = NewPart(BindPart(type_.mapping(), t->memberType(i)));
    }
    // Copies of every member (none when one could not be copied).
    GenericMembers(const GenericMembers& other)
        : _Nembro_TxType(), MemberListBase(), AddressableMembers(), Addressable(), type_(other.type_),
          members_(other.members_)
    {
    }
    GenericMembers& operator=(const GenericMembers&) = delete;

private:
    _Nembro_BoundType type_;
    PartTable members_;
};

} // namespace qv
