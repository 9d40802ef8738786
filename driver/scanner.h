// The driver's one COM class, `scanner`: every toolkit interface on one
// object. The host may call any method from any thread, concurrently; the
// object takes no lock of its own, since sessions live in the process's
// session table and devices are guarded by their device locks.
//
// The object may be aggregated: every interface's IUnknown goes to the
// controlling unknown (the outer object, or the object's own inner unknown),
// and only the inner unknown answers for the object itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "diag/log.h"
#include "diag/log_settings.h"
#include "driver/method_frame.h"
#include "toolkit.h"

class CScanner : public IScanner,
                 public IADF3,
                 public ICompression,
                 public IHWProperty,
                 public IControlPanel,
                 public IReserve,
                 public ISPF,
                 public IQPX3,
                 public IResolution {
public:
    // The object with no reference yet; `outer` null makes a plain object.
    // The first object of the process starts the request broker.
    explicit CScanner(IUnknown* outer);
    virtual ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // The non-delegating unknown, which counts the object's references and
    // deletes it at the last Release.
    IUnknown* InnerUnknown() { return &inner_; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IScanner
    HRESULT OpenScannerSession(LPWSTR pszDevName, DWORD dwDevIOType, DWORD* phSession, DWORD* pdwErrorCode) override;
    HRESULT CloseScannerSession(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT LockScanner(DWORD hSession, WORD wLockType, DWORD dwTimeout, DWORD* pdwErrorCode) override;
    HRESULT UnlockScanner(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT GetLampStatus(DWORD hSession, BYTE* pbLampOn, DWORD* pdwErrorCode) override;
    HRESULT LampOn(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT LampOff(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT GetScannerCapabilities(DWORD hSession, SCANNER_CAPABILITIES* pScannerCapabilities,
                                   DWORD* pdwErrorCode) override;
    HRESULT GetBufferInfo(DWORD hSession, SCANNER_PARAMETERS* pScanParam, BUFFER_INFO* pBufferInfo,
                          DWORD* pdwdErrorCode) override;
    HRESULT InitializeScanner(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT ResetScanner(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT SetScannerParameters(DWORD hSession, SCANNER_PARAMETERS* pScanParam, DWORD* pdwErrorCode) override;
    HRESULT SetGammaTable(DWORD hSession, DWORD uSz, BYTE* pbyRed, BYTE* pbyGreen, BYTE* pbyBlue,
                          DWORD* pdwErrorCode) override;
    HRESULT StartScan(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT StopScan(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT ReadScan(DWORD hSession, BYTE* pbyBuffer, DWORD dwBytes, DWORD* pdwErrorCode) override;
    HRESULT ReadScanEx(DWORD hSession, BYTE* pbyBuffer, DWORD dwBytes, DWORD* pdwBytesRead,
                       DWORD* pdwErrorCode) override;

    // IADF, IADF2, IADF3
    HRESULT GetADFCapabilities(DWORD hSession, ADF_CAPABILITIES* pADFCapabilities, DWORD* pdwErrorCode) override;
    HRESULT ADFPaperFeed(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT ADFIsReady(DWORD hSession, BYTE* pbIsReady, DWORD* pdwErrorCode) override;
    HRESULT GetADF2Capabilities(DWORD hSession, ADF2_CAPABILITIES* pADF2Capabilities, DWORD* pdwErrorCode) override;
    HRESULT SetADFOptions(DWORD hSession, DWORD dwADFOptionsSelected, DWORD* pdwErrorCode) override;
    HRESULT ADFEjectMedia(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT ADF2PaperFeed(DWORD hSession, DWORD* pdwLength, DWORD* pdwErrorCode) override;
    HRESULT GetADF3Capabilities(DWORD hSession, ADF3_CAPABILITIES* pADF3Capabilities, DWORD* pdwErrorCode) override;
    HRESULT GetHWDuplexToggleState(DWORD hSession, BYTE* pbyState, DWORD* pdwErrorCode) override;
    HRESULT SetHWDuplexToggleState(DWORD hSession, BYTE byState, DWORD* pdwErrorCode) override;
    HRESULT ADFStartJob(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT ADFEndJob(DWORD hSession, DWORD* pdwErrorCode) override;

    // ICompression
    HRESULT GetCompressionCapabilities(DWORD hSession, COMPRESSION_CAPABILITIES* pCompressionCapabilities,
                                       DWORD* pdwErrorCode) override;
    HRESULT SetCompressionType(DWORD hSession, DWORD dwType, DWORD* pdwErrorCode) override;
    HRESULT SetCompressionLongevity(DWORD hSession, DWORD dwLongevity, DWORD* pdwErrorCode) override;
    HRESULT SetCompressionOption(DWORD hSession, DWORD dwCompOption, DWORD dwValue, DWORD* pdwErrorCode) override;

    // IHWProperty
    HRESULT GetHWPropString(DWORD hSession, LPWSTR pszTagString, LPWSTR* ppszString, DWORD* pdwErrorCode) override;
    HRESULT GetHWPropValue(DWORD hSession, LPWSTR pszTagString, DWORD* pdwValue, DWORD* pdwErrorCode) override;

    // IControlPanel
    HRESULT GetControlPanelCapabilities(DWORD hSession, CONTROL_PANEL_CAPABILITIES* pCapabilities,
                                        DWORD* pdwErrorCode) override;
    HRESULT GetControlPanelValue(DWORD hSession, DWORD dwVariable, DWORD* pdwValue, DWORD* pdwErrorCode) override;
    HRESULT SetControlPanelValue(DWORD hSession, DWORD dwVariable, DWORD dwValue, DWORD* pdwErrorCode) override;
    HRESULT SetCodePage(DWORD hSession, DWORD dwValue, DWORD* pdwErrorCode) override;
    HRESULT GetControlPanelString(DWORD hSession, DWORD dwVariable, LPWSTR* ppszString, DWORD* pdwBytes,
                                  DWORD* pdwErrorCode) override;
    HRESULT SetControlPanelString(DWORD hSession, DWORD dwVariable, LPWSTR pszString, DWORD dwBytes,
                                  DWORD* pdwErrorCode) override;
    HRESULT SetControlPanelDestinationString(DWORD hSession, DWORD dwIndex, LPWSTR pszString,
                                             DWORD* pdwErrorCode) override;

    // IReserve
    HRESULT JobReserveHW(DWORD hSession, DWORD dwTimeout, DWORD* pdwErrorCode) override;
    HRESULT JobReleaseHW(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT GetUserReadyToScanState(DWORD hSession, URS_STATE* pbyState, DWORD* pdwErrorCode) override;
    HRESULT SetUserReadyToScanState(DWORD hSession, URS_STATE byState, DWORD* pdwErrorCode) override;

    // ISPF
    HRESULT GetSPFCapabilities(DWORD hSession, SPF_CAPABILITIES* pSPFcaps, DWORD* pdwErrorCode) override;
    HRESULT GetSPFData(DWORD hSession, DWORD dwSize, BYTE* pbySPFdata, DWORD* pdwErrorCode) override;

    // IQPX, IQPX2, IQPX3
    HRESULT GetQPXCapabilities(DWORD hSession, QPX_CAPABILITIES* pQPXCapabilities, DWORD* pdwErrorCode) override;
    HRESULT QPXIsReady(DWORD hSession, BYTE* pbIsReady, DWORD* pdwErrorCode) override;
    HRESULT QPXLampOn(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT QPXLampOff(DWORD hSession, DWORD* pdwErrorCode) override;
    HRESULT GetQPXLampStatus(DWORD hSession, BYTE* pbLampOn, DWORD* pdwErrorCode) override;
    HRESULT GetQPX3Capabilities(DWORD hSession, QPX3_CAPABILITIES* pQPX3Caps, DWORD* pdwErrorCode) override;
    HRESULT GetTemplateCapabilities(DWORD hSession, WORD wTemplate, TEMPLATE_CAPABILITIES* pTemplateCaps,
                                    DWORD* pdwErrorCode) override;
    HRESULT GetMediaCapabilities(DWORD hSession, WORD wMedia, MEDIA_CAPABILITIES* pMediaCaps,
                                 DWORD* pdwErrorCode) override;
    HRESULT TemplateDetect(DWORD hSession, WORD* pwTemplate, DWORD* pdwErrorCode) override;

    // IResolution
    HRESULT GetResCapabilities(DWORD hSession, WORD wScanMethod, RES_CAPABILITIES* pResCaps,
                               DWORD* pdwErrorCode) override;

private:
    class NonDelegatingUnknown final : public IUnknown {
    public:
        explicit NonDelegatingUnknown(CScanner& object) : object_(object) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override;
        ULONG AddRef() override;
        ULONG Release() override;

    private:
        CScanner& object_;
        std::atomic<ULONG> refs_{0};
    };

    // The interface of `riid` that this object answers, or null.
    void* FindInterface(REFIID riid);
    // The settings and I/O name of a session's first open, read once:
    // ERROR_SUCCESS, or the registry's status when it could not be read (the
    // session's state is then left as it was).
    LSTATUS ReadFirstOpenSettings(CScannerSession& session, const char* deviceName, DWORD dwDevIOType);
    // Ends a session's scan job client: disconnects and deletes it. The
    // caller holds the device lock or is the session's last close.
    void EndScanClient(SessionState& state, const char* problemLine);

    // Whether the device has a feeder, or an adapter: *pdwValue 0 or 1
    // (`pdwValue` must be valid), under the frame of a method.
    HRESULT ADFSupport(DWORD hSession, DWORD* pdwValue, DWORD* pdwErrorCode);
    HRESULT QPXSupport(DWORD hSession, DWORD* pdwValue, DWORD* pdwErrorCode);
    // Writes what the device can do to its registry settings when its model
    // text differs from the stored one; the caller holds the device lock.
    HRESULT StoreMovraCaps(DWORD hSession, SessionState& state);
    // Fills the session's feeder, compression and control-panel records
    // from the scan job client; E_FAIL when one cannot be had.
    HRESULT SetUpCaps(SessionState& state);

    NonDelegatingUnknown inner_{*this};
    IUnknown* controlling_;
    std::shared_ptr<CLogSettings> m_pLogSettings;
    std::unique_ptr<CLog> m_pLog;
    std::string m_strDefaultDevice;
    // For the elapsed-time lines of StartScan and StopScan, in seconds.
    int64_t m_tScanStart = 0;
    int64_t m_tScanStop = 0;
};
