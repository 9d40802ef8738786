/*
 * Settles which address to use for a network device and stores it again as its port ID. A static
 * address wins; otherwise a stored host name is kept, while a numeric or missing address is looked
 * up in the device store by GUID and then by MAC address. Whether the port ID came from the user's
 * settings is remembered from the read to the write, so that the new value lands where the next
 * read looks first. The result tells how the address was come by, not whether it was written back.
 */
#include "driver/net_rediscovery.h"

#include <algorithm>
#include <vector>

#include "driver/ansi_text.h"
#include "driver/driver_limits.h"
#include "driver/driver_log_levels.h"
#include "driver/registry_data.h"
#include "platform/ansi_code_page.h"
#include "platform/com_class_table.h"
#include "platform/tick_count.h"

namespace {

constexpr char kPortIdValue[] = "PortID";

// `foundInSettings` later tells UpdateParameters which place to write to.
struct AddressRead {
    std::string address;
    bool foundInSettings = false;
};

// The per-user subkey first, then the device data key.
AddressRead GetSettingsOrDeviceData(CLog& log, const DeviceSettingsPlaces& places, const char* valueName, size_t room)
{
    AddressRead read;
    if (GetRegistryData(log, places.settingsKey, places.settingsSubkey, valueName, room, &read.address) == S_OK) {
        read.foundInSettings = true;
        return read;
    }
    // The outcome of this second read isn't passed on; callers judge by whether the address is
    // empty.
    GetRegistryData(log, places.classKey, places.deviceDataPath, valueName, room, &read.address);
    return read;
}

std::string ReadDeviceData(CLog& log, const DeviceSettingsPlaces& places, const char* valueName,
                           const char* logLabel)
{
    std::string text;
    GetRegistryData(log, places.classKey, places.deviceDataPath, valueName, kAddressTextRoom, &text);
    log.Print(kProgressLevel, "%s %s", logLabel, text.c_str());
    return text;
}

bool IsDottedNumber(const std::string& address)
{
    return std::all_of(address.begin(), address.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The device's address as the ANSI code page writes it; empty when it does
// not fit the room or the code page cannot show it exactly, since a
// look-alike would name another device.
std::string AddressOf(CLog& log, IUnknown* found)
{
    ComPtr<INetDevice> device;
    UniqueBstr wide;
    BSTR address = nullptr;
    // The order matters: each step runs only if the one before succeeded, and `wide` takes over
    // the string before its length is read, so every later return frees it.
    if (FAILED(found->QueryInterface(IID_INetDevice, device.put())) || FAILED(device->get_Address(&address)) ||
        !(wide = UniqueBstr(address)) || SysStringLen(wide.get()) == 0) {
        log.PrintString(kProgressLevel, "get_Address FAILED");
        return {};
    }
    const std::optional<NarrowText> narrow = NarrowedText(wide.get());
    // The room counts the closing NUL, so a text of exactly kAddressTextRoom characters is already
    // too long.
    if (!narrow || !narrow->exact || narrow->text.size() >= kAddressTextRoom) {
        log.PrintString(kProgressLevel, "get_Address FAILED");
        return {};
    }
    log.Print(kProgressLevel, "get_Address returned: %s", narrow->text.c_str());
    return narrow->text;
}

// `text` widened from the ANSI code page into a system text; null when it
// cannot be converted or the memory cannot be had.
UniqueBstr WidenedText(const std::string& text)
{
    // With a length of -1 the count includes the NUL: an empty text gives 1, so 0 can only mean a
    // failure.
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (units <= 0) return nullptr;
    std::vector<OLECHAR> wide(static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), units) == 0) return nullptr;
    return UniqueBstr(SysAllocString(wide.data()));
}

// Asks the store by GUID, then by MAC address; the last Find's result.
HRESULT Rediscover(CLog& log, const std::string& guid, const std::string& mac, std::string* address)
{
    ComPtr<INetDeviceStore> store;
    const HRESULT created = CreateNetDeviceStore(kNetDeviceStoreTimeoutMs, &store);
    // Compared with S_OK because kStoreTimedOut is a positive Win32 code, which FAILED would let
    // through as a success with no store to call.
    if (created != S_OK) return created;
    log.PrintString(kProgressLevel, "Able to access pINetDeviceStore");

    const UniqueBstr empty(SysAllocStringLen(nullptr, 0));
    auto find = [&](const std::string& key, bool byGuid, ComPtr<IUnknown>* device) {
        const UniqueBstr text = WidenedText(key);
        // The allocations are checked here, so a shortage of memory comes out as a failed search
        // and not as a search with a null key.
        if (!empty || !text) return E_OUTOFMEMORY;
        BSTR e = empty.get();
        return store->Find(e, e, e, e, byGuid ? text.get() : e, byGuid ? e : text.get(), e, reinterpret_cast<IUnknown**>(device->put()));
    };

    // Stays E_FAIL when both keys are empty, as no search is made then.
    HRESULT result = E_FAIL;
    ComPtr<IUnknown> device;
    if (!guid.empty()) {
        result = find(guid, true, &device);
        log.PrintString(kProgressLevel, SUCCEEDED(result) ? "Find by GUID SUCCEEDED" : "Find by GUID FAILED");
    }
    if (FAILED(result) && !mac.empty()) {
        log.PrintString(kProgressLevel, "Find by GUID FAILED, trying MAC");
        result = find(mac, false, &device);
        log.PrintString(kProgressLevel, SUCCEEDED(result) ? "Find by MAC SUCCEEDED" : "Find by MAC FAILED");
    }
    // A device that answers no address leaves the one read before.
    if (SUCCEEDED(result) && device)
        if (std::string found = AddressOf(log, device.get()); !found.empty()) *address = std::move(found);
    // Can be a success although `*address` is unchanged, when the device found gave no usable
    // address.
    return result;
}

// 0, or 256 when the last place refused the write too; E_INVALIDARG for no
// address.
HRESULT UpdateParameters(const DeviceSettingsPlaces& places, const std::string& address, bool foundInSettings)
{
    if (address.empty()) return E_INVALIDARG;
    // The settings are read before the class key, so a value found there has to be replaced there:
    // a new one under the class key would stay hidden behind the old one.
    if (foundInSettings) {
        WriteRegistryString(places.settingsKey, places.settingsSubkey, kPortIdValue, address);
        return S_OK;
    }
    if (WriteRegistryString(places.classKey, places.deviceDataPath, kPortIdValue, address) == S_OK) return S_OK;
    // No right to write the machine's class key: the user's settings keep it.
    return WriteRegistryString(places.settingsKey, places.settingsSubkey, kPortIdValue, address) == S_OK ? S_OK
                                                                                                          : 256;
}

}  // namespace

// The results are listed one by one because SUCCEEDED would also accept kStoreTimedOut, which
// brings no address.
bool RediscoveryGivesAddress(HRESULT result)
{
    return result == S_OK || result == 256 || result == S_REDISCOVERED || result == S_DNS_ASSUMED ||
           result == S_STATIC_IP_ASSUMED;
}

HRESULT CreateNetDeviceStore(DWORD timeoutMs, ComPtr<INetDeviceStore>* store)
{
    const DWORD start = GetTickCount();
    ComPtr<INetDeviceStoreSource> source;
    HRESULT hr = CoCreateInstance(CLSID_NetDeviceStoreComponent, nullptr, CLSCTX_ALL, IID_INetDeviceStoreSource,
                                  source.put());
    if (FAILED(hr)) return hr;
    // The time is checked after each attempt, so the store is asked at least once even with a
    // time-out of 0, and the call can overrun by a pause and the length of an attempt.
    for (;;) {
        ComPtr<IUnknown> object;
        hr = source->GetStore(reinterpret_cast<IUnknown**>(object.put()));
        if (SUCCEEDED(hr)) return object->QueryInterface(IID_INetDeviceStore, store->put());
        if (hr == E_PENDING) Sleep(kNetDeviceStorePauseMs);
        if (TicksBetween(start, GetTickCount()) > timeoutMs) return kStoreTimedOut;
    }
}

NetworkPortID GetNetworkPortID(CLog& log, const DeviceSettingsPlaces& places)
{
    log.PrintString(kProgressLevel, "Entry:   GetNetworkPortID");
    AddressRead portId = GetSettingsOrDeviceData(log, places, kPortIdValue, kAddressTextRoom);
    log.Print(kProgressLevel, "GetRegistryData (PORT_ID): %s", portId.address.c_str());
    // Only the address is moved out; `portId.foundInSettings` is still needed for the write at the
    // end.
    NetworkPortID found{std::move(portId.address), E_FAIL};

    const std::string staticIp = ReadDeviceData(log, places, "StaticIP", "GetRegistryData (STATIC_IP):");
    if (!staticIp.empty()) {
        found.address = staticIp;
        found.result = S_STATIC_IP_ASSUMED;
    } else {
        const std::string guid = ReadDeviceData(log, places, "GUID", "GetRegistryData (GUID):");
        const std::string mac = ReadDeviceData(log, places, "MAC", "GetRegistryData (MAC):");
        const bool searchKey = !guid.empty() || !mac.empty();
        if (!searchKey && found.address.empty()) {
            log.PrintString(kProgressLevel, "E_NO_NETWORK_DATA");
            found.result = E_NO_NETWORK_DATA;
        } else if (!searchKey) {
            log.Print(kProgressLevel, "S_STATIC_IP_ASSUMED, StaticIP: %s", found.address.c_str());
            found.result = S_STATIC_IP_ASSUMED;
        } else if (found.address.empty() || IsDottedNumber(found.address)) {
            found.result = Rediscover(log, guid, mac, &found.address);
        } else {
            log.Print(kProgressLevel, "S_DNS_ASSUMED, HostName: %s", found.address.c_str());
            found.result = S_DNS_ASSUMED;
        }
    }

    log.PrintString(kProgressLevel, "Entry:   UpdateParameters");
    // Every branch comes through here. After a failed search this writes the old address again, a
    // static address becomes the port ID too, and an empty one is refused, so a stored value is
    // not wiped. The outcome of the write doesn't alter `found.result`.
    UpdateParameters(places, found.address, portId.foundInSettings);
    log.PrintString(kProgressLevel, "Exit:    UpdateParameters");
    log.PrintString(kProgressLevel, "Exit:    GetNetworkPortID");
    return found;
}
