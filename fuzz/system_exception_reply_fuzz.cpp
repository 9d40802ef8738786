// A system-exception reply body from a peer: the byte-order flag, the
// repository id, then the exception's members, turned into the scan job
// client's status as a device call would see it.
#include <cstddef>
#include <cstdint>

#include "broker/core/call_components.h"
#include "broker/core/nembro_string.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/system_exception.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool idsSet = (InitSystemExceptionIds(0), true);
    (void)idsSet;
    if (size < 1 || size > 1u << 16) return 0;
    _IOP_SequenceInStream in(static_cast<int32_t>(size - 1), data + 1);
    in.set_byte_order(data[0] & 1);

    _Nembro_String id;
    if (!in.read(id)) return 0;
    _QVL_Environment env;
    _Nembro_CallException* component = env.callInfo().callException();
    if (!component) return 0;
    _Nembro_ExceptionBase* exception = component->fromRepositoryId(id, _Nembro_CallException::SystemExceptionId);
    if (!exception) return 0;
    const int bodyRead = in.read(*exception);
    component->setException(exception, qv::storage::Take);
    const uint32_t status = env.check_exception();
    if (bodyRead && status == 0) __builtin_trap(); // a failure never maps to success
    return 0;
}
