// The bottom of the USB transport: opens device channels through the
// still-image driver by the device path that a root-reference exchange
// recorded, reads and writes them, and hands out small handle numbers in
// place of operating-system handles. Handle numbers increase from 0 and are
// never reused; -1 means no handle. Only raw USB channels (kind 1) open.
// The tables are process-wide and guarded: calls come on any host thread.
// No request waits longer than its bound, whatever the device does: one
// that runs out is cancelled, and the call returns once the system has let
// go of its buffer, with ERROR_SEM_TIMEOUT as the last error.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/usb/usb_device_binding.h"

class _UsbIOP_Profile;

// Forgets every handle and recorded device; open devices are closed and
// every device object is freed. Both give 1.
int UsbDev_Init();
int UsbDev_Term();

// Kind 1: the recorded device matching the binding is opened, sent the
// driver's time-outs (a refusal is logged and the open stands) and its new
// handle returned; any other kind, no matching device or a failed open: -1.
// The time-out scale of the moment bounds the handle's transfers.
int32_t UsbDev_Open(const UsbDeviceBinding& binding);
// 1 when an open handle was closed (its device freed); 0 for a handle that
// is not open.
int UsbDev_Close(int32_t handle);
// One transfer of up to `size` octets within the driver's read time-out; 1
// with *count set, 0 for a handle that is not open or a failed transfer
// (*count is then 0).
int UsbDev_Read(int32_t handle, unsigned char* buffer, uint32_t size, uint32_t* count);
// One transfer of `size` octets (0: a zero-length transfer) within the
// driver's write time-out; 1 with *count set. Whatever the result, the
// device's lent-out buffer is given back.
int UsbDev_Write(int32_t handle, const unsigned char* buffer, uint32_t size, uint32_t* count);
// 0 for a handle that is not open; otherwise 1, with *buffer and *size stored
// only when the device's buffer was not lent out already (callers test the
// pointer they get).
int UsbDev_GetBuffer(int32_t handle, unsigned char** buffer, int32_t* size);
// Kind 1: the root-reference exchange on `path` into `buffer` (which the
// caller cleared): 1 with the reference text and a NUL in it, and the device
// named by the reference's first USB profile recorded under `path`; 0 when
// the exchange fails or the answer does not fit with its NUL. A text that is
// no reference also gives 1 (its conversion reports it). Other kinds: 0.
// The exchange has the bounds it has over TCP: each transfer
// kRootReferenceReceiveMilliseconds, the whole kRootReferenceExchangeMilliseconds.
int UsbDev_GetObjectReference(int32_t kind, const _Nembro_String& path, char* buffer, uint32_t bufferSize);
// The next handle number.
int32_t UsbDev_NextHandle();

// Records the device a USB profile names: its identities, `path` and its
// first listening point. 0 when the profile has none or memory runs out.
int RawDev_Register(const _UsbIOP_Profile& profile, const _Nembro_String& path);
