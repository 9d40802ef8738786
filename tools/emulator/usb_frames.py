"""The frames of the still-image channel stand-in.

A device path names a Unix-domain stream socket; each open of the path is one
connection. Both directions carry frames:

    kind     1 octet
    length   4 octets, unsigned, big-endian: the payload's length
    payload  `length` octets

kind 1, DATA: one transfer (a ReadFile or WriteFile), in either direction. A
    zero-length write travels as a DATA frame of length 0. A read takes at
    most one frame: what does not fit the reader's buffer waits for its next
    read, and two frames are never merged into one read.
kind 2, CONTROL (host to device): a DeviceIoControl request. Payload: the
    control code (4 octets, big-endian), then the input buffer as the host
    wrote it (for the time-out request 0x8000202C: three 32-bit values in the
    host's order, little-endian here: read, write and event time-out in
    seconds).
kind 3, STATUS (device to host): the answer to each CONTROL frame, before any
    other frame: a 4-octet big-endian Win32 error code, 0 for success.

A payload longer than MAX_FRAME_PAYLOAD, or a frame of another kind, is a
protocol error; the other side closes the connection."""

import struct

from . import limits
from .cdr import WireError

DATA = 1
CONTROL = 2
STATUS = 3

HEADER = struct.Struct(">BI")

# The still-image driver's request that sets its read, write and event time-outs.
IOCTL_SET_TIMEOUT = 0x8000202C
TIMEOUT_INPUT_SIZE = 12

# Win32 error codes a STATUS frame carries.
ERROR_SUCCESS = 0
ERROR_INVALID_FUNCTION = 1
ERROR_GEN_FAILURE = 31
ERROR_INVALID_PARAMETER = 87


def encode(kind, payload=b""):
    return HEADER.pack(kind, len(payload)) + payload


def control(code, data):
    return encode(CONTROL, code.to_bytes(4, "big") + data)


def read_frame(read):
    """(kind, payload) of the next frame, `read(n)` giving exactly n octets."""
    kind, length = HEADER.unpack(read(HEADER.size))
    if kind not in (DATA, CONTROL, STATUS):
        raise WireError(f"frame kind {kind}")
    if length > limits.MAX_FRAME_PAYLOAD:
        raise WireError("frame length", length, limits.MAX_FRAME_PAYLOAD)
    return kind, read(length) if length else b""

