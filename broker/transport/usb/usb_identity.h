// The three identity strings by which a USB device (and each of its IEEE
// 1284.4 channels) is named in references, in profile order.
#pragma once

#include "broker/core/nembro_string.h"

struct UsbIdentity {
    _Nembro_String first;
    _Nembro_String second;
    _Nembro_String third;

    // All three strings equal, case-sensitive.
    friend bool operator==(const UsbIdentity& a, const UsbIdentity& b)
    {
        return a.first == b.first && a.second == b.second && a.third == b.third;
    }
};

class _Nembro_Transport_OutStream;
class _Nembro_Transport_InStream;

// The three strings in order, each as a CDR string; the stream's result.
int writeUsbIdentity(_Nembro_Transport_OutStream& out, const UsbIdentity& identity);
// The same order back; 0 when a read fails (the identity may then be half
// read and is discarded by the caller).
int readUsbIdentity(_Nembro_Transport_InStream& in, UsbIdentity* identity);
