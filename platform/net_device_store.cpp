#include "platform/net_device_store.h"

#include "platform/com_object.h"
#include "platform/net_device_table.h"

namespace {

std::string narrowed(BSTR text) { return NarrowToAnsi(std::u16string_view(text ? text : u"", SysStringLen(text))); }

class NetDevice final : public ComObject<INetDevice> {
public:
    explicit NetDevice(std::string address) : ComObject(IID_INetDevice), address_(std::move(address)) {}

    HRESULT get_Address(BSTR* address) override
    {
        if (!address) return E_POINTER;
        const std::u16string wide = WidenFromAnsi(address_);
        *address = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        return *address ? S_OK : E_OUTOFMEMORY;
    }

private:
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
        return CreateAndQuery<NetDevice>(IID_IUnknown, reinterpret_cast<void**>(device), found->address);
    }
};

class NetDeviceStoreSource final : public ComObject<INetDeviceStoreSource> {
public:
    NetDeviceStoreSource() : ComObject(IID_INetDeviceStoreSource) {}

    HRESULT GetStore(IUnknown** store) override
    {
        if (!store) return E_POINTER;
        return CreateAndQuery<NetDeviceStore>(IID_IUnknown, reinterpret_cast<void**>(store));
    }
};

} // namespace

HRESULT CreateNetDeviceStoreComponent(REFIID riid, void** ppv)
{
    return ComObject<INetDeviceStoreSource>::CreateAndQuery<NetDeviceStoreSource>(riid, ppv);
}
