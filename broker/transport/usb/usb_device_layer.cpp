/*
 * Opens raw USB devices by path and moves octets over them under integer handles. Control starts
 * with UsbDev_GetObjectReference, which asks a device for its reference text and, through
 * RawDev_Register, records the device and its path. UsbDev_Open then takes the matching record,
 * opens the path and files the device under a new handle, which the read, write, buffer and close
 * calls look up. The tables are shared under one mutex, held for lookups and changes but not for
 * device I/O. A record serves one open, so another open of the device needs another exchange.
 */
#include "broker/transport/usb/usb_device_layer.h"

#include <algorithm>
#include <chrono>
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
#include "broker/transport/transport_limits.h"
#include "broker/transport/usb/raw_device.h"
#include "broker/transport/usb/usb_limits.h"
#include "broker/transport/usb/usbiop_profile.h"
#include "diag/log.h"
#include "platform/device_file.h"
#include "platform/device_io_control.h"
#include "platform/last_error.h"
#include "platform/overlapped.h"
#include "platform/timeout_scale.h"
#include "platform/win32_error.h"

namespace {

// A handle is in both maps while it is usable: `open` gives the device and `kinds` marks the
// handle as opened. The tables own their devices, so a RawDevice taken out must be filed again or
// freed by whoever took it.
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
    // The pointers are gathered under the lock and freed after it, so other callers do not wait
    // while handles close.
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

using Clock = std::chrono::steady_clock;

// One read or write within `waitMs`: 1 with *count, else 0 with *count 0.
template <class Start>
int transfer(HANDLE file, DWORD waitMs, uint32_t* count, Start start)
{
    DWORD moved = 0;
    const BOOL done = RunOverlapped(file, waitMs, &moved, start);
    *count = done ? moved : 0;
    return done ? 1 : 0;
}

int readOnce(HANDLE file, unsigned char* buffer, uint32_t size, DWORD waitMs, uint32_t* count)
{
    return transfer(file, waitMs, count,
                    [&](OVERLAPPED* overlapped) { return ReadFile(file, buffer, size, nullptr, overlapped); });
}

int writeOnce(HANDLE file, const unsigned char* buffer, uint32_t size, DWORD waitMs, uint32_t* count)
{
    return transfer(file, waitMs, count,
                    [&](OVERLAPPED* overlapped) { return WriteFile(file, buffer, size, nullptr, overlapped); });
}

// What is left of the root exchange's whole bound for its next step, at most
// one receive's bound; 0 once the whole bound has gone.
DWORD rootStepWait(Clock::time_point deadline)
{
    // Rounding up keeps a last fraction of a millisecond as 1 instead of 0, which readAll takes as
    // time gone. With 6000 ms left the step gets 2000, with 500 left it gets 500, and past the
    // deadline it gets 0.
    const int64_t left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<DWORD>(std::min<int64_t>(left, kRootReferenceReceiveMilliseconds));
}

// Reads exactly `size` octets of the root answer, in as many transfers as
// the device splits them into, all by `deadline`: a device that trickles its
// answer must hold the caller no longer than one that stays silent. 0 when a
// read fails, the deadline passes or too many transfers come empty.
int readAll(HANDLE file, unsigned char* buffer, uint32_t size, Clock::time_point deadline)
{
    uint32_t got = 0;
    uint32_t empty = 0;
    while (got < size) {
        const DWORD waitMs = rootStepWait(deadline);
        uint32_t count = 0;
        if (waitMs == 0 || !readOnce(file, buffer + got, size - got, waitMs, &count)) return 0;
        // Empty transfers are counted over the whole call, not in a row. An empty one leaves `got`
        // unchanged, so this limit ends the loop before the deadline when a device keeps answering
        // at once with nothing.
        if (count == 0 && ++empty > kRootReadMaxEmptyTransfers) return 0;
        got += count;
    }
    return 1;
}

// The driver's time-outs as this process scales them.
TransferWaits scaledWaits()
{
    const double scale = TimeoutScaleFromEnvironment();
    const auto milliseconds = [scale](DWORD seconds) {
        // INFINITE would mean a wait without end, so a large scale stops one below it.
        return static_cast<DWORD>(std::min<int64_t>(ScaledTimeout(seconds, scale).count(), INFINITE - 1));
    };
    return {milliseconds(kRawDeviceReadTimeoutSeconds), milliseconds(kRawDeviceWriteTimeoutSeconds)};
}

// A refusal does not fail the open: the device keeps the time-outs it had,
// and every wait of the layer is bounded by its own.
void sendTimeouts(HANDLE file, const TransferWaits& waits)
{
    DWORD timeouts[3] = {kRawDeviceReadTimeoutSeconds, kRawDeviceWriteTimeoutSeconds, kRawDeviceEventTimeoutSeconds};
    DWORD returned = 0;
    const BOOL agreed = RunOverlapped(file, waits.read, &returned, [&](OVERLAPPED* overlapped) {
        return DeviceIoControl(file, IOCTL_SET_TIMEOUT, timeouts, kSetTimeoutInputSize, nullptr, 0, nullptr,
                               overlapped);
    });
    if (!agreed)
        GlobalLog.Print(kLogErrorCategory, "Error from DeviceIoControl [%d]",
                        static_cast<int>(HRESULT_FROM_WIN32(GetLastError())));
}

HANDLE openPath(const _Nembro_String& path)
{
    if (path.is_null()) return INVALID_HANDLE_VALUE;
    // A share mode of 0 makes the open exclusive: while this handle lives, another open of the
    // path fails. FILE_FLAG_OVERLAPPED is needed by the overlapped transfers, which bound their
    // waits.
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_SYSTEM, nullptr);
}

int32_t rawOpen(const UsbDeviceBinding& binding)
{
    if (binding.data == nullptr) return -1;
    // The key exists only for same_raw_device, which ignores the path, so the path is left empty.
    // The cast relies on the caller having set kind 1 and data of that type.
    const RawDevice key(binding.identity, _Nembro_String(), *static_cast<const UsbIOP::ListeningPoint*>(binding.data));
    RawDevice* device = nullptr;
    Tables& t = tables();
    {
        MSD_MutexGuard guard(&t.mutex);
        for (auto it = t.recorded.begin(); it != t.recorded.end(); ++it) {
            if ((*it)->same_raw_device(key)) {
                device = *it;
                // Taking the record out under the lock gives this call sole ownership, so two
                // opens cannot get the same device. When several records match, the oldest is
                // used.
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
    const TransferWaits waits = scaledWaits();
    sendTimeouts(file, waits);
    device->set_os_handle(file, waits);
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

// The exchange on an opened path: the request, the length, the text, the
// whole of it within the bound the exchange has over TCP.
int exchange(HANDLE file, const _Nembro_String& path, char* buffer, uint32_t bufferSize)
{
    // One deadline covers every step, so time spent on the write is taken from the reads: 3 times
    // 2000, or 6000 ms, in total.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kRootReferenceExchangeMilliseconds);
    _IOP_SequenceOutStream requestOut(GIOP::kMessageHeaderSize);
    if (!GIOP::MessageHeader(CDR::NativeByteOrder, GIOP::GetObjectReference).encode(requestOut) ||
        !requestOut.write_ulong(0))
        return 0;
    uint32_t written = 0;
    if (!writeOnce(file, requestOut.octets(), requestOut.octet_count(), rootStepWait(deadline), &written) ||
        written != requestOut.octet_count())
        return 0;
    unsigned char lengthOctets[4] = {};
    if (!readAll(file, lengthOctets, sizeof lengthOctets, deadline)) return 0;
    _IOP_SequenceInStream lengthIn(sizeof lengthOctets, lengthOctets);
    lengthIn.set_byte_order(0);
    uint32_t length = 0;
    if (!lengthIn.read_ulong(&length)) return 0;
    // The text and its NUL must both fit: a buffer of 1024 octets takes a length of at most 1023.
    // Testing for 0 first keeps bufferSize - 1 from wrapping to the largest unsigned value.
    if (bufferSize == 0 || length > bufferSize - 1) return 0;
    if (!readAll(file, reinterpret_cast<unsigned char*>(buffer), length, deadline)) return 0;
    // The caller reads up to the first NUL: one follows the text whatever the
    // buffer held before.
    buffer[length] = '\0';
    _IOP_IOR* record = nullptr;
    // Text that does not decode still counts as a success with nothing recorded: the caller has
    // the text in its buffer.
    if (!_IOP_IOR::from_string(_Nembro_String(buffer, static_cast<int32_t>(std::strlen(buffer))), &record) ||
        record == nullptr)
        return 1;
    int result = 1;
    for (_IOP_ProfileIter it = record->profiles_with_tag(kUsbProfileTag);;) {
        _IOP_Profile* profile = nullptr;
        if (!it.get_ptr(&profile)) break;
        // A USB-tagged profile exists, so the result is now 0 unless one narrows to the USB class
        // and is recorded. Without such a profile the loop leaves the result at 1. Only the first
        // that narrows is tried.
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
    // Whatever an earlier use left is dropped, open handles included. The handle counter is not
    // reset, so an old number does not come to mean a new device.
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
        // Both entries go under one lock, so of two closes of a handle one frees the device and
        // the other returns 0.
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
    return readOnce(device->os_handle(), buffer, size, device->waits().read, count);
}

int UsbDev_Write(int32_t handle, const unsigned char* buffer, uint32_t size, uint32_t* count)
{
    if (kindOf(handle) != kUsbBindingRaw) return 0;
    RawDevice* device = openDevice(handle);
    if (device == nullptr) return 0;
    uint32_t moved = 0;
    const int result = writeOnce(device->os_handle(), buffer, size, device->waits().write, &moved);
    if (result) *count = moved;
    // The lent buffer is freed whether the write succeeded or not, so a `buffer` that came from
    // UsbDev_GetBuffer must not be used afterwards; the next message has to borrow anew.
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
    // The path is open exclusively, so it is closed before the caller can go on to UsbDev_Open,
    // which opens it again.
    CloseHandle(file);
    return result;
}

int32_t UsbDev_NextHandle()
{
    Counter& c = counter();
    MSD_MutexGuard guard(&c.mutex);
    // Handles start at 0 and count up, which leaves -1 for failure.
    return c.next++;
}

int RawDev_Register(const _UsbIOP_Profile& profile, const _Nembro_String& path)
{
    const UsbListeningPoints points = profile.listening_points();
    if (points.length() == 0) return 0;
    // Only the first listening point is recorded, so UsbDev_Open finds the device just by that
    // interface. Earlier records are not searched, and a device registered twice has two.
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
