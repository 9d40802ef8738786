// The outside network device store, as the driver calls it: a component that
// hands out the store once it is ready, the store that finds a device by its
// GUID or MAC address, and the device that tells its current address. Here it
// is built into CoCreateInstance on Linux, and the in-process server
// qvnetdevstore on Windows (tools/qvnetdevstore); both answer from the table
// of net_device_table.h. The interfaces keep the outside component's slot
// layout, since callers reach the operations by their place in the table.
#pragma once

#include "platform/bstr.h"
#include "platform/unknown.h"

// {10DA4F3C-CC99-4190-BE4D-58330754E882}
inline constexpr CLSID CLSID_NetDeviceStoreComponent = {
    0x10DA4F3C, 0xCC99, 0x4190, {0xBE, 0x4D, 0x58, 0x33, 0x07, 0x54, 0xE8, 0x82}};
// {E040AEA9-88B3-4739-A611-B4FD773EF237}
inline constexpr IID IID_INetDeviceStoreSource = {
    0xE040AEA9, 0x88B3, 0x4739, {0xA6, 0x11, 0xB4, 0xFD, 0x77, 0x3E, 0xF2, 0x37}};
// {B9D74911-8BD9-4B28-A406-9997F4CE1F45}
inline constexpr IID IID_INetDeviceStore = {
    0xB9D74911, 0x8BD9, 0x4B28, {0xA4, 0x06, 0x99, 0x97, 0xF4, 0xCE, 0x1F, 0x45}};
// {ACDEDED4-1BCE-4A16-A349-14E25E51DA7B}
inline constexpr IID IID_INetDevice = {
    0xACDEDED4, 0x1BCE, 0x4A16, {0xA3, 0x49, 0x14, 0xE2, 0x5E, 0x51, 0xDA, 0x7B}};

// Results of the store beside S_OK.
inline constexpr HRESULT S_REDISCOVERED = 257;
inline constexpr HRESULT E_REDISCOVERY_MUTEX_FAIL = MakeHResult(0x8004FFFD);
inline constexpr HRESULT E_DEVICE_NOT_FOUND = MakeHResult(0x8004FFFE);

// Operations of the outside component that this system never calls: they keep
// the places of those it calls, and answer E_NOTIMPL.
struct NetDeviceStoreUnusedSlots3To6 : IUnknown {
    virtual HRESULT NotUsed3() { return E_NOTIMPL; }
    virtual HRESULT NotUsed4() { return E_NOTIMPL; }
    virtual HRESULT NotUsed5() { return E_NOTIMPL; }
    virtual HRESULT NotUsed6() { return E_NOTIMPL; }

protected:
    ~NetDeviceStoreUnusedSlots3To6() = default;
};

struct NetDeviceStoreUnusedSlots3To9 : NetDeviceStoreUnusedSlots3To6 {
    virtual HRESULT NotUsed7() { return E_NOTIMPL; }
    virtual HRESULT NotUsed8() { return E_NOTIMPL; }
    virtual HRESULT NotUsed9() { return E_NOTIMPL; }

protected:
    ~NetDeviceStoreUnusedSlots3To9() = default;
};

// Slot 7 hands out the store.
struct INetDeviceStoreSource : NetDeviceStoreUnusedSlots3To6 {
    // S_OK and an object that answers INetDeviceStore; E_PENDING while the
    // store is still being prepared (this one never is).
    virtual HRESULT GetStore(IUnknown** store) = 0;

protected:
    ~INetDeviceStoreSource() = default;
};

// Slot 10 finds a device.
struct INetDeviceStore : NetDeviceStoreUnusedSlots3To9 {
    // Finds the device by `guid` or else by `mac` (the other texts are not
    // used and may be null): S_OK and an object that answers INetDevice;
    // E_DEVICE_NOT_FOUND; E_REDISCOVERY_MUTEX_FAIL when the table stayed busy;
    // E_ACCESSDENIED when its folder or lock file is not this user's alone;
    // E_INVALIDARG when neither key is given or `device` is null; E_FAIL for a
    // table that cannot be read.
    virtual HRESULT Find(BSTR text1, BSTR text2, BSTR text3, BSTR text4, BSTR guid, BSTR mac, BSTR text7,
                         IUnknown** device) = 0;

protected:
    ~INetDeviceStore() = default;
};

// Slot 19 tells the address.
struct INetDevice : NetDeviceStoreUnusedSlots3To9 {
    virtual HRESULT NotUsed10() { return E_NOTIMPL; }
    virtual HRESULT NotUsed11() { return E_NOTIMPL; }
    virtual HRESULT NotUsed12() { return E_NOTIMPL; }
    virtual HRESULT NotUsed13() { return E_NOTIMPL; }
    virtual HRESULT NotUsed14() { return E_NOTIMPL; }
    virtual HRESULT NotUsed15() { return E_NOTIMPL; }
    virtual HRESULT NotUsed16() { return E_NOTIMPL; }
    virtual HRESULT NotUsed17() { return E_NOTIMPL; }
    virtual HRESULT NotUsed18() { return E_NOTIMPL; }
    // The device's current address, in a BSTR the caller frees; E_POINTER for
    // a null `address`, E_OUTOFMEMORY.
    virtual HRESULT get_Address(BSTR* address) = 0;

protected:
    ~INetDevice() = default;
};

// A new store component, asked for `riid`.
HRESULT CreateNetDeviceStoreComponent(REFIID riid, void** ppv);

// The store's objects alive now, components, stores and devices together:
// an in-process server can be unloaded only when there are none.
LONG NetDeviceStoreLiveObjects();
