#include "driver/page_read.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "driver/driver_limits.h"
#include "driver/driver_log_levels.h"
#include "toolkit_errors.h"

namespace {

// What ReadScanEx leaves in the octets of the host's buffer that no row
// reached, so that they show as such.
constexpr BYTE kUnreadFill = 0x69;
// ReadScan completes a short page with white.
constexpr BYTE kWhiteFill = 0xFF;
// The page end of a client older than the end-of-page status.
constexpr nembro_status kLegacyEndOfPage = 12;

bool IsEndOfPage(nembro_status status) { return status == SCAN_STATUS_END_OF_PAGE || status == kLegacyEndOfPage; }

// The statuses that ReadScanEx answers itself, without the status mapping.
struct StatusAnswer {
    nembro_status status;
    ReadAnswer answer;
};
constexpr StatusAnswer kStatusAnswers[] = {
    {NEMBRO_SUCCESS, {0, S_OK}},
    {SCAN_STATUS_END_OF_PAGE, {TERR_SCANNER_END_OF_PAGE, S_OK}},
    {kLegacyEndOfPage, {TERR_SCANNER_END_OF_PAGE, S_OK}},
    {SCAN_STATUS_JOB_CANCELLED, {TERR_CANCEL_PRESSED, E_FAIL}},
    {SCAN_STATUS_DATA_ERROR, {TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL}},
    {SCAN_STATUS_PIPELINE_ERROR, {TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_BDR_IP}},
};

// The host asks for whole rows; a buffer that is not is read all the same
// (a hardware infrared channel makes such rows).
void LogRowCheck(CLog& log, DWORD bytes, DWORD lineBytes)
{
    if (lineBytes == 0) return;
    if (bytes % lineBytes == 0)
        log.Print(kDataFlowLevel,
                  "CScanner::ReadScanEx: ReadScanEx Want: dwScanLines (%ld) eg( dwBytes (%ld) / BytesPerLine(%ld)) ",
                  static_cast<long>(bytes / lineBytes), static_cast<long>(bytes), static_cast<long>(lineBytes));
    else
        log.Print(kErrorLevel,
                  "WARNING: CScanner::ReadScanEx: dwScanLines (%ld) * dwBytesPerLine  (%ld)!= dwBytes (%ld); not a "
                  "problem if HW IR",
                  static_cast<long>(bytes / lineBytes), static_cast<long>(lineBytes), static_cast<long>(bytes));
}

// At the end of a page: the rows beyond the device's line count, when there
// are a few and they were handed over, are no part of the page.
DWORD WithoutExcess(CLog& log, NembroScan& client, DWORD bytesRead, DWORD lineBytes)
{
    const int32_t excessLines = client.GetExcessLines();
    const uint64_t excessBytes = static_cast<uint64_t>(excessLines) * lineBytes;
    if (excessLines < 1 || excessLines > kMaxExcessLines || excessBytes > bytesRead) return bytesRead;
    bytesRead -= static_cast<DWORD>(excessBytes);
    log.Print(kProgressLevel, "CScanner::ReadScanEx EOP: lExcessLines [%ld] : lExcessBytes [%ld]  Adjusted Bytes Read [%ld]",
              static_cast<long>(excessLines), static_cast<long>(excessBytes), static_cast<long>(bytesRead));
    return bytesRead;
}

// Fills `cbRemaining` octets after the `dwBytesRead` already read with white.
DWORD AddWhiteSpace(CLog& log, BYTE* pBuffer, DWORD dwBytesRead, DWORD cbRemaining)
{
    BYTE* pDst = pBuffer + dwBytesRead;
    log.Print(kLifetimeLevel, "AddWhiteSpace: pBuffer (%p)  dwBytesRead (%ld)  cbRemaining %ld pSrc %p pDst %p",
              static_cast<void*>(pBuffer), static_cast<long>(dwBytesRead), static_cast<long>(cbRemaining),
              static_cast<void*>(pBuffer), static_cast<void*>(pDst));
    std::memset(pDst, kWhiteFill, cbRemaining);
    log.Print(kDetailLevel,
              "AddWhiteSpace: pBuffer (%p)  dwBytesRead (%ld)  cbRemaining %ld tSize %ld pSrc %p pDst %p",
              static_cast<void*>(pBuffer), static_cast<long>(dwBytesRead), static_cast<long>(cbRemaining),
              static_cast<long>(cbRemaining), static_cast<void*>(pBuffer), static_cast<void*>(pDst));
    return cbRemaining;
}

}  // namespace

PageRead ReadPage(CLog& log, NembroScan& client, BYTE* buffer, DWORD bytes, DWORD lineBytes)
{
    LogRowCheck(log, bytes, lineBytes);
    DWORD remaining = bytes;
    nembro_status status = NEMBRO_SUCCESS;
    // A read may bring nothing and still succeed (a packet of length 0 can
    // end a page); the next call then reports the end. Empty reads in a row
    // beyond the bound end the loop rather than ask again for ever.
    int emptyReads = 0;
    while (remaining > 0) {
        uint32_t read = 0;
        status = client.ReadScan(buffer + (bytes - remaining), remaining, &read);
        if (read > remaining) read = remaining;  // never more than the room left
        remaining -= read;
        log.Print(kDetailLevel, "CScanner::ReadScanEx: dwRead [%d] dwRemaining [%d], dwBytes [%d], dwBytes - dwRemaining [%d] ",
                  static_cast<int>(read), static_cast<int>(remaining), static_cast<int>(bytes),
                  static_cast<int>(bytes - remaining));
        emptyReads = read == 0 ? emptyReads + 1 : 0;
        if (status != NEMBRO_SUCCESS || emptyReads > kMaxEmptyReads) break;
    }
    // Filled once the rows are in, and only where none reached: the host sees
    // what a fill of the whole buffer beforehand would have left.
    std::memset(buffer + (bytes - remaining), kUnreadFill, remaining);
    PageRead page{status, bytes - remaining};
    log.Print(kProgressLevel, "CScanner::ReadScanEx nembro_status 0x%X : Bytes Read [%d] ", static_cast<unsigned>(status),
              static_cast<int>(page.bytesRead));
    if (IsEndOfPage(status)) page.bytesRead = WithoutExcess(log, client, page.bytesRead, lineBytes);
    return page;
}

bool AnswerOfRead(nembro_status status, ReadAnswer& answer)
{
    const auto found = std::ranges::find(kStatusAnswers, status, &StatusAnswer::status);
    if (found == std::end(kStatusAnswers)) return false;
    answer = found->answer;
    return true;
}

ReadAnswer CompleteShortRead(CLog& log, BYTE* buffer, DWORD bytes, DWORD bytesRead, DWORD code)
{
    const DWORD cbRemaining = bytes - bytesRead;
    switch (code) {
    case TERR_SCANNER_END_OF_PAGE:
        AddWhiteSpace(log, buffer, bytesRead, cbRemaining);
        return {TERR_SCANNER_END_OF_PAGE, S_OK};
    case TERR_CANCEL_PRESSED:
        log.Print(kDetailLevel, "SCANNER_CANCEL_EVENT  bytes wanted %ld cbRemaining %ld  dwBytesRead %ld, ",
                  static_cast<long>(bytes), static_cast<long>(cbRemaining), static_cast<long>(bytesRead));
        return {TERR_CANCEL_PRESSED, E_FAIL};
    default:
        log.PrintString(kErrorLevel, "ReadScan() Failed");
        return {TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL};
    }
}
