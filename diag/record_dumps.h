// Dumps of the toolkit's records into a log: one multi-line log line per
// record, a header, then one labelled line per field with coded values and
// bit sets written as the toolkit's names. A dump reads its record only when
// the level (with 0x10 added) passes the log's filter.
#pragma once

#include "diag/log.h"
#include "toolkit_records.h"

void DumpScannerCapabilities(CLog* log, const SCANNER_CAPABILITIES* caps, DWORD level);
void DumpBufferInfo(CLog* log, const BUFFER_INFO* info, DWORD level);
void DumpScannerParameters(CLog* log, const SCANNER_PARAMETERS* params, DWORD level);
void DumpADFCapabilities(CLog* log, const ADF_CAPABILITIES* caps, DWORD level);
void DumpADF2Capabilities(CLog* log, const ADF2_CAPABILITIES* caps, DWORD level);
void DumpADF3Capabilities(CLog* log, const ADF3_CAPABILITIES* caps, DWORD level);
void DumpQPXCapabilities(CLog* log, const QPX_CAPABILITIES* caps, DWORD level);
void DumpQPX3Capabilities(CLog* log, const QPX3_CAPABILITIES* caps, DWORD level);
void DumpTemplateCapabilities(CLog* log, const TEMPLATE_CAPABILITIES* caps, DWORD level);
void DumpMediaCapabilities(CLog* log, const MEDIA_CAPABILITIES* caps, DWORD level);
// The entries shown are bounded by the lists' capacities whatever the counts say.
void DumpResCapabilities(CLog* log, const RES_CAPABILITIES* caps, DWORD level);
