/*
 * Fills the predefined type constants in two stages. The basic ones copy the references that
 * forKind returns during static initialisation; forKind keeps its tables in function-local
 * statics, so the copies work whichever source file is initialised first. The remaining four start
 * nil and receive their values when InitStaticTypeCodes runs.
 */
#include "broker/core/predefined_type_codes.h"

#include "broker/core/idl_types.h"
#include "broker/core/module_init.h"
#include "broker/core/nembro_string.h"
#include "broker/core/static_type.h"

// In the order the constants are set at load.
_Nembro_TypeRef _tc_long = _Nembro_TypeRef::forKind(qv::tk_long);
_Nembro_TypeRef _tc_short = _Nembro_TypeRef::forKind(qv::tk_short);
_Nembro_TypeRef _tc_ulong = _Nembro_TypeRef::forKind(qv::tk_ulong);
_Nembro_TypeRef _tc_ushort = _Nembro_TypeRef::forKind(qv::tk_ushort);
_Nembro_TypeRef _tc_float = _Nembro_TypeRef::forKind(qv::tk_float);
_Nembro_TypeRef _tc_double = _Nembro_TypeRef::forKind(qv::tk_double);
_Nembro_TypeRef _tc_char = _Nembro_TypeRef::forKind(qv::tk_char);
_Nembro_TypeRef _tc_octet = _Nembro_TypeRef::forKind(qv::tk_octet);
_Nembro_TypeRef _tc_boolean = _Nembro_TypeRef::forKind(qv::tk_boolean);
_Nembro_TypeRef _tc_any;
_Nembro_TypeRef _tc_Object;
_Nembro_TypeRef _tc_string;
_Nembro_TypeRef _tc_TypeCode;

// These are references, not copies, so each shows whatever its constant holds, even when read
// before that constant is set.
const _Nembro_TypeRef& _Nembro_tc_long = _tc_long;
const _Nembro_TypeRef& _Nembro_tc_short = _tc_short;
const _Nembro_TypeRef& _Nembro_tc_ulong = _tc_ulong;
const _Nembro_TypeRef& _Nembro_tc_ushort = _tc_ushort;
const _Nembro_TypeRef& _Nembro_tc_float = _tc_float;
const _Nembro_TypeRef& _Nembro_tc_double = _tc_double;
const _Nembro_TypeRef& _Nembro_tc_char = _tc_char;
const _Nembro_TypeRef& _Nembro_tc_octet = _tc_octet;
const _Nembro_TypeRef& _Nembro_tc_boolean = _tc_boolean;

const _Nembro_TypeRef& qv::AnyTypeCode()
{
    // Built on the first call, so a caller that runs before start-up gets a complete type code
    // here while _tc_any is still nil.
    static const qv::StaticTypeCode<_Nembro_IDL_SimpleType> code{{qv::tk_any, 0}};
    return code.ref;
}

const _Nembro_TypeRef& qv::ObjectTypeCode()
{
    static const qv::StaticTypeCode<_Nembro_IDL_ObjrefType> code{{"IDL:CORBA/Object:1.0", "Object", 0}};
    return code.ref;
}

void InitStaticTypeCodes(int32_t phase)
{
    // Any other phase must leave the constants as they are, since they stay in use after start-up.
    if (phase != _Nembro_ModuleInit::StartUp) return;
    _tc_any = qv::AnyTypeCode();
    _tc_Object = qv::ObjectTypeCode();
    _tc_string = _Nembro_String::_typeCode();
    _tc_TypeCode = _Nembro_TypeRef::_typeCode();
}
