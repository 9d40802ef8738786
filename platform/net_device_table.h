// The table of the network device store: the devices it knows, each with its
// GUID, its MAC address and its current address (an IP address or a host
// name), one line per device in a file of the store's folder, read under a
// lock and replaced atomically (net_device_table_file.h says where). The file
// is outside input: its size, its number of entries and every field are
// bounded when it is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_types.h"

struct NetDeviceEntry {
    std::string guid;     // empty when the device has none
    std::string mac;      // empty when the device has none
    std::string address;  // never empty

    friend bool operator==(const NetDeviceEntry&, const NetDeviceEntry&) = default;
};

// Fields are tokens without blanks or control characters; the room that the
// driver gives a GUID or a MAC address is 80 bytes, a host name has at most 253.
inline constexpr size_t kMaxNetDeviceKeyLength = 79;
inline constexpr size_t kMaxNetDeviceAddressLength = 253;
inline constexpr size_t kMaxNetDeviceEntries = 4096;
inline constexpr size_t kMaxNetDeviceTableBytes = 1 << 20;
// How long a reader or writer waits for another process's update: one is a
// few file writes.
inline constexpr DWORD kNetDeviceTableLockTimeoutMs = 10000;

enum class NetDeviceTableStatus {
    Ok,
    Busy,         // another process held the table beyond the time-out
    Denied,       // the table's folder or lock file is not this user's alone, or is a link
    Corrupt,      // the file is not a table this store wrote, or passes the bounds; it is left alone
    WriteFailed,  // the old table stays
    BadEntry,     // an entry to add breaks the field rules, or names neither GUID nor MAC
    Full,         // the table already holds kMaxNetDeviceEntries
};

// The entries in the order they were added.
NetDeviceTableStatus ReadNetDeviceTable(std::vector<NetDeviceEntry>& entries);

// Adds `entry`, or updates the one with the same GUID or the same MAC address
// (a device that moved to another address): its address, and whichever key
// `entry` gives. Where the GUID names one entry and the MAC address another,
// both were this device: the first is updated and the other dropped.
NetDeviceTableStatus AddNetDevice(const NetDeviceEntry& entry);

// Parses the text of a table file into `entries` (cleared first): Ok, or
// Corrupt at the first line that breaks the field rules or past
// kMaxNetDeviceEntries lines.
NetDeviceTableStatus ParseNetDeviceTable(std::string_view text, std::vector<NetDeviceEntry>& entries);
// The text of a table file holding `entries`, which keep the field rules.
std::string FormatNetDeviceTable(const std::vector<NetDeviceEntry>& entries);

// The first entry whose GUID equals `guid` (braced GUID texts compared by
// value, other texts ignoring case) or, when no GUID matched, whose MAC
// address equals `mac` (ignoring case and the separators ':', '-' and '.').
// Empty keys match nothing.
std::optional<NetDeviceEntry> FindNetDevice(const std::vector<NetDeviceEntry>& entries, std::string_view guid,
                                            std::string_view mac);
