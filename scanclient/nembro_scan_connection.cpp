// Connecting to the device: the root reference over USB or TCP, the newest
// scan interface the device offers, the records of the cache and the first
// capability exchange; and disconnecting through the transport that owns
// the connection.
#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/tcp/iiop_transport.h"
#include "broker/transport/transport_limits.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"
#include "scanclient/network_address.h"
#include "scanclient/owned_record.h"

namespace {

// A text for a "%s" conversion: never null.
const char* shown(const _Nembro_String& s)
{
    return s.c_str() != nullptr ? s.c_str() : "";
}

}  // namespace

// Runs its steps in order, each one only while status is still NEMBRO_SUCCESS, so the caller gets
// the status of the first step that failed. Interfaces and records obtained before a failure stay
// in the members; nothing is undone here.
nembro_status NembroScan::Connect()
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:Connect entry");
    _QVL_Object root;
    _Nembro_String host;
    nembro_status status = FetchRootReference(root, host);
    NEMBRO_LOG(kNembroLogProgress,
               " NembroScan::Connect Convert the stringified IOR to an Nembro Object and narrow it");
    if (status == NEMBRO_SUCCESS) status = ChooseInterfaces(root);
    // A diagnostic only: it returns nothing and cannot fail the connect. It has to wait for
    // ChooseInterfaces to succeed, so that the log speaks of a reference that turned out to be
    // usable.
    if (status == NEMBRO_SUCCESS && pd_io_type == kIoTypeNetwork) NoteReferenceHost(root, host);
    if (status == NEMBRO_SUCCESS) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan::Connect: Obtained Scan object reference; pd_scan2 %d",
                   interfaces_.pd_scan2);
        // The records come before the capability exchange, so a shortage of memory ends the
        // connect before that exchange starts. This failure returns at once and skips the exit
        // line below.
        status = AllocateRecords();
        if (status != NEMBRO_SUCCESS) return status;
        status = CheckAndGetCapabilities();
    }
    // Failures of the earlier steps arrive here too, so the logged status need not come from
    // CheckAndGetCapabilities.
    NEMBRO_LOG(kNembroLogEntry, "NembroScan::Connect CheckAndGetCapabilities and exit[%x]\n", status);
    return status;
}

// Gets the reference through the transport that pd_io_type names. A raised exception is turned
// into the returned status by check_exception. host is written on the network path alone, and only
// when the parsed address holds a name; Connect later compares it with the host in the device's
// reference.
nembro_status NembroScan::FetchRootReference(_QVL_Object& root, _Nembro_String& host)
{
    nembro_status status = NEMBRO_SUCCESS;
    if (pd_io_type == kIoTypeUsb) {
        if (!interfaces_.pd_scanner._is_nil()) return status;
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:Connect object reference nil, querying device");
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:Connect Calling GetObjectReference with memset1");
        UsbIOP::GetObjectReference(pd_io_name, root, pd_ev);
        if (pd_ev.exception() != nullptr) {
            status = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan:Connect:err: T_USB GetObjectReference %x", status);
        }
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:Connect GotObjectReference");
        return status;
    }
    if (pd_io_type == kIoTypeNetwork) {
        // Value-initialised, so szName starts as an empty string and the test of its first
        // character is sound even if the parser writes no name.
        NetID netId{};
        if (NetIDFromString(pd_io_name.c_str(), &netId) != S_OK) {
            NEMBRO_LOG(kNembroLogError, " NembroScan:Connect:err: T_IP NetIDFromString %x", NEMBRO_BAD_PARAMETER);
            return NEMBRO_BAD_PARAMETER;
        }
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:Connect:networkdId.szName = %s\n", netId.szName);
        // An empty name is not an error here: host stays as the caller made it and the request
        // below still goes out with it. That is why the log line passes host through shown().
        if (netId.szName[0] != '\0') {
            host = _Nembro_String(netId.szName);
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:Connect:networkId.szName != NULL, netId = %s\n", netId.szName);
        }
        // Only the name counts: the device's reference names the port of
        // every later call.
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:Connect:Calling IIOP::GetObjectReference(%s)\n", shown(host));
        IIOP::GetObjectReference(host, root, pd_ev);
        if (pd_ev.exception() != nullptr) {
            status = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError,
                       " NembroScan:Connect:err: T_IP GetObjectReference %x (1 = Comm failure; 2 = param prob 10 = "
                       "firewall detected)",
                       status);
        }
        return status;
    }
    // Any other connection type is refused before a call is made, with root and host untouched.
    NEMBRO_LOG(kNembroLogError, " NembroScan:pd_io_type != USB or T_IP  %d", static_cast<int>(pd_io_type));
    return SCAN_STATUS_NOT_SUPPORTED;
}

// Settles which generation later calls use. A root that is no Device is narrowed to Scan. A Device
// is asked for Scan2 first, then for Scan2Ex if it has Scan2, or for Scan if it has not. A device
// with both newer interfaces ends with pd_scan2 = 1 and pd_scan2Ex = 1; a first-generation root
// ends with 0 and 0.
nembro_status NembroScan::ChooseInterfaces(_QVL_Object& root)
{
    interfaces_.pd_device = Device::_narrow(root, pd_ev);
    if (pd_ev.exception() != nullptr) {
        const nembro_status status = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogError, " NembroScan::Connect:err: Device::_narrow %x", status);
        return status;
    }
    // Nil and an exception mean different things throughout this method: an exception is a failed
    // call and ends the connect, while nil is an answer, that the object does not offer the
    // interface asked for.
    if (interfaces_.pd_device._is_nil()) {
        // A first-generation device: its root object is the scan interface.
        // A nil answer fails the capability exchange that follows.
        NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect pd_device is nil; Do Scan::_narrow");
        interfaces_.pd_scanner = Scan::_narrow(root, pd_ev);
        NEMBRO_LOG(kNembroLogDetail, " NembroScan::Connect test1");
        if (pd_ev.exception() != nullptr) {
            const nembro_status status = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan::Connect:err: Scan::_narrow %x", status);
            return status;
        }
        // Both flags are cleared explicitly, so values set by an earlier connect to a newer device
        // cannot survive.
        interfaces_.pd_scan2 = 0;
        interfaces_.pd_scan2Ex = 0;
        NEMBRO_LOG(kNembroLogProgress, " NembroScan::Device supports DozUdad1 interface");
        return NEMBRO_SUCCESS;
    }

    nembro_status status = NEMBRO_SUCCESS;
    NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect pd_device obtained; querying for DozUdad2");
    interfaces_.pd_device.QueryInterface(Scan2::_repositoryId(), interfaces_.pd_scanner2, pd_ev);
    NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect pd_device.QueryInterface done");
    if (pd_ev.exception() != nullptr) {
        status = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogError, " NembroScan::Connect:err: Device::QueryInterface %x", status);
        NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect err: Device::QueryInterface %x", status);
        return status;
    }
    if (interfaces_.pd_scanner2._is_nil()) {
        NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect pd_scanner2 is nil, query for DozUdad");
        interfaces_.pd_device.QueryInterface(Scan::_repositoryId(), interfaces_.pd_scanner, pd_ev);
        if (pd_ev.exception() != nullptr) {
            status = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan::Connect:err: Device::QueryInterface %x", status);
            NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect:err: Device::QueryInterface %x", status);
        } else if (interfaces_.pd_scanner._is_nil()) {
            // Unlike the first-generation branch, which leaves a nil Scan to the capability
            // exchange, a Device with neither Scan2 nor Scan is reported here.
            NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect pd_scanner is nil; object doesn't exist");
            status = NEMBRO_NONEXISTENT_OBJECT;
        } else {
            interfaces_.pd_scan2 = 0;
            NEMBRO_LOG(kNembroLogProgress, " NembroScan::Device supports DozUdad1 interface");
        }
    } else {
        // Set before the extended interface is asked for, so it stays 1 whatever that query
        // brings.
        interfaces_.pd_scan2 = 1;
        NEMBRO_LOG(kNembroLogProgress, " NembroScan::Device supports DozUdad2 interface");
        NEMBRO_LOG(kNembroLogProgress,
                   " NembroScan::Connect pd_device obtained; querying for DozUdad2 Extended for realignment");
        interfaces_.pd_device.QueryInterface(Scan2Ex::_repositoryId(), interfaces_.pd_scanner2Ex, pd_ev);
        NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect pd_device.QueryInterface done");
        if (pd_ev.exception() != nullptr) {
            // A failed query fails the whole connect, although Scan2 was obtained; only a nil
            // answer is accepted as a device without the extension.
            status = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan::Connect:err: Device::QueryInterface Extended %x", status);
            NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect err: Device::QueryInterface Extended %x", status);
        } else if (interfaces_.pd_scanner2Ex._is_nil()) {
            NEMBRO_LOG(kNembroLogProgress, " NembroScan::Connect pd_scanner2Ex is nil; this is fine for devices which "
                                           "don't require realignment");
        } else {
            // Says that the interface exists, not that a page needs realignment: StartPageReader
            // also requires mayNeedRealignment() to be above 0 before it fetches anything.
            interfaces_.pd_scan2Ex = 1;
            NEMBRO_LOG(kNembroLogProgress,
                       " NembroScan::Connect Device supports DozUdad2 extended interface for realignment");
        }
    }
    NEMBRO_LOG(kNembroLogProgress, "NembroScan::Connect: Obtained Scan  pd_scan2 %d status %x", interfaces_.pd_scan2,
               status);
    return status;
}

// Logs when the reference points to another host than the one asked for. Later calls follow the
// reference, so this line helps to explain a connect that reaches the device and then fails on a
// different address.
void NembroScan::NoteReferenceHost(const _QVL_Object& root, const _Nembro_String& asked)
{
    const IIOP_Transport::ListeningPoint* tcp = IIOP_Transport::ListeningPoint::_narrow(root.bound_listen_point());
    // A null result means the reference is not bound to a TCP endpoint, and there is nothing to
    // compare. Only the host decides: a differing port alone is not logged. No lookup is done
    // here, so a device asked for by name whose reference gives a numeric address is logged as
    // well.
    if (tcp == nullptr || tcp->remote().host == asked) return;
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan::Connect: the device's reference names host %s port %d, not %s of port %d",
               shown(tcp->remote().host), tcp->remote().port, shown(asked), kRootReferencePort);
}

// Stops at the first record that cannot be had. Those already obtained stay in their members.
nembro_status NembroScan::AllocateRecords()
{
    if (!EnsureRecord(pd_pScannerCap) || !EnsureRecord(pd_pADFCap) || !EnsureRecord(pd_pADF2Cap) ||
        !EnsureRecord(pd_pCompressionCap) || !EnsureRecord(pd_pControlPanelCap) || !EnsureRecord(pd_pADF3Cap) ||
        !EnsureRecord(pd_pQPXCap) || !EnsureRecord(pd_pQPX3Cap)) {
        NEMBRO_LOG(kNembroLogError, " NembroScan::Connect:err: insufficient resources %x", SCAN_STATUS_NO_MEMORY);
        return SCAN_STATUS_NO_MEMORY;
    }
    // One index serves both arrays, so pd_pTemplateCap and pd_pMediaCap must each have at least
    // kTemplateCount entries.
    for (uint32_t i = 0; i < kTemplateCount; ++i) {
        if (!EnsureRecord(pd_pTemplateCap[i]) || !EnsureRecord(pd_pMediaCap[i])) {
            NEMBRO_LOG(kNembroLogError, " NembroScan::Connect:err: insufficient resources2 %x", SCAN_STATUS_NO_MEMORY);
            return SCAN_STATUS_NO_MEMORY;
        }
    }
    for (uint32_t i = 0; i < kScanMethodCount; ++i) {
        // Declared inside the loop so that it starts false for each scan method; the line below
        // then logs just the records made in this pass.
        bool made = false;
        if (!EnsureRecord(pd_pResCaps[i], made)) {
            NEMBRO_LOG(kNembroLogError, " NembroScan::Connect:err: insufficient resources2 %x", SCAN_STATUS_NO_MEMORY);
            return SCAN_STATUS_NO_MEMORY;
        }
        if (made) NEMBRO_LOG(kNembroLogError, " NembroScan::Connect: pd_pResCaps allocated wScanMethod %d",
                              static_cast<int>(i));
    }
    return NEMBRO_SUCCESS;
}

// Ends the TCP connection first and releases the interfaces last, because the listen point is
// obtained from the interface in use. It does not touch the job state or an open page.
nembro_status NembroScan::Disconnect()
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan::Disconnect entry");
    // USB skips this block and just releases its interfaces: its channel cannot be opened again
    // once closed.
    if (pd_io_type == kIoTypeNetwork) {
        // The connection of the scan interface in use: a first-generation
        // interface's connection is ended like any other.
        pd_listen_point.reset(interfaces_.bound_listen_point());
        const IIOP_Transport::ListeningPoint* tcp = IIOP_Transport::ListeningPoint::_narrow(pd_listen_point.get());
        if (tcp != nullptr) {
            // The transport owns the sockets: it takes every connection to
            // the device out of its list, resets it and shuts its client
            // down, so that no later bind or session finds one, none is left
            // open, and no socket is closed twice.
            const IIOP::ListenPoint device = tcp->remote();
            NEMBRO_LOG(kNembroLogProgress, "NembroScan::Disconnect exit remove_listening_point");
            NEMBRO_LOG(kNembroLogProgress, "NembroScan::Disconnect exit qvNetClose");
            // Takes the local copy of the endpoint rather than a reference into tcp, since the
            // call drops the very listening points that tcp is one of.
            IIOP_Transport::disconnect_device(device);
            NEMBRO_LOG(kNembroLogProgress, "NembroScan::Disconnect exit qvNetClose after");
        } else {
            NEMBRO_LOG(kNembroLogProgress, "NembroScan::Disconnect !iiop_listening_point");
        }
        // Let go only now, because tcp points to the object held here.
        pd_listen_point.reset();
    }
    NEMBRO_LOG(kNembroLogProgress, "NembroScan::Disconnect setting pd_x ");
    interfaces_.Release();
    NEMBRO_LOG(kNembroLogEntry, "NembroScan::Disconnect exit ");
    // The result is fixed: trouble while closing is not reported to the caller.
    return NEMBRO_SUCCESS;
}
