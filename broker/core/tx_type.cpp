/*
 * Supplies the behaviour values inherit unless they override it, with assignment built from the
 * value's own marshalling.
 */
#include "broker/core/tx_type.h"

#include "broker/core/bound_type.h"
#include "broker/core/mapping.h"
#include "broker/core/value.h"
#include "broker/transport/cdr/conversion_stream.h"

void _Nembro_TxType::_release() { delete this; }

const _Nembro_TypeRef& _Nembro_TxType::_typeRef() const { return _boundType().typeRef(); }

int _Nembro_TxType::_assignFrom(const _Nembro_Value& source)
{
    _Nembro_ConversionStream conversion(_boundType().mapping());
    // The source is written out in full before this value is touched, so a failed write leaves it
    // unchanged.
    if (!source.write(conversion.output())) return 0;
    return conversion.read(*this);
}

void* _Nembro_TxType::_castById(qv::ClassId) { return nullptr; }

void qv::ReleaseValue(_Nembro_TxType* value)
{
    if (value) value->_release();
}
