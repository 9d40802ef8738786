/*
 * Raising prints its text through perror, which appends the message for the current errno, then
 * returns normally.
 */
#include "broker/core/generic_exception.h"

#include <cstdio>

namespace {
qv::ClassMarker genericExceptionClassMarker;
} // namespace

void _Nembro_GenericException::_raise() const { std::perror(" Nembro::GenericException raised, but not compiled +eh"); }

qv::ClassId _Nembro_GenericException::classId() { return qv::ClassIdOf(genericExceptionClassMarker); }
