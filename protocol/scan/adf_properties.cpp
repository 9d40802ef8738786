/*
 * Instantiates the whole record base of AdfProperties, including members nobody calls.
 */
#include "protocol/scan/adf_properties.h"

template class qv::Record<AdfProperties>;
