#include "broker/core/completion_status.h"

#include <new>

#include "broker/core/bound_type.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/static_type.h"

namespace {
_Nembro_Value& newCompletionStatus(_Nembro_Value& out, const _Nembro_BoundType&)
{
    return out.setObject(new (std::nothrow) _Nembro_CompletionStatus);
}
} // namespace

int _Nembro_CompletionStatus::setValue(uint32_t value)
{
    value_ = static_cast<int32_t>(value);
    return 1;
}

_Nembro_Value _Nembro_CompletionStatus::valueRef()
{
    // Signed and unsigned forms of one word may alias.
    return _Nembro_Value::fromULong(reinterpret_cast<uint32_t*>(&value_));
}

void* _Nembro_CompletionStatus::_narrow(const _Nembro_BoundType& boundType)
{
    return boundType == _staticBoundType() ? this : _Nembro_AddressableEnum::_narrow(boundType);
}

_Nembro_Value _Nembro_CompletionStatus::_clone() const
{
    return _Nembro_Value::fromObject(new (std::nothrow) _Nembro_CompletionStatus(*this));
}

const _Nembro_TypeRef& _Nembro_CompletionStatus::_typeCode()
{
    // The id has a slash before its version where other ids have a colon;
    // peers compare it as it stands.
    static _Nembro_String names[] = {"YES", "NO", "MAYBE"};
    static const qv::StaticTypeCode<_Nembro_IDL_EnumType> code{
        {"IDL:CORBA/completion_status/1.0", "completion_status", 3, names, 0, 0}};
    return code.ref;
}

const _Nembro_BoundType& _Nembro_CompletionStatus::_staticBoundType()
{
    static const _Nembro_BoundType bound =
        _Nembro_CoreMapping::instance().bindType(_typeCode(), 1, &newCompletionStatus);
    return bound;
}
