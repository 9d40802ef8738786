/*
 * Explicitly instantiates the qv::Record base of Quantization in this translation unit.
 */
#include "protocol/scan2/quantization.h"

template class qv::Record<Quantization>;
