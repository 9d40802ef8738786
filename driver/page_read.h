// Reading a page into the host's buffer, as ReadScanEx and ReadScan hand it
// over: the scan job client is asked until the buffer is full or it stops,
// never for ever on reads that bring nothing; the octets that no row reached
// keep the unread fill; at the end of a page the rows that the pipeline made
// beyond the device's line count are taken off; and ReadScan completes a
// short page with white. The caller holds the session's client alone.
#pragma once

#include "diag/log.h"
#include "driver/scan_status.h"
#include "scanclient/nembro_scan.h"

// What a read of the host's buffer came to.
struct PageRead {
    nembro_status status;  // the client's last answer
    DWORD bytesRead;       // octets of rows handed over, any excess taken off
};

// A toolkit code with its HRESULT.
struct ReadAnswer {
    DWORD code;
    HRESULT result;
};

// Reads rows of `lineBytes` octets (0 while the row size is not known: no
// row checks and no excess) into the `bytes` octets of `buffer`.
PageRead ReadPage(CLog& log, NembroScan& client, BYTE* buffer, DWORD bytes, DWORD lineBytes);

// ReadScanEx's answer for the read's last status; false for a status that
// the status mapping decides, after the provisional code TERR_UNKNOWN.
bool AnswerOfRead(nembro_status status, ReadAnswer& answer);

// ReadScan's answer for a read that handed over `bytesRead` of the `bytes`
// it wanted and ended with `code`: at the end of a page the rest of `buffer`
// is white and the read succeeds; a cancel stays one; anything else is a
// failure of the device's communication.
ReadAnswer CompleteShortRead(CLog& log, BYTE* buffer, DWORD bytes, DWORD bytesRead, DWORD code);
