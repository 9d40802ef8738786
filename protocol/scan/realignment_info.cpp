/*
 * Instantiates RealignmentInfo's record base, so errors in unused members surface here.
 */
#include "protocol/scan/realignment_info.h"

template class qv::Record<RealignmentInfo>;
