// The broker's error reports: named error kinds, a table of registered modules,
// and report lines on standard output. A report's message may carry integer
// placeholders (%d, %u, %x, ...) for its six values; nothing else in it is
// ever taken as a format, so outside text in a message is printed as it is.
#pragma once

#include <cstdint>
#include <string>

#include "broker/transport/os/os_limits.h"

enum MSD_ErrorKind : int32_t {
    MSD_GenericError = 0,
    MSD_HardwareError = 1,
    MSD_HardwareException = 2,
    MSD_UnhandledInterrupt = 3,
    MSD_PeripheralError = 4,
    MSD_NoHandles = 5,
    MSD_OutOfMemory = 6,
    MSD_CannotSpawnTask = 7,
    MSD_CorruptedMemory = 8,
    MSD_InvalidParameter = 9,
    MSD_FunctionFailed = 10,
    MSD_Download = 11,
    MSD_BadClient = 12,
    MSD_Deadlock = 13,
    MSD_HungTask = 14,
    MSD_StuckTask = 15,
    MSD_ErrorRepeat = 16,
    MSD_StackOverflow = 17,
    MSD_BadState = 18,
    MSD_ServiceMissing = 19,
    MSD_UserSpecified = 128,
};

// The kind's text; "Unknown Error" for every value without one.
const char* MSD_ErrorKindName(int32_t kind);

// Modules in the order of registration; a module's id is its index. Entries
// are never removed.
class MSD_ModuleTable {
public:
    // The new module's id, or -1 when every entry is taken. `name` must outlive
    // the table.
    int32_t add(const char* name, intptr_t value);
    // The registered name, or "(null)" for an id that names no module.
    const char* name(int32_t moduleId) const;

private:
    struct Entry {
        const char* name;
        intptr_t value;
    };
    Entry entries_[kOSModuleTableSize] = {};
    int32_t used_ = 0;
};

// The process's module table.
MSD_ModuleTable& MSD_Modules();

// Registers a module in the process's table and gives its id in *moduleId, or
// -1 when the table is full. Meant for start-up, before threads share it.
void MSD_RegisterModule(int32_t* moduleId, const char* name, intptr_t value);

// The six values a report's placeholders take, in order.
struct MSD_ReportValues {
    int32_t v[6];
};

// The report line "<prefix>Module <module>, SubID <n>, <kind text>: <message>\n"
// with the message's placeholders filled from `values`. The line up to the end
// of the message is cut to the report buffer, keeping its line feed.
std::string MSD_FormatReport(const char* prefix, const char* moduleName, int32_t subId, int32_t kind,
                             const char* message, const MSD_ReportValues& values);

// Writes the "ERROR - " report of a registered module to standard output.
void MSD_ReportError(int32_t moduleId, int32_t subId, int32_t kind, const char* message, int32_t v1 = 0,
                     int32_t v2 = 0, int32_t v3 = 0, int32_t v4 = 0, int32_t v5 = 0, int32_t v6 = 0);

// Does nothing while `condition` holds; else writes the "ASSERT ERROR - " report.
void MSD_ReportAssert(int32_t condition, int32_t moduleId, int32_t subId, int32_t kind, const char* message,
                      int32_t v1 = 0, int32_t v2 = 0, int32_t v3 = 0, int32_t v4 = 0, int32_t v5 = 0,
                      int32_t v6 = 0);
