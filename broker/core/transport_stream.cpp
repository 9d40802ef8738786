/*
 * Supplies the defaults of both stream interfaces. Whole values are passed to their own _marshal
 * or _unmarshal, which call back into the same stream for their parts.
 */
#include "broker/core/mapping.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/tx_type.h"

int _Nembro_Transport_OutStream::write(_Nembro_TxType& value) { return value._marshal(*this); }

int _Nembro_Transport_OutStream::write_reserved() { return 0; }

_Nembro_Transport_InStream::_Nembro_Transport_InStream() : mapping_(&_Nembro_CoreMapping::instance()) {}

_Nembro_Transport_InStream::_Nembro_Transport_InStream(_Nembro_Mapping* mapping)
    : mapping_(mapping ? mapping : &_Nembro_CoreMapping::instance())
{
}

int _Nembro_Transport_InStream::read(_Nembro_TxType& value) { return value._unmarshal(*this); }

int _Nembro_Transport_InStream::read_reserved() { return 0; }

// The count is left unwritten, so callers may use it only after a true answer.
bool _Nembro_Transport_InStream::octets_left(uint32_t*) const { return false; }
