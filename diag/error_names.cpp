/*
 * Finds the names for the method trace's exit line by walking two tables from the front.
 * TerrCodeName always returns a text, with a fallback for unknown codes, while
 * AppendMovraErrorName writes to the line only when it finds a match.
 */
#include "diag/error_names.h"

// The rows are not sorted by code: 120 follows 140 and 301 follows 323, so a binary search would
// miss entries. A new row goes before the end entry, and the size 63 must be raised both here and
// in the header.
const TerrName TerrNameTable[63] = {
    {0, "none"},
    {1, "TERR_INVALID_SESSION"},
    {2, "TERR_INVALID_PARAMETER"},
    {3, "TERR_SCANNER_NOT_FOUND"},
    {4, "TERR_SCANNER_NOT_LOCKED"},
    {5, "TERR_SCANNER_LOCK_FAILED"},
    {6, "TERR_SCANNER_LAMP_OFF"},
    {7, "TERR_CALIBRATION_FAILED"},
    {8, "TERR_OUT_OF_MEMORY"},
    {9, "TERR_UNKNOWN"},
    {10, "TERR_NOT_IMPLEMENTED"},
    {11, "TERR_SCANNER_HOME_FAILED"},
    {12, "TERR_SCANNER_COMMUNICATION_FAILED"},
    {13, "TERR_INVALID_TOOLKIT"},
    {14, "TERR_INVALID_PROPERTY"},
    {15, "TERR_SCANNER_END_OF_PAGE"},
    {16, "TERR_CANCEL_PRESSED"},
    {17, "TERR_SCANNER_LAMP_FAILED"},
    {18, "TERR_NET_SOCKET_BUSY"},
    {19, "TERR_THERMAL_FAN_FAILED"},
    {20, "TERR_BACKGROUND_COLOR_CHANGE_FAILED"},
    {21, "TERR_ROTATION_BYTES_EXCEEDED"},
    {100, "TERR_ADF_JAMMED"},
    {101, "TERR_ADF_EMPTY"},
    {102, "TERR_ADF_END_OF_PAGE"},
    {103, "TERR_ADF_HATCH_OPEN"},
    {104, "TERR_APF_JAMMED"},
    {105, "TERR_APF_GENERAL_ERROR"},
    {106, "TERR_ADF_DUPLEX_PAGE_TOO_SHORT"},
    {107, "TERR_ADF_DUPLEX_PAGE_TOO_LONG"},
    {108, "TERR_ADF_PICK_FAILED"},
    {109, "TERR_ADF_MPD"},
    {110, "TERR_ADF_MPD_SENSOR_FAILED"},
    {111, "TERR_ADF_INPUT_TRAY_FAILED"},
    {112, "TERR_ADF_INPUT_TRAY_OVERLOADED"},
    {130, "TERR_JAM_INPUT_TRAY"},
    {131, "TERR_JAM_OUTPUT_TRAY"},
    {132, "TERR_JAM_CLEANOUT"},
    {133, "TERR_JAM_DOOR1"},
    {134, "TERR_JAM_DOOR2"},
    {135, "TERR_JAM_DOOR3"},
    {136, "TERR_OPEN_DOOR1"},
    {137, "TERR_OPEN_DOOR2"},
    {138, "TERR_OPEN_DOOR3"},
    {139, "TERR_OPEN_INPUT_TRAY"},
    {140, "TERR_OPEN_ADF_PLATEN"},
    {120, "TERR_DIAG_NO_ADF"},
    {121, "TERR_DIAG_MOVE_FAILED"},
    {200, "TERR_STRINGTABLE_NO_RESDLL"},
    {201, "TERR_STRINGTABLE_NO_STRINGS"},
    {300, "TERR_QPX_LAMP_FAILED"},
    {320, "TERR_BACKING_NOT_REMOVED (TMA)"},
    {321, "TERR_TEMPLATE (TMA)"},
    {322, "TERR_UNPLUGGED (TMA)"},
    {323, "TERR_BUSY (TMA)"},
    {301, "TERR_QPX_ALIGN_FAILED"},
    {400, "TERR_RESERVE_BUSY"},
    {401, "TERR_RESERVE_FAILED"},
    {500, "TERR_SPF_NOT_SUPPORTED"},
    {600, "TERR_NO_DESTINATIONS"},
    {700, "TERR_IMPRINTER_NO_PAPER"},
    {701, "TERR_IMPRINTER_NO_CARTRIDGE"},
    {kTerrNameTableEnd, ""},
};

const char* TerrCodeName(DWORD code)
{
    // The end entry is the loop's only bound, so it must stay in the table. Code 301 is found
    // after 323; code 22 matches nothing and runs to the end, and 0xFFFF stops there without being
    // compared.
    for (const TerrName* entry = TerrNameTable; entry->code != kTerrNameTableEnd; ++entry)
        if (static_cast<DWORD>(entry->code) == code) return entry->name;
    // Like the names in the table this is a string literal, so callers may keep the pointer and
    // must not free it.
    return "error string not defined";
}

void AppendMovraErrorName(CLogLine* line, HRESULT result)
{
    // A null line is accepted and ignored.
    if (!line) return;
    for (const MovraErrorName& entry : MovraErrorNames)
        if (entry.result == result) {
            *line << " (" << entry.name << ")";
            // The first match ends the search, so at most one name is written.
            return;
        }
}
