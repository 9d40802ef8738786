// The toolkit interfaces that class `scanner` answers, each with its IID. Hosts
// built against the type library call these methods by vtable slot, so each
// interface declares its methods in the type library's order, after the three of
// IUnknown (and, for IADF2/IADF3 and IQPX2/IQPX3, after those of its base); the
// parameter names are the type library's.
//
// Every method answers with an HRESULT and writes a TERR_ code (toolkit_errors.h)
// through its last parameter. Unless a method says otherwise:
//  - a null pointer that the method needs gives E_POINTER and nothing is written;
//  - *pdwErrorCode is set to 0 before anything else is done;
//  - a handle that matches no open session gives TERR_INVALID_SESSION with E_FAIL;
//  - a caller that does not hold the device lock (IScanner::LockScanner) gets
//    TERR_SCANNER_NOT_LOCKED with E_FAIL;
//  - a device that cannot be reached gives TERR_SCANNER_COMMUNICATION_FAILED, and
//    the HRESULT may be one of the MOVRA_E_ codes.
// Records are allocated by the host; a method that fills one clears it first.
// Pointers marked [in] are read by the method; every other pointer is written.
#pragma once

#include "com_base.h"
#include "toolkit_records.h"

// The session, the device lock, the flatbed and the scan itself. A scan runs:
// OpenScannerSession, LockScanner, GetScannerCapabilities, SetScannerParameters
// and GetBufferInfo, SetGammaTable, then per page StartScan and ReadScan or
// ReadScanEx until TERR_SCANNER_END_OF_PAGE, optionally StopScan, UnlockScanner,
// CloseScannerSession.
inline constexpr IID IID_IScanner = {
    0x26955994, 0x8038, 0x444B, {0x82, 0xFD, 0x79, 0x4A, 0x41, 0x36, 0x7D, 0xD7}};

struct IScanner : IUnknown {
    // Opens (or shares) the session of device pszDevName; empty or null names the
    // default device. dwDevIOType is 1 (USB), 4 or 5 (network); any other gives
    // TERR_INVALID_PARAMETER with E_FAIL but still a handle, which the host closes.
    // A device the registry does not describe opens; LockScanner then fails.
    virtual HRESULT OpenScannerSession(LPWSTR pszDevName, DWORD dwDevIOType, DWORD* phSession,
                                       DWORD* pdwErrorCode) = 0;
    // Drops one reference to the session; the last one releases the device lock
    // and the connection. The device lock is not required.
    virtual HRESULT CloseScannerSession(DWORD hSession, DWORD* pdwErrorCode) = 0;
    // Takes the device lock, re-entrantly, for the whole process (wLockType 0) or
    // for the calling thread (1), waiting up to dwTimeout milliseconds (0xFFFFFFFF
    // waits without limit); the first level connects to the device. A lock that
    // cannot be had gives TERR_SCANNER_LOCK_FAILED.
    virtual HRESULT LockScanner(DWORD hSession, WORD wLockType, DWORD dwTimeout,
                                DWORD* pdwErrorCode) = 0;
    // Gives one level of the lock back; the last level disconnects. A caller that
    // does not hold the lock gets TERR_SCANNER_NOT_LOCKED with S_OK.
    virtual HRESULT UnlockScanner(DWORD hSession, DWORD* pdwErrorCode) = 0;
    virtual HRESULT GetLampStatus(DWORD hSession, BYTE* pbLampOn, DWORD* pdwErrorCode) = 0;
    // The device manages its lamp; both answer S_OK.
    virtual HRESULT LampOn(DWORD hSession, DWORD* pdwErrorCode) = 0;
    virtual HRESULT LampOff(DWORD hSession, DWORD* pdwErrorCode) = 0;
    virtual HRESULT GetScannerCapabilities(DWORD hSession, SCANNER_CAPABILITIES* pScannerCapabilities,
                                           DWORD* pdwErrorCode) = 0;
    // The page geometry that [in] pScanParam gives. A device setting may make the
    // driver adjust *pScanParam in place (infrared alone off, S3L colour as
    // colour). The last parameter is the toolkit code like every other method's.
    virtual HRESULT GetBufferInfo(DWORD hSession, SCANNER_PARAMETERS* pScanParam, BUFFER_INFO* pBufferInfo,
                                  DWORD* pdwdErrorCode) = 0;
    virtual HRESULT InitializeScanner(DWORD hSession, DWORD* pdwErrorCode) = 0;
    virtual HRESULT ResetScanner(DWORD hSession, DWORD* pdwErrorCode) = 0;
    // Keeps [in] *pScanParam, adjusted as in GetBufferInfo, for the next StartScan.
    virtual HRESULT SetScannerParameters(DWORD hSession, SCANNER_PARAMETERS* pScanParam,
                                         DWORD* pdwErrorCode) = 0;
    // [in] tables of 256 entries; only the red table travels to the device, the
    // other two must not be null. uSz is informational.
    virtual HRESULT SetGammaTable(DWORD hSession, DWORD uSz, BYTE* pbyRed, BYTE* pbyGreen, BYTE* pbyBlue,
                                  DWORD* pdwErrorCode) = 0;
    virtual HRESULT StartScan(DWORD hSession, DWORD* pdwErrorCode) = 0;
    // Cancels the job of a page that is still being read.
    virtual HRESULT StopScan(DWORD hSession, DWORD* pdwErrorCode) = 0;
    // Fills all dwBytes: at the end of the page the rest is white (0xFF) and the
    // code TERR_SCANNER_END_OF_PAGE with S_OK; a cancelled job gives
    // TERR_CANCEL_PRESSED, any other short read TERR_SCANNER_COMMUNICATION_FAILED.
    virtual HRESULT ReadScan(DWORD hSession, BYTE* pbyBuffer, DWORD dwBytes, DWORD* pdwErrorCode) = 0;
    // Reads up to dwBytes and tells how many came in *pdwBytesRead; the end of
    // the page is TERR_SCANNER_END_OF_PAGE with S_OK.
    virtual HRESULT ReadScanEx(DWORD hSession, BYTE* pbyBuffer, DWORD dwBytes, DWORD* pdwBytesRead,
                               DWORD* pdwErrorCode) = 0;

protected:
    ~IScanner() = default;
};

// The document feeder, in three generations; the object answers all three with
// one pointer.
inline constexpr IID IID_IADF = {
    0xF0FE1A19, 0x9C93, 0x4418, {0xBB, 0xBD, 0xBF, 0x87, 0x48, 0x2F, 0x5F, 0xE9}};

struct IADF : IUnknown {
    virtual HRESULT GetADFCapabilities(DWORD hSession, ADF_CAPABILITIES* pADFCapabilities,
                                       DWORD* pdwErrorCode) = 0;
    virtual HRESULT ADFPaperFeed(DWORD hSession, DWORD* pdwErrorCode) = 0;
    // An empty feeder gives TERR_ADF_EMPTY with S_OK.
    virtual HRESULT ADFIsReady(DWORD hSession, BYTE* pbIsReady, DWORD* pdwErrorCode) = 0;

protected:
    ~IADF() = default;
};

inline constexpr IID IID_IADF2 = {
    0xD6F31B83, 0x3EFC, 0x4B12, {0xA7, 0xBE, 0x1D, 0xE7, 0x6C, 0x60, 0x69, 0x81}};

struct IADF2 : IADF {
    virtual HRESULT GetADF2Capabilities(DWORD hSession, ADF2_CAPABILITIES* pADF2Capabilities,
                                        DWORD* pdwErrorCode) = 0;
    // dwADFOptionsSelected: feeder option bits of the records (DUPLEX, ...).
    virtual HRESULT SetADFOptions(DWORD hSession, DWORD dwADFOptionsSelected, DWORD* pdwErrorCode) = 0;
    virtual HRESULT ADFEjectMedia(DWORD hSession, DWORD* pdwErrorCode) = 0;
    virtual HRESULT ADF2PaperFeed(DWORD hSession, DWORD* pdwLength, DWORD* pdwErrorCode) = 0;

protected:
    ~IADF2() = default;
};

inline constexpr IID IID_IADF3 = {
    0xAB85970A, 0x0581, 0x43B2, {0xAF, 0x3A, 0x45, 0xE9, 0xDF, 0x56, 0x2B, 0xF0}};

struct IADF3 : IADF2 {
    virtual HRESULT GetADF3Capabilities(DWORD hSession, ADF3_CAPABILITIES* pADF3Capabilities,
                                        DWORD* pdwErrorCode) = 0;
    // The hardware duplex switch cannot be driven: both give TERR_INVALID_PARAMETER.
    virtual HRESULT GetHWDuplexToggleState(DWORD hSession, BYTE* pbyState, DWORD* pdwErrorCode) = 0;
    virtual HRESULT SetHWDuplexToggleState(DWORD hSession, BYTE byState, DWORD* pdwErrorCode) = 0;
    virtual HRESULT ADFStartJob(DWORD hSession, DWORD* pdwErrorCode) = 0;
    virtual HRESULT ADFEndJob(DWORD hSession, DWORD* pdwErrorCode) = 0;

protected:
    ~IADF3() = default;
};

// Compressed transfer of the image data.
inline constexpr IID IID_ICompression = {
    0xE13D2DFA, 0xD08C, 0x4BF0, {0xA9, 0x64, 0x21, 0xFC, 0x0E, 0xDE, 0x10, 0x17}};

struct ICompression : IUnknown {
    virtual HRESULT GetCompressionCapabilities(DWORD hSession, COMPRESSION_CAPABILITIES* pCompressionCapabilities,
                                               DWORD* pdwErrorCode) = 0;
    // dwType: COMPRESSION_NONE or COMPRESSION_JPEG.
    virtual HRESULT SetCompressionType(DWORD hSession, DWORD dwType, DWORD* pdwErrorCode) = 0;
    virtual HRESULT SetCompressionLongevity(DWORD hSession, DWORD dwLongevity, DWORD* pdwErrorCode) = 0;
    // dwCompOption 1 sets the JPEG level dwValue, which must lie in the range of
    // the compression capabilities; an option they do not offer gives
    // TERR_INVALID_PARAMETER.
    virtual HRESULT SetCompressionOption(DWORD hSession, DWORD dwCompOption, DWORD dwValue,
                                         DWORD* pdwErrorCode) = 0;

protected:
    ~ICompression() = default;
};

// Named hardware properties. An unknown tag gives TERR_INVALID_PROPERTY.
inline constexpr IID IID_IHWProperty = {
    0x0A5CFEE1, 0x21F4, 0x4811, {0xA5, 0x2B, 0xC8, 0xE5, 0xA3, 0x98, 0xB1, 0x5B}};

struct IHWProperty : IUnknown {
    // Tag "CCD Type"; *ppszString is task memory that the host frees with CoTaskMemFree.
    virtual HRESULT GetHWPropString(DWORD hSession, LPWSTR pszTagString, LPWSTR* ppszString,
                                    DWORD* pdwErrorCode) = 0;
    // Tags "HardwareProperty", "ADF", "QPX" and "CCD Type".
    virtual HRESULT GetHWPropValue(DWORD hSession, LPWSTR pszTagString, DWORD* pdwValue,
                                   DWORD* pdwErrorCode) = 0;

protected:
    ~IHWProperty() = default;
};

// The device's control panel: its display and its list of scan destinations.
inline constexpr IID IID_IControlPanel = {
    0xA7564228, 0x0FBC, 0x4BDF, {0xAD, 0xD1, 0x89, 0x5C, 0x3B, 0xAA, 0xCC, 0xBA}};

// dwVariable of the string methods: the first line of the display.
inline constexpr DWORD T_CONTROL_PANEL_STRING_LCD1 = 1;

struct IControlPanel : IUnknown {
    virtual HRESULT GetControlPanelCapabilities(DWORD hSession, CONTROL_PANEL_CAPABILITIES* pCapabilities,
                                                DWORD* pdwErrorCode) = 0;
    // The value and string methods test dwVariable against the capabilities that
    // GetControlPanelCapabilities read: one they do not announce gives
    // TERR_INVALID_PARAMETER.
    virtual HRESULT GetControlPanelValue(DWORD hSession, DWORD dwVariable, DWORD* pdwValue,
                                         DWORD* pdwErrorCode) = 0;
    virtual HRESULT SetControlPanelValue(DWORD hSession, DWORD dwVariable, DWORD dwValue,
                                         DWORD* pdwErrorCode) = 0;
    // Only code page 1252 is accepted. *pdwErrorCode is not cleared first.
    virtual HRESULT SetCodePage(DWORD hSession, DWORD dwValue, DWORD* pdwErrorCode) = 0;
    virtual HRESULT GetControlPanelString(DWORD hSession, DWORD dwVariable, LPWSTR* ppszString, DWORD* pdwBytes,
                                          DWORD* pdwErrorCode) = 0;
    // [in] pszString.
    virtual HRESULT SetControlPanelString(DWORD hSession, DWORD dwVariable, LPWSTR pszString, DWORD dwBytes,
                                          DWORD* pdwErrorCode) = 0;
    // [in] pszString for destination entry dwIndex.
    virtual HRESULT SetControlPanelDestinationString(DWORD hSession, DWORD dwIndex, LPWSTR pszString,
                                                     DWORD* pdwErrorCode) = 0;

protected:
    ~IControlPanel() = default;
};

// Reserving a network device for one user, and the user-ready-to-scan state.
inline constexpr IID IID_IReserve = {
    0xDB27523C, 0x5AD3, 0x4A7C, {0x9B, 0x46, 0x3A, 0x48, 0x8E, 0x79, 0x6F, 0xC0}};

struct IReserve : IUnknown {
    // A device held by another user gives TERR_RESERVE_BUSY, one that cannot be
    // reached TERR_RESERVE_FAILED. dwTimeout is not used: the device's own applies.
    virtual HRESULT JobReserveHW(DWORD hSession, DWORD dwTimeout, DWORD* pdwErrorCode) = 0;
    virtual HRESULT JobReleaseHW(DWORD hSession, DWORD* pdwErrorCode) = 0;
    virtual HRESULT GetUserReadyToScanState(DWORD hSession, URS_STATE* pbyState, DWORD* pdwErrorCode) = 0;
    // A state outside T_URS_DEFAULT to T_URS_START gives E_FAIL with code 0.
    virtual HRESULT SetUserReadyToScanState(DWORD hSession, URS_STATE byState, DWORD* pdwErrorCode) = 0;

protected:
    ~IReserve() = default;
};

// The device's SPF file, handed over as the device keeps it.
inline constexpr IID IID_ISPF = {
    0xC07F621F, 0x724E, 0x4372, {0x92, 0x65, 0xA4, 0xE1, 0xFA, 0xC6, 0x98, 0xC8}};

struct ISPF : IUnknown {
    // A device without SPF file gives TERR_SPF_NOT_SUPPORTED.
    virtual HRESULT GetSPFCapabilities(DWORD hSession, SPF_CAPABILITIES* pSPFcaps, DWORD* pdwErrorCode) = 0;
    // The first dwSize bytes of the file into pbySPFdata; dwSize 0 gives
    // TERR_SPF_NOT_SUPPORTED.
    virtual HRESULT GetSPFData(DWORD hSession, DWORD dwSize, BYTE* pbySPFdata, DWORD* pdwErrorCode) = 0;

protected:
    ~ISPF() = default;
};

// The transparent-media adapter, in three generations; the object answers all
// three with one pointer.
inline constexpr IID IID_IQPX = {
    0x2BF83C23, 0x96BE, 0x4E6B, {0x9C, 0xBD, 0xF3, 0xF6, 0xA2, 0x16, 0x37, 0x7E}};

struct IQPX : IUnknown {
    virtual HRESULT GetQPXCapabilities(DWORD hSession, QPX_CAPABILITIES* pQPXCapabilities,
                                       DWORD* pdwErrorCode) = 0;
    virtual HRESULT QPXIsReady(DWORD hSession, BYTE* pbIsReady, DWORD* pdwErrorCode) = 0;
    virtual HRESULT QPXLampOn(DWORD hSession, DWORD* pdwErrorCode) = 0;
    virtual HRESULT QPXLampOff(DWORD hSession, DWORD* pdwErrorCode) = 0;

protected:
    ~IQPX() = default;
};

inline constexpr IID IID_IQPX2 = {
    0x0AEF8EC0, 0x29C2, 0x4CF3, {0xA8, 0x9F, 0x45, 0x89, 0xC7, 0x6D, 0x8D, 0xED}};

struct IQPX2 : IQPX {
    virtual HRESULT GetQPXLampStatus(DWORD hSession, BYTE* pbLampOn, DWORD* pdwErrorCode) = 0;

protected:
    ~IQPX2() = default;
};

inline constexpr IID IID_IQPX3 = {
    0xA3B83F41, 0x503D, 0x4FBF, {0xAF, 0x11, 0x6F, 0x86, 0x6D, 0x18, 0xA3, 0xA7}};

struct IQPX3 : IQPX2 {
    virtual HRESULT GetQPX3Capabilities(DWORD hSession, QPX3_CAPABILITIES* pQPX3Caps, DWORD* pdwErrorCode) = 0;
    // wTemplate: 0 the film template, 1 the slide template.
    virtual HRESULT GetTemplateCapabilities(DWORD hSession, WORD wTemplate, TEMPLATE_CAPABILITIES* pTemplateCaps,
                                            DWORD* pdwErrorCode) = 0;
    // wMedia: MEDIA_TYPE_POSITIVE or MEDIA_TYPE_NEGATIVE.
    virtual HRESULT GetMediaCapabilities(DWORD hSession, WORD wMedia, MEDIA_CAPABILITIES* pMediaCaps,
                                         DWORD* pdwErrorCode) = 0;
    // *pwTemplate: the template on the glass (0 film, 1 slide). A backing still on
    // the lid, a wrong template and an unplugged adapter give
    // TERR_BACKING_NOT_REMOVED, TERR_TEMPLATE and TERR_UNPLUGGED; an adapter that
    // cannot detect gives TERR_NOT_IMPLEMENTED with E_NOTIMPL.
    virtual HRESULT TemplateDetect(DWORD hSession, WORD* pwTemplate, DWORD* pdwErrorCode) = 0;

protected:
    ~IQPX3() = default;
};

// The resolutions each scan method offers. Not in the type library: hosts that
// know it ask for it by this IID and take its layout from this declaration.
inline constexpr IID IID_IResolution = {
    0xEADCA2A6, 0x336C, 0x48D1, {0xB0, 0x12, 0xDF, 0xC1, 0xB5, 0x24, 0x57, 0xAF}};

struct IResolution : IUnknown {
    // wScanMethod: SCAN_METHOD_FLATBED to SCAN_METHOD_QPX_NEGATIVE; any other gives
    // TERR_INVALID_PARAMETER.
    virtual HRESULT GetResCapabilities(DWORD hSession, WORD wScanMethod, RES_CAPABILITIES* pResCaps,
                                       DWORD* pdwErrorCode) = 0;

protected:
    ~IResolution() = default;
};
