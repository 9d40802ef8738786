// Stringified object references as a device's root-reference answer brings
// them: "IOR:" text parsed into a reference record with every profile body
// its tag's factory reads, then written out again.
#include <cstdint>
#include <cstdlib>

#include "broker/core/module_init.h"
#include "broker/core/nembro_string.h"
#include "broker/core/type_ref.h"
#include "broker/transport/reference/iop_ior.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Registers the profile factories of every transport, as broker start-up does.
    _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::StartUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x7FFFFFFF) return 0;
    const _Nembro_String text(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    _IOP_IOR* record = nullptr;
    if (_IOP_IOR::from_string(text, &record) && record) {
        _Nembro_String again;
        if (!_IOP_IOR::to_string(again, record, _Nembro_TypeRef())) std::abort();
    }
    if (record) record->_release();
    return 0;
}
