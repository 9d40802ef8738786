// The attribute that compiles one function for AVX2 while the rest of the
// library keeps to the x86-64 baseline, and the switch that says whether the
// vector kernels are built at all.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_HAVE_AVX2_KERNELS 1
#define QV_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define QV_HAVE_AVX2_KERNELS 0
#define QV_TARGET_AVX2
#endif
