/*
 * Makes an argument list from arrays of types, modes and names, and keeps one flag that says
 * whether all its storage could be made. The constructor fills the result first, then the
 * arguments, and a failure in either clears the flag and drops the arguments. The marshalling
 * operations test that flag before they hand over to the base class, so the base walks only a
 * complete list.
 */
#include "broker/core/impl_arg_list.h"

#include <new>

namespace {
// True when a factory answered with storage it could not allocate.
bool madeNothing(const _Nembro_Value& v)
{
    switch (v.form()) {
    case _Nembro_Value::Object: return v.object() == nullptr;
    case _Nembro_Value::Basic: return v.getBasic(v.basicKind()) == nullptr;
    case _Nembro_Value::Empty: break;
    }
    return false;
}
} // namespace

_Nembro_Impl_ArgList::Arg::~Arg() { value_.release(); }

int _Nembro_Impl_ArgList::Arg::set(const _Nembro_BoundType& type, int32_t mode, const _Nembro_String& name)
{
    // Releasing first lets set be called again on the same argument without leaking the earlier
    // value.
    value_.release();
    type.newValue(value_);
    mode_ = mode;
    name_ = name;
    if (!madeNothing(value_)) return 1;
    value_.clear();
    return 0;
}

_Nembro_Impl_ArgList::ErrorArg& _Nembro_Impl_ArgList::ErrorArg::instance()
{
    static ErrorArg arg;
    return arg;
}

_Nembro_Impl_ArgList::_Nembro_Impl_ArgList(const _Nembro_BoundType& resultType, uint32_t n, const int32_t* modes,
                                           const _Nembro_BoundType* types, const _Nembro_String* names)
{
    // The result is made before the test for n, so a list without arguments can still answer
    // allocated() with 0.
    if (!result_.set(resultType, qv::ArgOut, _Nembro_String())) allocated_ = 0;
    if (n == 0) return;
    args_.reset(new (std::nothrow) Arg[n]);
    if (!args_) {
        allocated_ = 0;
        return;
    }
    count_ = n;
    for (uint32_t i = 0; i < n; ++i) {
        if (!args_[i].set(types[i], modes[i], names[i])) allocated_ = 0;
    }
    // A failed result alone also drops the arguments. The count must go to 0 with the array,
    // because arg() trusts it before indexing.
    if (!allocated_) {
        args_.reset();
        count_ = 0;
    }
}

_Nembro_Arg& _Nembro_Impl_ArgList::arg(uint32_t index)
{
    return index < count_ ? static_cast<_Nembro_Arg&>(args_[index]) : ErrorArg::instance();
}

const _Nembro_Arg& _Nembro_Impl_ArgList::arg(uint32_t index) const
{
    return index < count_ ? static_cast<const _Nembro_Arg&>(args_[index]) : ErrorArg::instance();
}

_Nembro_Mapping* _Nembro_Impl_ArgList::mapping() const { return &_Nembro_CoreMapping::instance(); }

// The count starts at 0 and holds the extra holders only. After one _add_ref, the first _release
// answers 0 and the list lives on; the second also answers 0 but deletes it.
int32_t _Nembro_Impl_ArgList::_release()
{
    if (references_ == 0) {
        delete this;
        return 0;
    }
    return --references_;
}

int _Nembro_Impl_ArgList::marshalRequest(_Nembro_Transport_OutStream& out) const
{
    return allocated_ && _Nembro_ArgList::marshalRequest(out);
}

int _Nembro_Impl_ArgList::marshalReply(_Nembro_Transport_OutStream& out) const
{
    return allocated_ && _Nembro_ArgList::marshalReply(out);
}

int _Nembro_Impl_ArgList::unmarshalRequest(_Nembro_Transport_InStream& in)
{
    return allocated_ && _Nembro_ArgList::unmarshalRequest(in);
}

int _Nembro_Impl_ArgList::unmarshalReply(_Nembro_Transport_InStream& in)
{
    return allocated_ && _Nembro_ArgList::unmarshalReply(in);
}
