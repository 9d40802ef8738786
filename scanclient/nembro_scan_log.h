// How the scan job client writes its lines: through the client's own log
// writer, which may be missing (its allocation failed), and then not at all.
// The format stays a literal at each call, so the compiler checks every
// argument against its conversion.
#pragma once

#include <cstdint>

#include "diag/log.h"

// Levels of the client's lines.
inline constexpr DWORD kNembroLogEntry = 0x2;
inline constexpr DWORD kNembroLogDetail = 0x8;
inline constexpr DWORD kNembroLogRecords = 0x10;
inline constexpr DWORD kNembroLogFlow = 0x20;
inline constexpr DWORD kNembroLogProgress = 0x40;
inline constexpr DWORD kNembroLogSpf = 0x1000000;
inline constexpr DWORD kNembroLogError = 0x80000000;

// A 32-bit value as the log's %ld wants it, with the same text on both
// builds: `long` has the target's 32 bits on Windows, so a value from 2^31 up
// reads negative there, and it is made to read so here too.
inline long Wide(uint32_t v)
{
    return static_cast<long>(static_cast<int32_t>(v));
}

// Used inside a member of a class whose writer is `pd_log`. A line that the
// settings filter out is dropped before the call (see CLog::Refuses).
#define NEMBRO_LOG(level, ...)                                                  \
    do {                                                                        \
        if (pd_log && !pd_log->Refuses((level)))                                \
            pd_log->Print((level), __VA_ARGS__);                                \
    } while (0)

// The same through a client reached by reference, for helpers outside it.
#define NEMBRO_LOG_OF(client, level, ...)                                       \
    do {                                                                        \
        if ((client).pd_log && !(client).pd_log->Refuses((level)))              \
            (client).pd_log->Print((level), __VA_ARGS__);                       \
    } while (0)
