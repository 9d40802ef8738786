/*
 * Carries out one locked round on the table file: lock the folder, read the whole text, let the
 * edit work on it in memory, and replace the file only if the edit returned Ok and set `changed`.
 */
#include "platform/net_device_table_file.h"

#include "platform/atomic_file.h"
#include "platform/locked_folder.h"
#include "platform/state_folder.h"

namespace {

constexpr std::string_view kTableFile = "devices";

} // namespace

NetDeviceTableStatus EditNetDeviceTableFile(bool writes, const NetDeviceTableEdit& edit)
{
    FileLockFailure why = FileLockFailure::TimedOut;
    std::optional<LockedFolder> folder = LockedFolder::Lock(StateFolder() / "net_devices", std::span(&kTableFile, 1),
                                                            writes, kNetDeviceTableLockTimeoutMs, &why);
    // A lock failure other than Unusable is reported as Busy.
    if (!folder) return why == FileLockFailure::Unusable ? NetDeviceTableStatus::Denied : NetDeviceTableStatus::Busy;
    const std::filesystem::path file = folder->path() / kTableFile;
    bool missing = false;
    std::optional<std::string> text = ReadWholeFile(file, kMaxNetDeviceTableBytes, &missing);
    if (!text) return NetDeviceTableStatus::Corrupt;
    bool changed = false;
    const NetDeviceTableStatus status = edit(*text, changed);
    if (status != NetDeviceTableStatus::Ok || !changed) return status;
    // A failed replacement overrides the edit's Ok, so the caller learns that its change was not
    // stored.
    return ReplaceFileAtomically(file, *text) ? NetDeviceTableStatus::Ok : NetDeviceTableStatus::WriteFailed;
}
