// What the processor offers beyond the x86-64 baseline, asked once per
// process. Each fast kernel of the pipeline has a scalar twin with the same
// signature and the same results; the fast one is chosen only where this says
// its instructions exist.
#pragma once

#include "imaging/simd_target.h"

// True when the vector kernels (AVX2, which implies SSSE3) may run here.
bool cpuHasAvx2();

// The vector kernel where the processor has AVX2, else its scalar twin; the
// vector one exists only where the library builds vector kernels at all.
#if QV_HAVE_AVX2_KERNELS
#define QV_CHOOSE_KERNEL(scalar, avx2) (cpuHasAvx2() ? (avx2) : (scalar))
#else
#define QV_CHOOSE_KERNEL(scalar, avx2) (scalar)
#endif
