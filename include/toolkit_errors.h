// Toolkit error codes and the toolkit's own HRESULTs. Every toolkit method answers
// with an HRESULT and writes one of the TERR_ codes through its last parameter; the
// HRESULT says whether the call failed, the code says what happened, and the two
// are read together: TERR_SCANNER_END_OF_PAGE comes with S_OK, and a refusal may
// come with E_FAIL and code 0.
#pragma once

#include "com_base.h"

// ---------------------------------------------------------------------------
// Toolkit error codes (*pdwErrorCode); 0 means no error.

inline constexpr DWORD TERR_INVALID_SESSION = 1;  // the handle matches no open session
inline constexpr DWORD TERR_INVALID_PARAMETER = 2;
inline constexpr DWORD TERR_SCANNER_NOT_FOUND = 3;
inline constexpr DWORD TERR_SCANNER_NOT_LOCKED = 4;   // the caller does not hold the device lock
inline constexpr DWORD TERR_SCANNER_LOCK_FAILED = 5;
inline constexpr DWORD TERR_SCANNER_LAMP_OFF = 6;
inline constexpr DWORD TERR_CALIBRATION_FAILED = 7;
inline constexpr DWORD TERR_OUT_OF_MEMORY = 8;
inline constexpr DWORD TERR_UNKNOWN = 9;
inline constexpr DWORD TERR_NOT_IMPLEMENTED = 10;
inline constexpr DWORD TERR_SCANNER_HOME_FAILED = 11;
inline constexpr DWORD TERR_SCANNER_COMMUNICATION_FAILED = 12;
inline constexpr DWORD TERR_INVALID_TOOLKIT = 13;
inline constexpr DWORD TERR_INVALID_PROPERTY = 14;    // a hardware-property tag that is not known
inline constexpr DWORD TERR_SCANNER_END_OF_PAGE = 15; // the page is complete; not a failure
inline constexpr DWORD TERR_CANCEL_PRESSED = 16;      // the job was cancelled
inline constexpr DWORD TERR_SCANNER_LAMP_FAILED = 17;
inline constexpr DWORD TERR_NET_SOCKET_BUSY = 18;
inline constexpr DWORD TERR_THERMAL_FAN_FAILED = 19;
inline constexpr DWORD TERR_BACKGROUND_COLOR_CHANGE_FAILED = 20;
inline constexpr DWORD TERR_ROTATION_BYTES_EXCEEDED = 21;

// Document feeder and automatic page feeder.
inline constexpr DWORD TERR_ADF_JAMMED = 100;
inline constexpr DWORD TERR_ADF_EMPTY = 101;
inline constexpr DWORD TERR_ADF_END_OF_PAGE = 102;
inline constexpr DWORD TERR_ADF_HATCH_OPEN = 103;
inline constexpr DWORD TERR_APF_JAMMED = 104;
inline constexpr DWORD TERR_APF_GENERAL_ERROR = 105;
inline constexpr DWORD TERR_ADF_DUPLEX_PAGE_TOO_SHORT = 106;
inline constexpr DWORD TERR_ADF_DUPLEX_PAGE_TOO_LONG = 107;
inline constexpr DWORD TERR_ADF_PICK_FAILED = 108;
inline constexpr DWORD TERR_ADF_MPD = 109;  // multiple pages drawn in at once
inline constexpr DWORD TERR_ADF_MPD_SENSOR_FAILED = 110;
inline constexpr DWORD TERR_ADF_INPUT_TRAY_FAILED = 111;
inline constexpr DWORD TERR_ADF_INPUT_TRAY_OVERLOADED = 112;

// Diagnostics.
inline constexpr DWORD TERR_DIAG_NO_ADF = 120;
inline constexpr DWORD TERR_DIAG_MOVE_FAILED = 121;

// Paper jams and open covers.
inline constexpr DWORD TERR_JAM_INPUT_TRAY = 130;
inline constexpr DWORD TERR_JAM_OUTPUT_TRAY = 131;
inline constexpr DWORD TERR_JAM_CLEANOUT = 132;
inline constexpr DWORD TERR_JAM_DOOR1 = 133;
inline constexpr DWORD TERR_JAM_DOOR2 = 134;
inline constexpr DWORD TERR_JAM_DOOR3 = 135;
inline constexpr DWORD TERR_OPEN_DOOR1 = 136;
inline constexpr DWORD TERR_OPEN_DOOR2 = 137;
inline constexpr DWORD TERR_OPEN_DOOR3 = 138;
inline constexpr DWORD TERR_OPEN_INPUT_TRAY = 139;
inline constexpr DWORD TERR_OPEN_ADF_PLATEN = 140;

// The host's string resources.
inline constexpr DWORD TERR_STRINGTABLE_NO_RESDLL = 200;
inline constexpr DWORD TERR_STRINGTABLE_NO_STRINGS = 201;

// Transparent-media adapter.
inline constexpr DWORD TERR_QPX_LAMP_FAILED = 300;
inline constexpr DWORD TERR_QPX_ALIGN_FAILED = 301;
inline constexpr DWORD TERR_BACKING_NOT_REMOVED = 320;  // the backing is still on the lid
inline constexpr DWORD TERR_TEMPLATE = 321;             // wrong or missing template
inline constexpr DWORD TERR_UNPLUGGED = 322;            // the adapter is unplugged
inline constexpr DWORD TERR_BUSY = 323;

// Reservation of a network device.
inline constexpr DWORD TERR_RESERVE_BUSY = 400;    // another user holds the device
inline constexpr DWORD TERR_RESERVE_FAILED = 401;  // the device could not be reached

inline constexpr DWORD TERR_SPF_NOT_SUPPORTED = 500;  // the device has no SPF file
inline constexpr DWORD TERR_NO_DESTINATIONS = 600;
inline constexpr DWORD TERR_IMPRINTER_NO_PAPER = 700;
inline constexpr DWORD TERR_IMPRINTER_NO_CARTRIDGE = 701;

// ---------------------------------------------------------------------------
// The toolkit's own HRESULTs: failures that say more than E_FAIL.

inline constexpr HRESULT MOVRA_E_DEVICE_ABORT = MakeHResult(0x80040000);  // the page's data did not arrive or decode
inline constexpr HRESULT MOVRA_E_SNF_REDISCOVERY = MakeHResult(0x8004000A);
inline constexpr HRESULT MOVRA_E_SNF_REDISCOVERY_NO_DEVICE = MakeHResult(0x8004000B);
inline constexpr HRESULT MOVRA_E_SNF_REDISCOVERY_NO_NETWORK_DATA = MakeHResult(0x8004000C);
inline constexpr HRESULT MOVRA_E_SNF_REDISCOVERY_MUTEX = MakeHResult(0x8004000D);
inline constexpr HRESULT MOVRA_E_SNF_REDISCOVERY_LIBRARY = MakeHResult(0x8004000E);
inline constexpr HRESULT MOVRA_E_SNF_REDISCOVERY_CCI = MakeHResult(0x8004000F);
inline constexpr HRESULT MOVRA_E_SCONF_REJECTED = MakeHResult(0x8004001E);  // the device is busy with another job
inline constexpr HRESULT MOVRA_E_SCONF_REDISCOVERY_BADNAME = MakeHResult(0x8004001F);
inline constexpr HRESULT MOVRA_E_SCONF_VKL_ERROR = MakeHResult(0x80040020);
inline constexpr HRESULT MOVRA_E_SCONF_BUSY = MakeHResult(0x80040021);  // the device lacks the resources
inline constexpr HRESULT MOVRA_E_BDR_GENERAL = MakeHResult(0x80040032);
inline constexpr HRESULT MOVRA_E_BDR_JPEG = MakeHResult(0x80040033);
inline constexpr HRESULT MOVRA_E_BDR_REALIGNMENT = MakeHResult(0x80040034);
inline constexpr HRESULT MOVRA_E_BDR_IP = MakeHResult(0x80040035);  // the image pipeline failed
inline constexpr HRESULT MOVRA_E_LAMP_FLATBED = MakeHResult(0x80040046);
inline constexpr HRESULT MOVRA_E_LAMP_ADF = MakeHResult(0x80040047);
inline constexpr HRESULT MOVRA_E_LAMP_TMA = MakeHResult(0x80040048);
inline constexpr HRESULT MOVRA_E_SCONF_FIREWALL = MakeHResult(0x80040222);  // a firewall refused the connection
