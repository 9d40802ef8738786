// What the processor offers beyond the x86-64 baseline, asked once per
// process. Each fast kernel of the pipeline has a scalar twin with the same
// signature and the same results; the fast one is chosen only where this says
// its instructions exist.
#pragma once

// True when the vector kernels (AVX2, which implies SSSE3) may run here.
bool cpuHasAvx2();
