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
    releaseOwned();
    switch (ownership) {
    case Copy:
        value.clone(value_);
        owned_ = 1;
        break;
    case Take:
        value_ = value;
        owned_ = 1;
        break;
    default: value_ = value; break;
    }
    return value_;
}

void _QVL_Arg::reset()
{
    releaseOwned();
    mode_ = _Nembro_ArgOut;
    name_ = _Nembro_String();
}

void* _QVL_Arg::valueAs(const _Nembro_BoundType& boundType) const { return value_.narrow(boundType); }

_Nembro_ErrorArg& _Nembro_ErrorArg::instance()
{
    static _Nembro_ErrorArg arg;
    return arg;
}
