/*
 * Implements the system exception around one number, its kind, and a completion status. Start-up
 * fills a table of repository ids from the kind names; after that a kind leads to its id, and an
 * id received leads back to a new exception of that kind. The members are reached by index through
 * Values, and narrowing goes through the bound type, which is built once from the static type
 * code.
 */
#include "broker/core/system_exception.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <string>

#include "broker/core/bound_type.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/static_type.h"

namespace {
// Indexed by kind; the ids are "IDL:CORBA/", the name and ":1.0".
constexpr std::string_view kKindNames[] = {
    "Unknown",   "BadParameter", "CommunicationFailure", "InvalidObjRef",    "NonexistentObject",
    "Internal",  "Marshaling",   "BadOperation",         "NoResponse",       "Transient",
    "MemoryAllocation", "NoPermission", "SystemException",
};
// This checks only the number of names; their order must be kept in step with the Kind values by
// hand.
static_assert(std::size(kKindNames) == _Nembro_SystemException::kKindCount);

// A kind from the wire may be anything: unknown kinds count as the last one.
int32_t checkedKind(int32_t kind)
{
    // Keeps table indexes within 0 to 12: both -1 and 13 become 12.
    return kind >= 0 && kind < _Nembro_SystemException::kKindCount ? kind : _Nembro_SystemException::SystemException;
}

// The ids by kind: nil from load until broker start-up sets them.
_Nembro_String* idTable()
{
    static _Nembro_String ids[_Nembro_SystemException::kKindCount];
    return ids;
}
} // namespace

void InitSystemExceptionIds(int32_t)
{
    _Nembro_String* ids = idTable();
    for (int32_t kind = 0; kind < _Nembro_SystemException::kKindCount; ++kind) {
        // Kind 3 gives "IDL:CORBA/InvalidObjRef:1.0". A repeated call writes the same ids again.
        const std::string id = "IDL:CORBA/" + std::string(kKindNames[kind]) + ":1.0";
        ids[kind] = _Nembro_String(id.c_str());
    }
}

// The kind is stored unchecked, so minor() can return a number outside the table; the look-ups do
// the bounding.
_Nembro_SystemException::_Nembro_SystemException(int32_t kind) : minor_(kind) {}

_Nembro_SystemException::_Nembro_SystemException(const _Nembro_SystemException& other)
    : _Nembro_TxType(), _Nembro_ExceptionBase(), _Nembro_AddressableException(), completed_(other.completed_),
      minor_(other.minor_)
{
}

_Nembro_String _Nembro_SystemException::repositoryIdOf(int32_t kind) { return idTable()[checkedKind(kind)]; }

std::string_view _Nembro_SystemException::kindName(int32_t kind) { return kKindNames[checkedKind(kind)]; }

void _Nembro_SystemException::_raise() const { std::perror("*thisraised, but not compiled +eh"); }

_Nembro_Value _Nembro_SystemException::getMember(uint32_t index) const
{
    // The cast only gives access to memberRef, so that reading and writing share one mapping from
    // index to field.
    return const_cast<_Nembro_SystemException*>(this)->memberRef(index);
}

_Nembro_Value _Nembro_SystemException::memberRef(uint32_t index)
{
    switch (index) {
    case 0: return _Nembro_Value::fromULong(minorWord());
    case 1: return _Nembro_Value::fromObject(&completed_);
    default: return {};
    }
}

int _Nembro_SystemException::setMember(uint32_t index, const _Nembro_Value& value, int32_t mode)
{
    switch (index) {
    case 0: {
        // The value's type is tested before anything is stored, so a mismatch leaves the exception
        // unchanged and the value unreleased.
        const auto* p = static_cast<const uint32_t*>(value.getBasicConst(qv::tk_ulong));
        if (!p) return 0;
        *minorWord() = *p;
        break;
    }
    case 1: {
        const auto* p = static_cast<const _Nembro_CompletionStatus*>(
            value.narrow(_Nembro_CompletionStatus::_staticBoundType()));
        if (!p) return 0;
        completed_ = *p;
        break;
    }
    default: return 0;
    }
    // Released last, because the pointer read above leads into the value. Copy and Borrow both end
    // as a plain copy of the number or status, with nothing kept from the caller.
    if (mode == qv::storage::Take) _Nembro_Value(value).release();
    return 1;
}

void* _Nembro_SystemException::_narrow(const _Nembro_BoundType& boundType)
{
    return boundType == _staticBoundType() ? this : _Nembro_AddressableException::_narrow(boundType);
}

_Nembro_Value _Nembro_SystemException::_clone() const
{
    return _Nembro_Value::fromObject(new (std::nothrow) _Nembro_SystemException(*this));
}

const _Nembro_TypeRef& _Nembro_SystemException::_typeCode()
{
    // Static because the type code is built over these arrays; declared ahead of it, the names are
    // also destroyed after it.
    static _Nembro_String names[] = {"minor", "completed"};
    static const _Nembro_TypeRef* types[] = {&_Nembro_TypeRef::forKind(qv::tk_long),
                                             &_Nembro_CompletionStatus::_typeCode()};
    static const qv::StaticTypeCode<_Nembro_IDL_ExceptType> code{
        {"IDL:omg.org/CORBA/SystemException:1.0", "Nembro::SystemException", 2, names, types, 0, 0}};
    return code.ref;
}

const _Nembro_BoundType& _Nembro_SystemException::_staticBoundType()
{
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(_typeCode(), 1, nullptr);
    return bound;
}

_Nembro_Value _Nembro_SystemException::fromId(const _Nembro_String& id)
{
    const _Nembro_String* ids = idTable();
    for (int32_t kind = 0; kind < kKindCount; ++kind) {
        // Ids not yet set are skipped, so before start-up nothing matches, not even a nil id. The
        // type code's own id, with "omg.org" in it, is not in this table either.
        if (!ids[kind].is_null() && ids[kind] == id)
            return _Nembro_Value::fromObject(new (std::nothrow) _Nembro_SystemException(kind));
    }
    return _Nembro_Value::fromObject(nullptr);
}

_Nembro_SystemException* _Nembro_SystemException::_narrowValue(const _Nembro_Value& value)
{
    return static_cast<_Nembro_SystemException*>(value.narrow(_staticBoundType()));
}

_Nembro_SystemException* _Nembro_SystemException::_narrowException(_Nembro_ExceptionBase* exception)
{
    // The virtual _narrow makes the test, so the cast back from void is made only on a pointer
    // that was given out as this exact class.
    return exception ? static_cast<_Nembro_SystemException*>(exception->_narrow(_staticBoundType())) : nullptr;
}
