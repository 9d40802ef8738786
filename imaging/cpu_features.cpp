#include "imaging/cpu_features.h"

bool cpuHasAvx2()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Initialised here too, so that an answer asked for before the runtime
    // has set up its processor data is right as well.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}
