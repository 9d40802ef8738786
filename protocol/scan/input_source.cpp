/*
 * Instantiates InputSource's record base, with its nested record types already complete.
 */
#include "protocol/scan/input_source.h"

template class qv::Record<InputSource>;
