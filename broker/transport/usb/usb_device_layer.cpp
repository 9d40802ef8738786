#include "broker/transport/usb/usb_device_layer.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "broker/transport/cdr/cdr_byte_order.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/os/os_mutex.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/usb/raw_device.h"
#include "broker/transport/usb/usb_limits.h"
#include "broker/transport/usb/usbiop_profile.h"
#include "platform/device_file.h"
#include "platform/device_io_control.h"
#include "platform/last_error.h"
#include "platform/win32_error.h"

namespace {

struct Tables {
    Tables() { mutex.create(); }
    MSD_Mutex mutex;
    std::map<int32_t, int32_t> kinds;
    std::map<int32_t, RawDevice*> open;
    // In the order recorded; none of them is open.
    std::vector<RawDevice*> recorded;
};

Tables& tables()
{
    static Tables made;
    return made;
}

struct Counter {
    Counter() { mutex.create(); }
    MSD_Mutex mutex;
    int32_t next = 0;
};

Counter& counter()
{
    static Counter made;
    return made;
}

// The open device of `handle`, or null.
RawDevice* openDevice(int32_t handle)
{
    Tables& t = tables();
    MSD_MutexGuard guard(&t.mutex);
    auto found = t.open.find(handle);
    return found != t.open.end() ? found->second : nullptr;
}

// The handle's binding kind, or 0 when it is not open.
int32_t kindOf(int32_t handle)
{
    Tables& t = tables();
    MSD_MutexGuard guard(&t.mutex);
    auto found = t.kinds.find(handle);
    return found != t.kinds.end() ? found->second : 0;
}

void closeAndFree(RawDevice* device)
{
    if (device->os_handle() != INVALID_HANDLE_VALUE) CloseHandle(device->os_handle());
    delete device;
}

// Empties every table; the devices are freed, open ones closed first.
void dropAll()
{
    Tables& t = tables();
    std::vector<RawDevice*> gone;
    {
        MSD_MutexGuard guard(&t.mutex);
        for (auto& entry : t.open) gone.push_back(entry.second);
        gone.insert(gone.end(), t.recorded.begin(), t.recorded.end());
        t.open.clear();
        t.recorded.clear();
        t.kinds.clear();
    }
    for (RawDevice* device : gone) closeAndFree(device);
}

// One overlapped read or write on `file`, waited for: 1 with *count, else 0.
template <class Start>
int transfer(HANDLE file, uint32_t* count, Start start)
{
    Event event(Event::Reset::Automatic, false);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.ForOverlapped();
    DWORD moved = 0;
    if (start(&moved, &overlapped)) {
        *count = moved;
        return 1;
    }
    if (GetLastError() != static_cast<DWORD>(ERROR_IO_PENDING)) return 0;
    if (!GetOverlappedResult(file, &overlapped, &moved, TRUE)) return 0;
    *count = moved;
    return 1;
}

int readOnce(HANDLE file, unsigned char* buffer, uint32_t size, uint32_t* count)
{
    return transfer(file, count, [&](DWORD* moved, OVERLAPPED* overlapped) {
        return ReadFile(file, buffer, size, moved, overlapped);
    });
}

int writeOnce(HANDLE file, const unsigned char* buffer, uint32_t size, uint32_t* count)
{
    return transfer(file, count, [&](DWORD* moved, OVERLAPPED* overlapped) {
        return WriteFile(file, buffer, size, moved, overlapped);
    });
}

// Reads exactly `size` octets, in as many transfers as the device splits
// them into; 0 when a read fails or too many transfers come empty.
int readAll(HANDLE file, unsigned char* buffer, uint32_t size)
{
    uint32_t got = 0;
    uint32_t empty = 0;
    while (got < size) {
        uint32_t count = 0;
        if (!readOnce(file, buffer + got, size - got, &count)) return 0;
        if (count == 0 && ++empty > kRootReadMaxEmptyTransfers) return 0;
        got += count;
    }
    return 1;
}

void sendTimeouts(HANDLE file)
{
    DWORD timeouts[3] = {kRawDeviceReadTimeoutSeconds, kRawDeviceWriteTimeoutSeconds, kRawDeviceEventTimeoutSeconds};
    DWORD returned = 0;
    if (!DeviceIoControl(file, IOCTL_SET_TIMEOUT, timeouts, kSetTimeoutInputSize, nullptr, 0, &returned, nullptr)) {
        std::printf("Error from DeviceIoControl [%d]\n", static_cast<int>(HRESULT_FROM_WIN32(GetLastError())));
        std::fflush(stdout);
    }
}

HANDLE openPath(const _Nembro_String& path)
{
    if (path.is_null()) return INVALID_HANDLE_VALUE;
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_SYSTEM, nullptr);
}

int32_t rawOpen(const UsbDeviceBinding& binding)
{
    if (binding.data == nullptr) return -1;
    const RawDevice key(binding.identity, _Nembro_String(), *static_cast<const UsbIOP::ListeningPoint*>(binding.data));
    RawDevice* device = nullptr;
    Tables& t = tables();
    {
        MSD_MutexGuard guard(&t.mutex);
        for (auto it = t.recorded.begin(); it != t.recorded.end(); ++it) {
            if ((*it)->same_raw_device(key)) {
                device = *it;
                t.recorded.erase(it);
                break;
            }
        }
    }
    if (device == nullptr) return -1;
    const HANDLE file = openPath(device->path());
    if (file == INVALID_HANDLE_VALUE) {
        // The device was taken out of the list: it is of no further use.
        delete device;
        return -1;
    }
    sendTimeouts(file);
    device->set_os_handle(file);
    const int32_t handle = UsbDev_NextHandle();
    try {
        MSD_MutexGuard guard(&t.mutex);
        t.open.emplace(handle, device);
    } catch (const std::bad_alloc&) {
        closeAndFree(device);
        return -1;
    }
    return handle;
}

// The exchange on an opened path: the request, the length, the text.
int exchange(HANDLE file, const _Nembro_String& path, char* buffer, uint32_t bufferSize)
{
    _IOP_SequenceOutStream request(GIOP::kMessageHeaderSize);
    if (!GIOP::MessageHeader(CDR::NativeByteOrder, GIOP::GetObjectReference).encode(request) ||
        !request.write_ulong(0))
        return 0;
    uint32_t written = 0;
    if (!writeOnce(file, request.octets(), request.octet_count(), &written) || written != request.octet_count())
        return 0;
    unsigned char lengthOctets[4] = {};
    if (!readAll(file, lengthOctets, sizeof lengthOctets)) return 0;
    _IOP_SequenceInStream lengthIn(sizeof lengthOctets, lengthOctets);
    lengthIn.set_byte_order(0);
    uint32_t length = 0;
    if (!lengthIn.read_ulong(&length)) return 0;
    if (bufferSize == 0 || length > bufferSize - 1) return 0;
    if (!readAll(file, reinterpret_cast<unsigned char*>(buffer), length)) return 0;
    // The caller reads up to the first NUL: one follows the text whatever the
    // buffer held before.
    buffer[length] = '\0';
    _IOP_IOR* record = nullptr;
    if (!_IOP_IOR::from_string(_Nembro_String(buffer, static_cast<int32_t>(std::strlen(buffer))), &record) ||
        record == nullptr)
        return 1;
    int result = 1;
    for (_IOP_ProfileIter it = record->profiles_with_tag(kUsbProfileTag);;) {
        _IOP_Profile* profile = nullptr;
        if (!it.get_ptr(&profile)) break;
        result = 0;
        if (_UsbIOP_Profile* usb = _UsbIOP_Profile::narrow(*profile)) {
            result = RawDev_Register(*usb, path);
            break;
        }
        it.next();
    }
    record->_release();
    return result;
}

} // namespace

int UsbDev_Init()
{
    dropAll();
    return 1;
}

int UsbDev_Term()
{
    dropAll();
    return 1;
}

int32_t UsbDev_Open(const UsbDeviceBinding& binding)
{
    if (binding.kind != kUsbBindingRaw) return -1;
    const int32_t handle = rawOpen(binding);
    if (handle == -1) return -1;
    Tables& t = tables();
    try {
        MSD_MutexGuard guard(&t.mutex);
        t.kinds.emplace(handle, binding.kind);
    } catch (const std::bad_alloc&) {
        UsbDev_Close(handle);
        return -1;
    }
    return handle;
}

int UsbDev_Close(int32_t handle)
{
    RawDevice* device = nullptr;
    Tables& t = tables();
    {
        MSD_MutexGuard guard(&t.mutex);
        auto kind = t.kinds.find(handle);
        if (kind == t.kinds.end()) return 0;
        t.kinds.erase(kind);
        auto found = t.open.find(handle);
        if (found != t.open.end()) {
            device = found->second;
            t.open.erase(found);
        }
    }
    if (device != nullptr) closeAndFree(device);
    return 1;
}

int UsbDev_Read(int32_t handle, unsigned char* buffer, uint32_t size, uint32_t* count)
{
    *count = 0;
    if (kindOf(handle) != kUsbBindingRaw) return 0;
    RawDevice* device = openDevice(handle);
    if (device == nullptr) return 0;
    return readOnce(device->os_handle(), buffer, size, count);
}

int UsbDev_Write(int32_t handle, const unsigned char* buffer, uint32_t size, uint32_t* count)
{
    if (kindOf(handle) != kUsbBindingRaw) return 0;
    RawDevice* device = openDevice(handle);
    if (device == nullptr) return 0;
    uint32_t moved = 0;
    const int result = writeOnce(device->os_handle(), buffer, size, &moved);
    if (result) *count = moved;
    device->release_buffer();
    return result;
}

int UsbDev_GetBuffer(int32_t handle, unsigned char** buffer, int32_t* size)
{
    if (kindOf(handle) != kUsbBindingRaw) return 0;
    RawDevice* device = openDevice(handle);
    if (device == nullptr) return 0;
    device->get_buffer(buffer, size);
    return 1;
}

int UsbDev_GetObjectReference(int32_t kind, const _Nembro_String& path, char* buffer, uint32_t bufferSize)
{
    if (kind != kUsbBindingRaw || buffer == nullptr) return 0;
    const HANDLE file = openPath(path);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const int result = exchange(file, path, buffer, bufferSize);
    CloseHandle(file);
    return result;
}

int32_t UsbDev_NextHandle()
{
    Counter& c = counter();
    MSD_MutexGuard guard(&c.mutex);
    return c.next++;
}

int RawDev_Register(const _UsbIOP_Profile& profile, const _Nembro_String& path)
{
    const UsbListeningPoints points = profile.listening_points();
    if (points.length() == 0) return 0;
    auto* device = new (std::nothrow) RawDevice(profile.identity(), path, points[0]);
    if (device == nullptr) return 0;
    Tables& t = tables();
    try {
        MSD_MutexGuard guard(&t.mutex);
        t.recorded.push_back(device);
    } catch (const std::bad_alloc&) {
        delete device;
        return 0;
    }
    return 1;
}
