// Every byte of a row through a 256-entry table, the tables taken in turn:
// the tone tables' inner loop.
#pragma once

#include "imaging/simd_target.h"
#include "platform/windows_types.h"

// Tables that the bytes of a row take in turn: byte k takes table k mod 3.
inline constexpr int kLookupTableCycle = 3;

// out[k] = tables[k mod 3][in[k]] for the n bytes; a single table is given
// three times.
using LookupFn = void (*)(const BYTE* const tables[kLookupTableCycle], const BYTE* in, BYTE* out, DWORD n);

// The reference kernel, and the vector kernel with the same results.
void lookupBytesScalar(const BYTE* const tables[kLookupTableCycle], const BYTE* in, BYTE* out, DWORD n);
#if QV_HAVE_AVX2_KERNELS
void lookupBytesAvx2(const BYTE* const tables[kLookupTableCycle], const BYTE* in, BYTE* out, DWORD n);
#endif

// The kernel for this processor.
LookupFn lookupBytesKernel();
