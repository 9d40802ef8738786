#include "driver/scanner.h"

#include <iterator>
#include <new>
#include <optional>
#include <utility>

#include "driver/ansi_text.h"
#include "driver/com_module.h"
#include "driver/device_settings_reader.h"
#include "driver/driver_log_levels.h"
#include "driver/scanner_method_traces.h"
#include "platform/ansi_code_page.h"

namespace {

// The device that a host opens with an empty name.
constexpr char kDefaultDevice[] = "OX_VKL";

constexpr DWORD kIOTypeUsb = 1;
constexpr DWORD kIOTypeOther = 4;
constexpr DWORD kIOTypeNetwork = 5;

bool IsKnownIOType(DWORD ioType)
{
    return ioType == kIOTypeUsb || ioType == kIOTypeOther || ioType == kIOTypeNetwork;
}

}  // namespace

CScanner::CScanner(IUnknown* outer) : controlling_(outer)
{
    ModuleLock();
    m_pLogSettings = CLogSettings::GetInstance(CLSID_scanner);
    m_pLog = std::make_unique<CLog>();
    m_pLog->PrintString(kLifetimeLevel, "wendrix::Constructor entry");
    m_strDefaultDevice = kDefaultDevice;
    StartBrokerOnce();
    m_pLog->PrintString(kLifetimeLevel, "wendrix::Constructor exit");
}

CScanner::~CScanner()
{
    m_pLog->PrintString(kLifetimeLevel, "wendrix::Destructor");
    m_pLog.reset();
    if (m_pLogSettings) CLogSettings::Release();
    ModuleUnlock();
}

HRESULT CScanner::QueryInterface(REFIID riid, void** ppv)
{
    if (controlling_) return controlling_->QueryInterface(riid, ppv);
    if (!ppv) return E_POINTER;
    *ppv = FindInterface(riid);
    if (!*ppv) return E_NOINTERFACE;
    inner_.AddRef();
    return S_OK;
}

ULONG CScanner::AddRef() { return controlling_ ? controlling_->AddRef() : inner_.AddRef(); }
ULONG CScanner::Release() { return controlling_ ? controlling_->Release() : inner_.Release(); }

HRESULT CScanner::NonDelegatingUnknown::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // Aggregated, the inner unknown is the object's own identity; every
    // interface counts on the controlling unknown, as its AddRef does.
    if (riid == IID_IUnknown && object_.controlling_) {
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = object_.FindInterface(riid);
    if (!*ppv) return E_NOINTERFACE;
    object_.AddRef();
    return S_OK;
}

ULONG CScanner::NonDelegatingUnknown::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

// The object's last release gives back its module lock in its destructor;
// the library stays until this frame returns.
ULONG CScanner::NonDelegatingUnknown::Release()
{
    const ModuleCallUnderway underway;
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete &object_;
    return left;
}

void* CScanner::FindInterface(REFIID riid)
{
    struct Entry {
        const IID& iid;
        void* face;
    };
    // Searched in this order; IUnknown is the first entry's.
    const Entry entries[] = {
        {IID_IScanner, static_cast<IScanner*>(this)},
        {IID_IADF, static_cast<IADF*>(static_cast<IADF3*>(this))},
        {IID_IADF2, static_cast<IADF2*>(static_cast<IADF3*>(this))},
        {IID_IADF3, static_cast<IADF3*>(this)},
        {IID_ICompression, static_cast<ICompression*>(this)},
        {IID_IHWProperty, static_cast<IHWProperty*>(this)},
        {IID_IControlPanel, static_cast<IControlPanel*>(this)},
        {IID_IReserve, static_cast<IReserve*>(this)},
        {IID_ISPF, static_cast<ISPF*>(this)},
        {IID_IQPX, static_cast<IQPX*>(static_cast<IQPX3*>(this))},
        {IID_IQPX2, static_cast<IQPX2*>(static_cast<IQPX3*>(this))},
        {IID_IQPX3, static_cast<IQPX3*>(this)},
        {IID_IResolution, static_cast<IResolution*>(this)},
    };
    if (riid == IID_IUnknown) return entries[0].face;
    for (const Entry& entry : entries)
        if (entry.iid == riid) return entry.face;
    return nullptr;
}

HRESULT CScanner::OpenScannerSession(LPWSTR pszDevName, DWORD dwDevIOType, DWORD* phSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, scanner_traces::OpenScannerSession, 0, pdwErrorCode);
    if (!frame.CheckPointers({phSession})) return frame.Result();
    *phSession = 0;

    std::string name = m_strDefaultDevice;
    if (lstrlenW(pszDevName) > 0) {
        std::optional<NarrowText> narrow = NarrowedText(pszDevName);
        // Refused before a reference is taken: the session keeps its name in
        // a room of kDeviceNameRoom, and a name that the code page cannot
        // show would open another device's session.
        if (!narrow || !narrow->exact || narrow->text.size() >= kDeviceNameRoom)
            return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
        name = std::move(narrow->text);
    }

    OpenedSession opened = SessionTable::OpenSessionState(name.c_str());
    if (!opened.session) return frame.Fail(TERR_OUT_OF_MEMORY, E_FAIL);
    *phSession = opened.session->dwSessionID;
    m_pLog->Print(kDetailLevel, "Session ID is 0x%lx nSessionReferenceCount %d",
                  static_cast<unsigned long>(*phSession), static_cast<int>(opened.referenceCount));

    // The reference stays: the host gives the handle back with CloseScannerSession.
    if (!IsKnownIOType(dwDevIOType)) {
        m_pLog->Print(kErrorLevel, "Invalid IO type %d specified", static_cast<int>(dwDevIOType));
        return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    }
    LSTATUS registryStatus = ERROR_SUCCESS;
    try {
        opened.session->ReadSettingsOnce([&] {
            registryStatus = ReadFirstOpenSettings(*opened.session, name.c_str(), dwDevIOType);
            return registryStatus == ERROR_SUCCESS;
        });
    } catch (const std::bad_alloc&) {
        return frame.Fail(TERR_INVALID_TOOLKIT, E_FAIL);
    }
    // A registry that cannot be read tells nothing of the device: the open
    // says so with the registry's own status, where a device merely missing
    // would open and fail to connect later. The handle stays, as above.
    if (registryStatus != ERROR_SUCCESS) return frame.Fail(TERR_UNKNOWN, HRESULT_FROM_WIN32(registryStatus));
    return frame.Result();
}

LSTATUS CScanner::ReadFirstOpenSettings(CScannerSession& session, const char* deviceName, DWORD dwDevIOType)
{
    DeviceSettingsResult found = GetDIScanDeviceSettings(*m_pLog, deviceName);
    if (found.registryStatus != ERROR_SUCCESS) {
        m_pLog->Print(kErrorLevel, "GetDIScannerDeviceSettings failed: the registry could not be read, status %d",
                      static_cast<int>(found.registryStatus));
        return found.registryStatus;
    }
    m_pLog->Print(kProgressLevel, "GetDIScannerDeviceSettings suceeded current  I/O DevName %s ", found.ioName.c_str());
    m_pLog->Print(kProgressLevel, "GetDIScannerDeviceSettings suceeded original (full) I/O DevName %s ", deviceName);
    session.State.pszIODevName = std::move(found.ioName);
    session.State.Settings = found.settings;
    m_pLog->Print(kProgressLevel, "I/O DevName is %s, DeviceType is %d", session.State.pszIODevName.c_str(),
                  static_cast<int>(dwDevIOType));
    session.State.dwIOType = dwDevIOType;
    return ERROR_SUCCESS;
}

HRESULT CScanner::CloseScannerSession(DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, scanner_traces::CloseScannerSession, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    SessionPtr session = frame.FindSession();
    if (!session) return frame.Result();

    // The client is ended under its guard, after any method still using it.
    std::lock_guard<std::recursive_mutex> clientUse(session->ClientGuard);
    const DWORD lockCount = session->Lock.GetLockCount();
    m_pLog->Print(kLockLevel, "CloseScannerSession: LockCount %d ", static_cast<int>(lockCount));
    // The last close ends the connection while the device is still locked,
    // so the next holder never meets this one's job on the device.
    if (SessionTable::ReferenceCount(*session) == 1 && session->State.pNembroScan) {
        m_pLog->Print(kProgressLevel, "CloseScannerSession: No Session, but WE STILL HAVE A %d CONNECTION OPEN... ",
                      static_cast<int>(lockCount));
        m_pLog->PrintString(kProgressLevel, "CloseScannerSession: Call Disconnect");
        EndScanClient(session->State, "CloseScannerSession: DisconnectFromDevice problem %x (probably unimportant)");
    }
    const ReleasedSession released = SessionTable::ReleaseSessionState(session.get());
    m_pLog->Print(kProgressLevel, "CloseScannerSession: I/O nSessionReferenceCount is %d, bReturn is %d LockCount %d",
                  static_cast<int>(released.referenceCount), released.valid ? 1 : 0, static_cast<int>(lockCount));
    // Another thread closed the last reference first.
    if (!released.valid) return frame.Fail(TERR_INVALID_SESSION, E_FAIL);
    if (released.referenceCount > 0)
        m_pLog->Print(kProgressLevel, "CloseScannerSession: %d sessions still open; %d connections open ",
                      static_cast<int>(released.referenceCount), static_cast<int>(lockCount));
    // The record goes with the last holder: this method, or a method still
    // running on the handle on another thread.
    return frame.Result();
}
