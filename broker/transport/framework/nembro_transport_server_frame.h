// One request received by a transport's server, as the code that serves it
// sees it: read the arguments, then answer with the results or an exception.
#pragma once

#include "broker/transport/os/os_memory.h"

class _Nembro_ArgList;
class _Nembro_ExceptionBase;

class _Nembro_Transport_ServerFrame : public BrokerAllocated {
public:
    _Nembro_Transport_ServerFrame() = default;
    _Nembro_Transport_ServerFrame(const _Nembro_Transport_ServerFrame&) = delete;
    _Nembro_Transport_ServerFrame& operator=(const _Nembro_Transport_ServerFrame&) = delete;

    // Reads the in and inout arguments into `args`; 1 done, 0 failed.
    virtual int read_args(_Nembro_ArgList& args) = 0;
    // Answers with the result and the out and inout arguments of `args`; 1 sent
    // (or nothing to send), 0 failed.
    virtual int send_reply(_Nembro_ArgList& args) = 0;
    // Answers with `exception`; 1 sent, 0 failed or nothing to send.
    virtual int send_exception(_Nembro_ExceptionBase& exception) = 0;
    // Tells the connection's reader that the arguments are read; once only.
    virtual void args_done() = 0;
    virtual ~_Nembro_Transport_ServerFrame() = default;
};
