/*
 * Moves a call's arguments between a list and a stream. All four operations share one walk that
 * picks arguments by mode and stops at the first failure. Since nothing in the body tells the
 * arguments apart, both ends need lists with the same types and modes in the same order.
 */
#include "broker/core/arg_list.h"

#include "broker/core/system_exception.h"
#include "broker/core/transport_in_stream.h"

namespace {
bool inRequest(int32_t mode) { return mode == qv::ArgIn || mode == qv::ArgInOut; }
bool inReply(int32_t mode) { return mode == qv::ArgOut || mode == qv::ArgInOut; }

template <class List, class Move>
int eachArgument(List& list, bool (*travels)(int32_t), Move move)
{
    const uint32_t n = list.count();
    for (uint32_t i = 0; i < n; ++i) {
        auto& a = list.arg(i);
        // With modes in, out and inout at indexes 0, 1 and 2, a request moves 0 and 2 and a reply
        // 1 and 2; a skipped argument takes no bytes.
        if (travels(a.mode()) && !move(a)) return 0;
    }
    return 1;
}
} // namespace

void qv::RaiseBadParameter() { _Nembro_SystemException(_Nembro_SystemException::BadParameter)._raise(); }

int _Nembro_ArgList::marshalRequest(_Nembro_Transport_OutStream& out) const
{
    return eachArgument(*this, inRequest, [&](const _Nembro_Arg& a) { return a._marshal(out); });
}

int _Nembro_ArgList::marshalReply(_Nembro_Transport_OutStream& out) const
{
    if (!result()._marshal(out)) return 0;
    return eachArgument(*this, inReply, [&](const _Nembro_Arg& a) { return a._marshal(out); });
}

int _Nembro_ArgList::unmarshalRequest(_Nembro_Transport_InStream& in)
{
    in.set_mapping(mapping());
    return eachArgument(*this, inRequest, [&](_Nembro_Arg& a) { return a._unmarshal(in); });
}

int _Nembro_ArgList::unmarshalReply(_Nembro_Transport_InStream& in)
{
    in.set_mapping(mapping());
    if (!result()._unmarshal(in)) return 0;
    return eachArgument(*this, inReply, [&](_Nembro_Arg& a) { return a._unmarshal(in); });
}
