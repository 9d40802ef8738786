/*
 * Instantiates the record base of RangeValue, which ColorMode holds three times.
 */
#include "protocol/scan/range_value.h"

template class qv::Record<RangeValue>;
