/*
 * Instantiates ColorMode2's record base, which needs no RangeValue, unlike ColorMode's.
 */
#include "protocol/scan2/color_mode2.h"

template class qv::Record<ColorMode2>;
