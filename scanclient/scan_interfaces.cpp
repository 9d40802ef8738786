// The operations both generations carry, sent to the scan interface in use.
#include "scanclient/scan_interfaces.h"

// Sends each operation that both scan generations share to the proxy of the one in use.
// SecondGeneration() is asked anew on every call, so pd_scan2 has to be settled before the first
// of them. Arguments, results and env pass through unchanged, and nothing is cached or retried
// here.
_Nembro_Transport_ListeningPoint* ScanInterfaces::bound_listen_point() const
{
    return SecondGeneration() ? pd_scanner2.bound_listen_point() : pd_scanner.bound_listen_point();
}

void ScanInterfaces::userReadyToScan(uint32_t state, _QVL_Environment& env)
{
    if (SecondGeneration())
        pd_scanner2.userReadyToScan(state, env);
    else
        pd_scanner.userReadyToScan(state, env);
}

uint32_t ScanInterfaces::userReadyToScan(_QVL_Environment& env)
{
    return SecondGeneration() ? pd_scanner2.userReadyToScan(env) : pd_scanner.userReadyToScan(env);
}

// The word returned is the proxy's own, not yet a client status: DeviceStatus keeps 0 to 4 and
// turns a higher one, say 10, into NEMBRO_SYSTEM_EXCEPTION, so that it cannot pass for
// SCAN_STATUS_END_OF_PAGE.
uint32_t ScanInterfaces::Reserve(uint32_t& reservationId, uint32_t timeout, _QVL_Environment& env)
{
    return SecondGeneration() ? pd_scanner2.Reserve(reservationId, timeout, env)
                              : pd_scanner.Reserve(reservationId, timeout, env);
}

uint32_t ScanInterfaces::Unreserve(uint32_t reservationId, _QVL_Environment& env)
{
    return SecondGeneration() ? pd_scanner2.Unreserve(reservationId, env) : pd_scanner.Unreserve(reservationId, env);
}

uint32_t ScanInterfaces::GetStatus(ScanStatus& status, _QVL_Environment& env)
{
    return SecondGeneration() ? pd_scanner2.GetStatus(status, env) : pd_scanner.GetStatus(status, env);
}

void ScanInterfaces::CancelJob(uint32_t jobId, _QVL_Environment& env)
{
    if (SecondGeneration())
        pd_scanner2.CancelJob(jobId, env);
    else
        pd_scanner.CancelJob(jobId, env);
}

void ScanInterfaces::StartPage(uint32_t jobId, _QVL_Environment& env)
{
    if (SecondGeneration())
        pd_scanner2.StartPage(jobId, env);
    else
        pd_scanner.StartPage(jobId, env);
}

uint32_t ScanInterfaces::GetSpfFile(_Nembro_String& file, uint32_t& encryption, _QVL_Environment& env)
{
    return SecondGeneration() ? pd_scanner2.GetSpfFile(file, encryption, env)
                              : pd_scanner.GetSpfFile(file, encryption, env);
}

// pd_scan2 is left alone, so a call made afterwards still picks the same generation, whose proxy
// is by then a default-constructed one.
void ScanInterfaces::Release()
{
    pd_device = Device();
    pd_scanner = Scan();
    pd_scanner2 = Scan2();
}
