/*
 * Emits RealignmentData's record base here; a program may do so only once.
 */
#include "protocol/scan/realignment_data.h"

template class qv::Record<RealignmentData>;
