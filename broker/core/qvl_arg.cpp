#include "broker/core/qvl_arg.h"

int _Nembro_Arg::_marshal(_Nembro_Transport_OutStream& out) const { return value().write(out); }

int _Nembro_Arg::_unmarshal(_Nembro_Transport_InStream& in) { return value().read(in); }

_QVL_Arg::~_QVL_Arg() { releaseOwned(); }

void _QVL_Arg::releaseOwned()
{
    if (owned_) value_.release();
    value_.clear();
    owned_ = 0;
}

_Nembro_Value _QVL_Arg::set(const _Nembro_String& name, int32_t mode, const _Nembro_Value& value, int32_t ownership)
{
    name_ = name;
    mode_ = mode;
    // The copy is made before the old value goes, since it may be its source;
    // storage handed in again is kept, not freed under the new view.
    _Nembro_Value next;
    if (ownership == qv::storage::Copy)
        value.clone(next);
    else
        next = value;
    if (owned_ && value_ != next) value_.release();
    value_ = next;
    owned_ = ownership == qv::storage::Copy || ownership == qv::storage::Take ? 1 : 0;
    return value_;
}

void _QVL_Arg::reset()
{
    releaseOwned();
    mode_ = qv::ArgOut;
    name_ = _Nembro_String();
}

void* _QVL_Arg::valueAs(const _Nembro_BoundType& boundType) const { return value_.narrow(boundType); }

_Nembro_ErrorArg& _Nembro_ErrorArg::instance()
{
    static _Nembro_ErrorArg arg;
    return arg;
}
