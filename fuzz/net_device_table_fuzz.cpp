// The network device table as its file holds it: the input is the file's
// text. A table that parses keeps every field rule and bound, and writing it
// out and reading it again gives the same entries.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/net_device_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxNetDeviceTableBytes) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<NetDeviceEntry> entries;
    if (ParseNetDeviceTable(text, entries) != NetDeviceTableStatus::Ok) return 0;
    if (entries.size() > kMaxNetDeviceEntries) abort();
    for (const NetDeviceEntry& e : entries) {
        if (e.address.empty() || e.address.size() > kMaxNetDeviceAddressLength) abort();
        if (e.guid.size() > kMaxNetDeviceKeyLength || e.mac.size() > kMaxNetDeviceKeyLength) abort();
        if (e.guid.empty() && e.mac.empty()) abort();
    }
    std::vector<NetDeviceEntry> again;
    if (ParseNetDeviceTable(FormatNetDeviceTable(entries), again) != NetDeviceTableStatus::Ok || again != entries)
        abort();
    return 0;
}
