// An exception known only by its type code (the generic members over the
// exception face), with the category it was made with.
#pragma once

#include <cstdint>

#include "broker/core/bound_type.h"
#include "broker/core/exception_face.h"
#include "broker/core/generic_members.h"
#include "broker/core/idl_types.h"

class _Nembro_GenericException
    : public qv::GenericMembers<_Nembro_GenericException, _Nembro_AddressableException, _Nembro_IDL_ExceptType> {
public:
    // A user exception unless told otherwise; the factory makes user
    // exceptions.
    explicit _Nembro_GenericException(const _Nembro_BoundType& type,
                                      uint32_t category = qv::UserExceptionCategory)
        : GenericMembers(type), category_(category)
    {
    }

    uint32_t exceptionCategory() const override { return category_; }
    // Writes one line to the standard error stream as perror does; returns.
    void _raise() const override;

    static qv::ClassId classId();

private:
    uint32_t category_;
};
