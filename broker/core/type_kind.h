// The IDL type kinds, numbered as the standard's TCKind. Kinds 2 to 10 are the
// basic kinds, which a value holder keeps as a plain number.
#pragma once

#include <cstdint>

namespace qv {

enum TypeKind : int32_t {
    tk_null = 0,
    tk_void = 1,
    tk_short = 2,
    tk_long = 3,
    tk_ushort = 4,
    tk_ulong = 5,
    tk_float = 6,
    tk_double = 7,
    tk_boolean = 8,
    tk_char = 9,
    tk_octet = 10,
    tk_any = 11,
    tk_TypeCode = 12,
    tk_Principal = 13,
    tk_objref = 14,
    tk_struct = 15,
    tk_union = 16,
    tk_enum = 17,
    tk_string = 18,
    tk_sequence = 19,
    tk_array = 20,
    tk_alias = 21,
    tk_except = 22,
};

// The largest kind a description exists for.
inline constexpr int32_t tk_last = tk_except;

// True for the kinds held as plain numbers (2 to 10).
constexpr bool IsBasicKind(int32_t kind) { return kind >= tk_short && kind <= tk_octet; }

} // namespace qv

// The kinds under the broker's own name for them.
using _Nembro_TypeKind = qv::TypeKind;
