// The eleven operations that both generations of scan interface carry under
// the same names, parameters, directions and calling behaviour: the
// user-ready attribute, reservation, job submission and buffer information,
// capabilities, status, job cancel and page start, and the SPF file. Each
// generation names its own ticket and capability records; each interface
// keeps its own stubs and their names.
#pragma once

#include <cstdint>

#include "broker/broker.h"
#include "protocol/scan/scan_status.h"
#include "protocol/scan2/client_stub.h"
#include "protocol/scan2/proxy.h"

namespace qv {

template <class I, class Settings, class Capabilities>
class ScanOperations : public Proxy<I> {
public:
    // The attribute's modifier, then its accessor.
    virtual void userReadyToScan(uint32_t arg, _QVL_Environment& env)
    {
        TwoWayVoid<I, "_set_userReadyToScan", "arg">::call(*this, env, QVL_IN(arg));
    }
    virtual uint32_t userReadyToScan(_QVL_Environment& env)
    {
        return TwoWay<I, "_get_userReadyToScan">::call(*this, env);
    }
    // Only the timeout travels; the id comes back after the result.
    virtual uint32_t Reserve(uint32_t& reservationId, uint32_t timeout, _QVL_Environment& env)
    {
        return TwoWay<I, "Reserve", "reservationId", "timeout">::call(*this, env, QVL_OUT(reservationId),
                                                                      QVL_IN(timeout));
    }
    virtual uint32_t Unreserve(uint32_t reservationId, _QVL_Environment& env)
    {
        return TwoWay<I, "Unreserve", "reservationId">::call(*this, env, QVL_IN(reservationId));
    }
    // The device's version of the ticket comes back into the caller's.
    virtual uint32_t SubmitJob(Settings& scanSettings, uint32_t& jobId, _QVL_Environment& env)
    {
        return TwoWay<I, "SubmitJob", "scanSettings", "jobId">::call(*this, env, QVL_INOUT(scanSettings),
                                                                     QVL_OUT(jobId));
    }
    virtual uint32_t GetCapabilities(Capabilities& scanCapabilities, _QVL_Environment& env)
    {
        return TwoWay<I, "GetCapabilities", "scanCapabilities">::call(*this, env, QVL_OUT(scanCapabilities));
    }
    virtual uint32_t GetBufferInfo(Settings& scanSettings, uint32_t& pixelWidth, uint32_t& pixelHeight,
                                   uint32_t& bytesPerLine, _QVL_Environment& env)
    {
        return TwoWay<I, "GetBufferInfo", "scanSettings", "pixelWidth", "pixelHeight", "bytesPerLine">::call(
            *this, env, QVL_INOUT(scanSettings), QVL_OUT(pixelWidth), QVL_OUT(pixelHeight), QVL_OUT(bytesPerLine));
    }
    virtual uint32_t GetStatus(ScanStatus& scanStatus, _QVL_Environment& env)
    {
        return TwoWay<I, "GetStatus", "scanStatus">::call(*this, env, QVL_OUT(scanStatus));
    }
    virtual void CancelJob(uint32_t jobId, _QVL_Environment& env)
    {
        Oneway<I, "CancelJob", "jobId">::call(*this, env, QVL_IN(jobId));
    }
    virtual void StartPage(uint32_t jobId, _QVL_Environment& env)
    {
        Oneway<I, "StartPage", "jobId">::call(*this, env, QVL_IN(jobId));
    }
    // The file is handed on unread, with the number that comes with it.
    virtual uint32_t GetSpfFile(_Nembro_String& spfFile, uint32_t& encryption, _QVL_Environment& env)
    {
        return TwoWay<I, "GetSpfFile", "spfFile", "encryption">::call(*this, env, QVL_OUT(spfFile),
                                                                      QVL_OUT(encryption));
    }

protected:
    using Proxy<I>::Proxy;
    ScanOperations() = default;
    ScanOperations(const ScanOperations& other) : _Nembro_TxType(), Proxy<I>(other) {}
    ScanOperations& operator=(const ScanOperations& other)
    {
        Proxy<I>::operator=(other);
        return *this;
    }
};

} // namespace qv
