// The scan interface in use and its ticket: the second generation's when the
// device offers it, else the first's. Every job operation calls the device
// through here, so that both generations run the same steps.
#pragma once

#include <type_traits>
#include <utility>

#include "scanclient/nembro_scan.h"

// Calls f(proxy, verified ticket) on the generation in use; both calls must
// answer the same type.
template <class F>
decltype(auto) WithScanInUse(NembroScan& client, F&& f)
{
    if (client.pd_scan2 == 1) return std::forward<F>(f)(client.pd_scanner2, client.pd_scan_settings2);
    return std::forward<F>(f)(client.pd_scanner, client.pd_scan_settings);
}

// A fresh ticket of the generation whose verified ticket is `Ticket`.
template <class Ticket>
using TicketOf = std::remove_cvref_t<Ticket>;

// The converter and the log of a ticket of either generation.
inline nembro_status ConvertTicket(NembroScan& c, ScanSettings& t, const SCANNER_PARAMETERS* p)
{
    return c.ConvertJobTicket(t, p);
}
inline nembro_status ConvertTicket(NembroScan& c, ScanSettings2& t, const SCANNER_PARAMETERS* p)
{
    return c.ConvertJobTicket2(t, p);
}
inline void LogTicket(NembroScan& c, const ScanSettings& t) { c.LogScanSettings(t); }
inline void LogTicket(NembroScan& c, const ScanSettings2& t) { c.LogScanSettings2(t); }

// The proxy's name in the client's log lines.
inline const char* ProxyName(const NembroScan& c) { return c.pd_scan2 == 1 ? "pd_scanner2" : "pd_scanner"; }
