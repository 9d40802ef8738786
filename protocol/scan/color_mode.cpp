/*
 * Emits the code of ColorMode's record base in this translation unit.
 */
#include "protocol/scan/color_mode.h"

template class qv::Record<ColorMode>;
