// An exception known only by its type code: one part per member, as the
// generic struct holds them, and the category it was made with.
#pragma once

#include <cstdint>

#include "broker/core/bound_type.h"
#include "broker/core/exception_face.h"
#include "broker/core/generic_parts.h"

class _Nembro_GenericException : public virtual _Nembro_AddressableException {
public:
    // A default instance of every member when `type` is an exception type.
    _Nembro_GenericException(const _Nembro_BoundType& type, uint32_t category);
    // Copies of every member (none when one could not be copied).
    _Nembro_GenericException(const _Nembro_GenericException& other);
    _Nembro_GenericException& operator=(const _Nembro_GenericException&) = delete;

    uint32_t exceptionCategory() const override { return category_; }
    // Writes one line to the standard error stream as perror does; returns.
    void _raise() const override;
    // As _Nembro_GenericStruct's member operations.
    int setMember(uint32_t index, const _Nembro_Value& value, int32_t mode) override;
    _Nembro_Value getMember(uint32_t index) const override { return members_.at(index); }
    _Nembro_Value memberRef(uint32_t index) override { return members_.at(index); }

    // The members, nested no deeper than kNestingDepthLimit.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    const _Nembro_BoundType& _boundType() const override { return type_; }
    _Nembro_Value _clone() const override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();

    // A new generic user exception of `type` in `out`.
    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type);

private:
    uint32_t category_;
    _Nembro_BoundType type_;
    qv::PartTable members_;
};
