// The realignment a page of a multi-line sensor needs: whether it needs it,
// then its column offsets fetched in runs until the device's count is had,
// and its channel offsets. Every count the device gives is bounded before
// anything is sized by it: the columns by the realignment's own column
// limit, the channel offsets by what actually arrived.
#include <algorithm>
#include <memory>
#include <new>

#include "imaging/imaging_limits.h"
#include "platform/process_ids.h"
#include "scanclient/image_limits.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"
#include "protocol/scan/realignment_data.h"

void NembroScan::RealignmentInfo(const ::RealignmentInfo& info)
{
    NEMBRO_LOG(kNembroLogRecords, "NembroScan::RealignmentInfo");
    NEMBRO_LOG(kNembroLogRecords, "needsRealignment: %ld", static_cast<long>(info.needsRealignment()));
    NEMBRO_LOG(kNembroLogRecords, "cancel          : %ld", static_cast<long>(info.cancel()));
    NEMBRO_LOG(kNembroLogRecords, "lColumns        : %ld", static_cast<long>(info.lColumns()));
    NEMBRO_LOG(kNembroLogRecords, "lMaxOffset      : %ld", static_cast<long>(info.lMaxOffset()));
    NEMBRO_LOG(kNembroLogRecords, "lChannels       : %ld", static_cast<long>(info.lChannels()));
}

nembro_status NembroScan::GetRealignmentInfo(::RealignmentInfo& info)
{
    const DWORD thread = GetCurrentThreadId();
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetRealignmentInfo: entry threadId 0x%x (%d)", static_cast<unsigned>(thread),
               static_cast<int>(thread));
    if (RefusedWhilePageOpen("GetRealignmentInfo")) return SCAN_STATUS_INVALID_STATE;
    info = ::RealignmentInfo();
    const uint32_t result = interfaces_.pd_scanner2Ex.GetRealignmentInfo(info, pd_ev);
    const nembro_status status =
        CallOutcome(result, "NembroScan:GetRealignmentInfo exception after GetRealignmentInfo %x", [&] {
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan GetRealignmentInfo returnvalue != NEMBRO_SUCCESS) %ld",
                       Wide(result));
        });
    if (status != NEMBRO_SUCCESS) return status;
    const uint32_t columns = info.lColumns();
    if (info.needsRealignment() != 1 || info.cancel() != 0) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:GetRealignmentInfo Realignment Not needed %d Columns[%d], MaxOffset[%d], Channels[%d]",
                   static_cast<int>(info.needsRealignment()), static_cast<int>(columns),
                   static_cast<int>(info.lMaxOffset()), static_cast<int>(info.lChannels()));
        // The last page's realignment stays: a device may say "not needed"
        // because the offsets it gave have not changed.
        return NEMBRO_SUCCESS;
    }
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan:GetRealignmentInfo Realignment Required %d Columns[%d], MaxOffset[%d], Channels[%d]",
               static_cast<int>(info.needsRealignment()), static_cast<int>(columns), static_cast<int>(info.lMaxOffset()),
               static_cast<int>(info.lChannels()));
    // A table wider than the page is fine (the realignment uses its first
    // columns, and a device may cover its whole sensor); one beyond what
    // the realignment takes at all is no sensor's.
    if (columns == 0 || columns > kRealignMaxColumns) {
        NEMBRO_LOG(kNembroLogError, "NembroScan:GetRealignmentInfo %u columns, where 1 to %lld can be realigned", columns,
                   static_cast<long long>(kRealignMaxColumns));
        realignment_.pd_realignment_info.needsRealignment(0);
        return SCAN_STATUS_DATA_ERROR;
    }
    // Until the fetch succeeds the page counts as needing none.
    realignment_.pd_realignment_info = info;
    realignment_.pd_realignment_info.needsRealignment(0);
    realignment_.pd_realignment_columns = columns;
    // Two bytes for each column and channel offset, counted as the device's
    // numbers say (the channel table is sized later by what arrives).
    const int tableBytes = static_cast<int>(2u * (columns + info.lChannels()));
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan:GetRealignmentInfo allocate memory for global offsets and channel_offsets we need %d of memory",
               tableBytes);
    realignment_.pd_realignment_Offsets.reset(new (std::nothrow) uint16_t[columns]());
    if (!realignment_.pd_realignment_Offsets) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetRealignmentInfo memory allocation failure for pd_realignment_Offsets");
        return SCAN_STATUS_NO_MEMORY;
    }
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan:GetRealignmentInfo allocate memory for local offsets and channel_offsets we need %d of memory",
               tableBytes);

    RealignmentData data;
    data.offsets_size(columns);
    uint32_t received = 0;
    while (received < columns) {
        data.offset_read(received);
        NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan before GetRealignmentData ");
        const uint32_t result = interfaces_.pd_scanner2Ex.GetRealignmentData(data, pd_ev);
        NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan after GetRealignmentData ");
        const nembro_status fetched =
            CallOutcome(result, "NembroScan:StartScan exception after GetRealignmentData %x", [&] {
                NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan RealignmentData returnvalue != NEMBRO_SUCCESS) %ld",
                           Wide(result));
            });
        if (fetched != NEMBRO_SUCCESS) return fetched;
        _QVL_Sequence<uint16_t>& run = data.offsets();
        const uint32_t take = std::min(run.length(), columns - received);
        if (take == 0) {
            // A device that sends no more offsets would be asked for ever.
            NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan RealignmentData: no offsets after %u of %u", received, columns);
            return SCAN_STATUS_DATA_ERROR;
        }
        for (uint32_t k = 0; k < take; ++k) realignment_.pd_realignment_Offsets[received + k] = run[k];
        received += take;
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan RealignmentData buffer wanted %ld current total %ld",
                   static_cast<long>(data.offsets_size()), static_cast<long>(received));
    }

    _QVL_Sequence<uint16_t>& channels = data.channel_offsets();
    const uint32_t channelCount = std::min(info.lChannels(), channels.length());
    realignment_.pd_realignment_Channel_offsets.reset(new (std::nothrow) uint16_t[std::max(channelCount, 1u)]());
    if (!realignment_.pd_realignment_Channel_offsets) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetRealignmentInfo memory allocation failure for pd_realignment_Channel_offsets");
        return SCAN_STATUS_NO_MEMORY;
    }
    for (uint32_t k = 0; k < channelCount; ++k) realignment_.pd_realignment_Channel_offsets[k] = channels[k];
    realignment_.pd_realignment_info.lChannels(channelCount);
    NEMBRO_LOG(kNembroLogDetail, "NembroScan:StartScan RealignmentData: 1st 20 offsets");
    for (uint32_t k = 0; k < std::min(columns, kLoggedOffsets); ++k)
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan RealignmentData: [%d][%d]", static_cast<int>(k),
                   static_cast<int>(realignment_.pd_realignment_Offsets[k]));
    for (uint32_t k = 0; k < channelCount; ++k)
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan RealignmentData: channel_offsets: [%d][%d]",
                   static_cast<int>(k), static_cast<int>(realignment_.pd_realignment_Channel_offsets[k]));
    if (channelCount < kRealignChannels) {
        // The page cannot be realigned, and delivered as it came it would
        // pass for a whole page.
        NEMBRO_LOG(kNembroLogError, "NembroScan:GetRealignmentInfo %u channel offsets: the page cannot be realigned",
                   channelCount);
        return SCAN_STATUS_DATA_ERROR;
    }
    realignment_.pd_realignment_info.needsRealignment(1);
    return NEMBRO_SUCCESS;
}
