// A session: the driver's state for one device name, shared by every open of
// that name in the process whichever scanner object it comes through. It owns
// the device lock, the settings read at the first open and the copies of the
// capability records that the host has asked for.
//
// The first open reads the device's settings while it holds the session's
// first-open guard, which it took before anyone else could find the session;
// a later open of the same name waits on that guard, so no open returns before
// the settings are known.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "driver/device_settings.h"
#include "driver/driver_limits.h"
#include "driver/scanner_lock.h"
#include "scanclient/nembro_scan.h"
#include "toolkit_records.h"

inline constexpr DWORD kSessionCheckValue = 0xF1E2D3C4;

struct SessionState {
    DWORD dwModel = 0;
    SCANNER_CAPABILITIES ScanCaps{};
    ADF_CAPABILITIES ADFCaps{};
    ADF2_CAPABILITIES ADF2Caps{};
    ADF3_CAPABILITIES ADF3Caps{};
    QPX_CAPABILITIES QPXCaps{};
    QPX3_CAPABILITIES QPX3Caps{};
    TEMPLATE_CAPABILITIES TemplateCaps[2]{};
    MEDIA_CAPABILITIES MediaCaps[2]{};
    COMPRESSION_CAPABILITIES CompressionCaps{};
    CONTROL_PANEL_CAPABILITIES ControlPanelCaps{};
    SPF_CAPABILITIES SPFCaps{};
    BYTE GammaTable[256]{};
    DWORD bGammaTableSet = 0;
    BUFFER_INFO BufferInfo{};
    DWORD DelayedFeedPaperSet = 0;
    DWORD DelayedEjectPaperSet = 0;
    DWORD m_JPEGCompressionLevel = 0;
    DWORD m_URS_SW_semaphore = 0;
    // From the first open; later opens keep them.
    DWORD dwIOType = 0;
    std::string pszIODevName;
    DeviceSettings Settings;
    // The scan job client: made and connected by the first lock level, and
    // disconnected and deleted by the last unlock or the last close. Used
    // only by the thread (or process) that holds the device lock.
    std::unique_ptr<NembroScan> pNembroScan;
};

class CScannerSession {
public:
    // `deviceName` has fewer than kDeviceNameRoom characters.
    CScannerSession(const char* deviceName, DWORD sessionId);
    virtual ~CScannerSession() = default;
    CScannerSession(const CScannerSession&) = delete;
    CScannerSession& operator=(const CScannerSession&) = delete;

    // Returns once the first open of this session has finished with its
    // settings.
    void WaitForFirstOpen() { std::lock_guard<std::mutex> wait(firstOpen_); }

    // Open references; changed only under the session table's lock.
    LONG nSessionReferenceCount = 1;
    const DWORD dwSessionID;
    DWORD dwCheckValue = kSessionCheckValue;
    SessionState State;
    CScannerLock Lock;
    char szDeviceName[kDeviceNameRoom] = {};

private:
    friend class SessionTable;
    std::mutex firstOpen_;
};
