// The names of the toolkit's own HRESULTs (MOVRA_E_ codes) and of the toolkit
// error codes (TERR_ codes) for the method trace's exit line.
#pragma once

#include <cstdint>
#include <iterator>

#include "diag/log.h"

struct MovraErrorName {
    HRESULT result;
    const char* name;
};

inline constexpr MovraErrorName MovraErrorNames[] = {
    {MakeHResult(0x80040000), "MOVRA_E_DEVICE_ABORT"},
    {MakeHResult(0x8004000A), "MOVRA_E_SNF_REDISCOVERY"},
    {MakeHResult(0x8004000B), "MOVRA_E_SNF_REDISCOVERY_NO_DEVICE"},
    {MakeHResult(0x8004000C), "MOVRA_E_SNF_REDISCOVERY_NO_NETWORK_DATA"},
    {MakeHResult(0x8004000D), "MOVRA_E_SNF_REDISCOVERY_MUTEX"},
    {MakeHResult(0x8004000E), "MOVRA_E_SNF_REDISCOVERY_LIBRARY"},
    {MakeHResult(0x8004000F), "MOVRA_E_SNF_REDISCOVERY_CCI"},
    {MakeHResult(0x8004001E), "MOVRA_E_SCONF_REJECTED"},
    {MakeHResult(0x8004001F), "MOVRA_E_SCONF_REDISCOVERY_BADNAME"},
    {MakeHResult(0x80040020), "MOVRA_E_SCONF_VKL_ERROR"},
    {MakeHResult(0x80040021), "MOVRA_E_SCONF_BUSY"},
    {MakeHResult(0x80040032), "MOVRA_E_BDR_GENERAL"},
    {MakeHResult(0x80040033), "MOVRA_E_BDR_JPEG"},
    {MakeHResult(0x80040034), "MOVRA_E_BDR_REALIGNMENT"},
    {MakeHResult(0x80040035), "MOVRA_E_BDR_IP"},
    {MakeHResult(0x80040046), "MOVRA_E_LAMP_FLATBED"},
    {MakeHResult(0x80040047), "MOVRA_E_LAMP_ADF"},
    {MakeHResult(0x80040048), "MOVRA_E_LAMP_TMA"},
    {MakeHResult(0x80040222), "MOVRA_E_SCONF_FIREWALL"},
};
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
