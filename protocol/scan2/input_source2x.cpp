/*
 * Explicitly instantiates the qv::Record base of InputSource2x in this translation unit.
 */
#include "protocol/scan2/input_source2x.h"

template class qv::Record<InputSource2x>;
