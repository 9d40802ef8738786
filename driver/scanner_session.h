// A session: the driver's state for one device name, shared by every open of
// that name in the process whichever scanner object it comes through. It owns
// the device lock, the settings read at the first open and the copies of the
// capability records that the host has asked for.
//
// The first open that is not refused reads the device's settings, under the
// session's settings guard; an open of the same name meanwhile waits on that
// guard, so no accepted open returns before the settings are known. An open
// refused for its I/O type reads nothing and leaves the reading to the next
// one, which so never inherits a session without settings.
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
    // only by the thread (or process) that holds the device lock, and only
    // under the session's ClientGuard.
    std::unique_ptr<NembroScan> pNembroScan;
};

class CScannerSession {
public:
    // `deviceName` has fewer than kDeviceNameRoom characters.
    CScannerSession(const char* deviceName, DWORD sessionId);
    virtual ~CScannerSession() = default;
    CScannerSession(const CScannerSession&) = delete;
    CScannerSession& operator=(const CScannerSession&) = delete;

    // Runs `read` (which fills State with the device's settings and returns
    // whether it could read them) unless an earlier call's `read` returned
    // true; one at a time. A `read` that throws or returns false leaves the
    // settings to the next call.
    template <typename Read>
    void ReadSettingsOnce(Read read)
    {
        std::lock_guard<std::mutex> guard(settingsGuard_);
        if (settingsRead_) return;
        settingsRead_ = read();
    }

    // Open references; changed only under the session table's lock.
    LONG nSessionReferenceCount = 1;
    const DWORD dwSessionID;
    DWORD dwCheckValue = kSessionCheckValue;
    SessionState State;
    CScannerLock Lock;
    char szDeviceName[kDeviceNameRoom] = {};
    // Held around every use and every change of State.pNembroScan (see
    // connected_session.h); re-entrant, as a method may call another one.
    std::recursive_mutex ClientGuard;

private:
    std::mutex settingsGuard_;
    bool settingsRead_ = false;
};
