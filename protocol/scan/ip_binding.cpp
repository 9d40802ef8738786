/*
 * Generates the record base's members for IPBinding, used or not.
 */
#include "protocol/scan/ip_binding.h"

template class qv::Record<IPBinding>;
