/*
 * Answers device lookups through three COM objects made in turn: the source hands out a store, the
 * store's Find reads the table and picks an entry, and a device object carries that entry's
 * address. Keys are narrowed to the ANSI code page on the way in, and the address is widened on
 * the way out. All three classes hold a LiveObject, so one shared counter tells how many are left.
 */
#include "platform/net_device_store.h"

#include <atomic>

#include "platform/ansi_code_page.h"
#include "platform/com_object.h"
#include "platform/net_device_table.h"

namespace {

std::atomic<LONG> g_liveObjects{0};

// Counts its object among the store's live ones while it lives.
class LiveObject {
public:
    LiveObject() { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
    // Pairs with the acquire load in NetDeviceStoreLiveObjects: a caller that reads zero also sees
    // what was done before the counts dropped. The increment publishes nothing, so relaxed order
    // is enough there.
    ~LiveObject() { g_liveObjects.fetch_sub(1, std::memory_order_release); }
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;
};

// A search key in the ANSI code page; a unit that the code page lacks becomes
// its default character, which no key of the table holds.
std::string narrowed(BSTR text)
{
    const int units = static_cast<int>(SysStringLen(text));
    if (units == 0) return {};
    // The first call only measures; the second must fill exactly that many bytes, or the key
    // counts as empty.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    return WideCharToMultiByte(CP_ACP, 0, text, units, out.data(), bytes, nullptr, nullptr) == bytes ? out
                                                                                                       : std::string();
}

class NetDevice final : public ComObject<INetDevice> {
public:
    explicit NetDevice(std::string address) : ComObject(IID_INetDevice), address_(std::move(address)) {}

    HRESULT get_Address(BSTR* address) override
    {
        if (!address) return E_POINTER;
        *address = nullptr;
        // Table addresses are never empty, and every byte of the code page widens.
        const int bytes = static_cast<int>(address_.size());
        const int units = MultiByteToWideChar(CP_ACP, 0, address_.data(), bytes, nullptr, 0);
        if (units <= 0) return E_FAIL;
        // Owns the text until release(), so a failed conversion below frees it and leaves the
        // caller's pointer null.
        UniqueBstr text(SysAllocStringLen(nullptr, static_cast<UINT>(units)));
        if (!text) return E_OUTOFMEMORY;
        if (MultiByteToWideChar(CP_ACP, 0, address_.data(), bytes, text.get(), units) != units) return E_FAIL;
        *address = text.release();
        return S_OK;
    }

private:
    // Declared before address_ and so destroyed after it: the object still counts while its text
    // is being freed.
    LiveObject live_;
    std::string address_;
};

class NetDeviceStore final : public ComObject<INetDeviceStore> {
public:
    NetDeviceStore() : ComObject(IID_INetDeviceStore) {}

    HRESULT Find(BSTR, BSTR, BSTR, BSTR, BSTR guid, BSTR mac, BSTR, IUnknown** device) override
    {
        if (!device) return E_INVALIDARG;
        *device = nullptr;
        const std::string guidText = narrowed(guid), macText = narrowed(mac);
        // A key that could not be narrowed is empty too and counts as not given; one usable key is
        // enough.
        if (guidText.empty() && macText.empty()) return E_INVALIDARG;
        std::vector<NetDeviceEntry> entries;
        switch (ReadNetDeviceTable(entries)) {
        case NetDeviceTableStatus::Ok: break;
        case NetDeviceTableStatus::Busy: return E_REDISCOVERY_MUTEX_FAIL;
        case NetDeviceTableStatus::Denied: return E_ACCESSDENIED;
        default: return E_FAIL;
        }
        std::optional<NetDeviceEntry> found = FindNetDevice(entries, guidText, macText);
        if (!found) return E_DEVICE_NOT_FOUND;
        // The device keeps the address found now. A later change of the table reaches the caller
        // only through another Find.
        return CreateAndQuery<NetDevice>(IID_IUnknown, reinterpret_cast<void**>(device), found->address);
    }

private:
    LiveObject live_;
};

class NetDeviceStoreSource final : public ComObject<INetDeviceStoreSource> {
public:
    NetDeviceStoreSource() : ComObject(IID_INetDeviceStoreSource) {}

    HRESULT GetStore(IUnknown** store) override
    {
        if (!store) return E_POINTER;
        return CreateAndQuery<NetDeviceStore>(IID_IUnknown, reinterpret_cast<void**>(store));
    }

private:
    LiveObject live_;
};

} // namespace

LONG NetDeviceStoreLiveObjects() { return g_liveObjects.load(std::memory_order_acquire); }

HRESULT CreateNetDeviceStoreComponent(REFIID riid, void** ppv)
{
    return ComObject<INetDeviceStoreSource>::CreateAndQuery<NetDeviceStoreSource>(riid, ppv);
}
