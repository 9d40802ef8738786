/*
 * Explicitly instantiates the qv::Record base of InputSource2 in this translation unit.
 */
#include "protocol/scan2/input_source2.h"

template class qv::Record<InputSource2>;
