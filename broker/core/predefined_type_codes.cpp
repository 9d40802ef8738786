#include "broker/core/predefined_type_codes.h"

#include "broker/core/idl_types.h"
#include "broker/core/module_init.h"
#include "broker/core/nembro_string.h"
#include "broker/core/static_type.h"

// In the order the constants are set at load.
_Nembro_TypeRef _tc_long = _Nembro_TypeRef::forKind(_Nembro_tk_long);
_Nembro_TypeRef _tc_short = _Nembro_TypeRef::forKind(_Nembro_tk_short);
_Nembro_TypeRef _tc_ulong = _Nembro_TypeRef::forKind(_Nembro_tk_ulong);
_Nembro_TypeRef _tc_ushort = _Nembro_TypeRef::forKind(_Nembro_tk_ushort);
_Nembro_TypeRef _tc_float = _Nembro_TypeRef::forKind(_Nembro_tk_float);
_Nembro_TypeRef _tc_double = _Nembro_TypeRef::forKind(_Nembro_tk_double);
_Nembro_TypeRef _tc_char = _Nembro_TypeRef::forKind(_Nembro_tk_char);
_Nembro_TypeRef _tc_octet = _Nembro_TypeRef::forKind(_Nembro_tk_octet);
_Nembro_TypeRef _tc_boolean = _Nembro_TypeRef::forKind(_Nembro_tk_boolean);
_Nembro_TypeRef _tc_any;
_Nembro_TypeRef _tc_Object;
_Nembro_TypeRef _tc_string;
_Nembro_TypeRef _tc_TypeCode;

const _Nembro_TypeRef& _Nembro_tc_long = _tc_long;
const _Nembro_TypeRef& _Nembro_tc_short = _tc_short;
const _Nembro_TypeRef& _Nembro_tc_ulong = _tc_ulong;
const _Nembro_TypeRef& _Nembro_tc_ushort = _tc_ushort;
const _Nembro_TypeRef& _Nembro_tc_float = _tc_float;
const _Nembro_TypeRef& _Nembro_tc_double = _tc_double;
const _Nembro_TypeRef& _Nembro_tc_char = _tc_char;
const _Nembro_TypeRef& _Nembro_tc_octet = _tc_octet;
const _Nembro_TypeRef& _Nembro_tc_boolean = _tc_boolean;

const _Nembro_TypeRef& _Nembro_AnyTypeCode()
{
    static const _Nembro_StaticTypeCode<_Nembro_IDL_SimpleType> code{{_Nembro_tk_any, 0}};
    return code.ref;
}

const _Nembro_TypeRef& _Nembro_ObjectTypeCode()
{
    static const _Nembro_StaticTypeCode<_Nembro_IDL_ObjrefType> code{{"IDL:CORBA/Object:1.0", "Object", 0}};
    return code.ref;
}

void InitStaticTypeCodes(int32_t phase)
{
    if (phase != _Nembro_ModuleInit::StartUp) return;
    _tc_any = _Nembro_AnyTypeCode();
    _tc_Object = _Nembro_ObjectTypeCode();
    _tc_string = _Nembro_String::_typeCode();
    _tc_TypeCode = _Nembro_TypeRef::_typeCode();
}
