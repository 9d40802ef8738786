/*
 * Supplies the class id that GenericMembers compares when casting to this struct.
 */
#include "broker/core/generic_struct.h"

namespace {
qv::ClassMarker genericStructClassMarker;
} // namespace

qv::ClassId _Nembro_GenericStruct::classId() { return qv::ClassIdOf(genericStructClassMarker); }
