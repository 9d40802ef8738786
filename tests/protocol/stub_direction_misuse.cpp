// Stubs whose parameters carry a direction that their declarations contradict.
// Each case must fail to compile with the kit's own message; WELL_FORMED is
// the same stub as it should be written, so that a case fails for its
// direction and for nothing else.
#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/qvl_environment.h"
#include "protocol/scan/scan_status.h"
#include "protocol/scan2/client_stub.h"
#include "protocol/scan2/proxy.h"

class Misused : public qv::Proxy<Misused> {
public:
    static constexpr const char* kRepositoryId = "IDL:Misused:1.0";

#if defined(WELL_FORMED)
    uint32_t Reserve(uint32_t& reservationId, uint32_t timeout, _QVL_Environment& env)
    {
        return qv::TwoWay<Misused, "Reserve", "reservationId", "timeout">::call(*this, env, QVL_OUT(reservationId),
                                                                                 QVL_IN(timeout));
    }
#elif defined(OUT_BY_VALUE)
    uint32_t Reserve(uint32_t reservationId, uint32_t timeout, _QVL_Environment& env)
    {
        return qv::TwoWay<Misused, "Reserve", "reservationId", "timeout">::call(*this, env, QVL_OUT(reservationId),
                                                                                 QVL_IN(timeout));
    }
#elif defined(INOUT_BY_CONST_REFERENCE)
    uint32_t GetStatus(const ScanStatus& scanStatus, _QVL_Environment& env)
    {
        return qv::TwoWay<Misused, "GetStatus", "scanStatus">::call(*this, env, QVL_INOUT(scanStatus));
    }
#elif defined(IN_BY_REFERENCE)
    uint32_t Reserve(uint32_t& reservationId, uint32_t& timeout, _QVL_Environment& env)
    {
        return qv::TwoWay<Misused, "Reserve", "reservationId", "timeout">::call(*this, env, QVL_OUT(reservationId),
                                                                                 QVL_IN(timeout));
    }
#elif defined(UNCHECKED_HELPER)
    uint32_t Reserve(uint32_t& reservationId, uint32_t timeout, _QVL_Environment& env)
    {
        return qv::TwoWay<Misused, "Reserve", "reservationId", "timeout">::call(*this, env, qv::out(reservationId),
                                                                                 qv::in(timeout));
    }
#endif
};
