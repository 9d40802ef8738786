// The IDL type kinds, numbered as the standard's TCKind. Kinds 2 to 10 are the
// basic kinds, which a value holder keeps as a plain number.
#pragma once

#include <cstdint>

enum _Nembro_TypeKind : int32_t {
    _Nembro_tk_null = 0,
    _Nembro_tk_void = 1,
    _Nembro_tk_short = 2,
    _Nembro_tk_long = 3,
    _Nembro_tk_ushort = 4,
    _Nembro_tk_ulong = 5,
    _Nembro_tk_float = 6,
    _Nembro_tk_double = 7,
    _Nembro_tk_boolean = 8,
    _Nembro_tk_char = 9,
    _Nembro_tk_octet = 10,
    _Nembro_tk_any = 11,
    _Nembro_tk_TypeCode = 12,
    _Nembro_tk_Principal = 13,
    _Nembro_tk_objref = 14,
    _Nembro_tk_struct = 15,
    _Nembro_tk_union = 16,
    _Nembro_tk_enum = 17,
    _Nembro_tk_string = 18,
    _Nembro_tk_sequence = 19,
    _Nembro_tk_array = 20,
    _Nembro_tk_alias = 21,
    _Nembro_tk_except = 22,
};

// The largest kind a description exists for.
inline constexpr int32_t _Nembro_tk_last = _Nembro_tk_except;

// True for the kinds held as plain numbers (2 to 10).
constexpr bool _Nembro_IsBasicKind(int32_t kind) { return kind >= _Nembro_tk_short && kind <= _Nembro_tk_octet; }
