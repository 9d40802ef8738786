// The thirteen predefined type constants. The nine basic ones are set while
// the program is loaded (each a copy of the shared reference of its kind); the
// four others stay nil until broker start-up runs InitStaticTypeCodes.
#pragma once

#include <cstdint>

#include "broker/core/type_ref.h"

extern _Nembro_TypeRef _tc_long;
extern _Nembro_TypeRef _tc_short;
extern _Nembro_TypeRef _tc_ulong;
extern _Nembro_TypeRef _tc_ushort;
extern _Nembro_TypeRef _tc_float;
extern _Nembro_TypeRef _tc_double;
extern _Nembro_TypeRef _tc_char;
extern _Nembro_TypeRef _tc_octet;
extern _Nembro_TypeRef _tc_boolean;
extern _Nembro_TypeRef _tc_any;
extern _Nembro_TypeRef _tc_Object;
extern _Nembro_TypeRef _tc_string;
extern _Nembro_TypeRef _tc_TypeCode;

// The names the generated protocol code uses for the basic constants.
extern const _Nembro_TypeRef& _Nembro_tc_long;
extern const _Nembro_TypeRef& _Nembro_tc_short;
extern const _Nembro_TypeRef& _Nembro_tc_ulong;
extern const _Nembro_TypeRef& _Nembro_tc_ushort;
extern const _Nembro_TypeRef& _Nembro_tc_float;
extern const _Nembro_TypeRef& _Nembro_tc_double;
extern const _Nembro_TypeRef& _Nembro_tc_char;
extern const _Nembro_TypeRef& _Nembro_tc_octet;
extern const _Nembro_TypeRef& _Nembro_tc_boolean;

namespace qv {

// The type code of any values: a simple description of kind 11 with no
// parameters; built once.
const _Nembro_TypeRef& AnyTypeCode();
// The type code of object references: repository id "IDL:CORBA/Object:1.0",
// name "Object"; built once.
const _Nembro_TypeRef& ObjectTypeCode();

} // namespace qv

// The first module start-up callback: in phase 0 sets _tc_any, _tc_Object,
// _tc_string and _tc_TypeCode, in that order; other phases do nothing.
void InitStaticTypeCodes(int32_t phase);
