// The names of the toolkit's own HRESULTs (MOVRA_E_ codes) and of the toolkit
// error codes (TERR_ codes) for the method trace's exit line.
#pragma once

#include <cstdint>
#include <iterator>

#include "diag/log.h"
#include "toolkit_errors.h"

struct MovraErrorName {
    HRESULT result;
    const char* name;
};

// Each entry names its own constant, so that a name cannot drift from its value.
#define MOVRA_ERROR_NAME(result) {result, #result}
inline constexpr MovraErrorName MovraErrorNames[] = {
    MOVRA_ERROR_NAME(MOVRA_E_DEVICE_ABORT),
    MOVRA_ERROR_NAME(MOVRA_E_SNF_REDISCOVERY),
    MOVRA_ERROR_NAME(MOVRA_E_SNF_REDISCOVERY_NO_DEVICE),
    MOVRA_ERROR_NAME(MOVRA_E_SNF_REDISCOVERY_NO_NETWORK_DATA),
    MOVRA_ERROR_NAME(MOVRA_E_SNF_REDISCOVERY_MUTEX),
    MOVRA_ERROR_NAME(MOVRA_E_SNF_REDISCOVERY_LIBRARY),
    MOVRA_ERROR_NAME(MOVRA_E_SNF_REDISCOVERY_CCI),
    MOVRA_ERROR_NAME(MOVRA_E_SCONF_REJECTED),
    MOVRA_ERROR_NAME(MOVRA_E_SCONF_REDISCOVERY_BADNAME),
    MOVRA_ERROR_NAME(MOVRA_E_SCONF_VKL_ERROR),
    MOVRA_ERROR_NAME(MOVRA_E_SCONF_BUSY),
    MOVRA_ERROR_NAME(MOVRA_E_BDR_GENERAL),
    MOVRA_ERROR_NAME(MOVRA_E_BDR_JPEG),
    MOVRA_ERROR_NAME(MOVRA_E_BDR_REALIGNMENT),
    MOVRA_ERROR_NAME(MOVRA_E_BDR_IP),
    MOVRA_ERROR_NAME(MOVRA_E_LAMP_FLATBED),
    MOVRA_ERROR_NAME(MOVRA_E_LAMP_ADF),
    MOVRA_ERROR_NAME(MOVRA_E_LAMP_TMA),
    MOVRA_ERROR_NAME(MOVRA_E_SCONF_FIREWALL),
};
#undef MOVRA_ERROR_NAME
static_assert(std::size(MovraErrorNames) == 19);

struct TerrName {
    int32_t code;
    const char* name;
};

// Code of the entry that ends TerrNameTable; the search never matches it.
inline constexpr int32_t kTerrNameTableEnd = 0xFFFF;

// {0, "none"}, the named codes, and the end entry, in the order searched.
extern const TerrName TerrNameTable[63];

// The name of a toolkit error code, or "error string not defined" for a code
// that is not in the table (the end entry's code included).
const char* TerrCodeName(DWORD code);

// Writes " (", the MOVRA_E_ name and ")" when `result` has one; nothing else.
void AppendMovraErrorName(CLogLine* line, HRESULT result);
