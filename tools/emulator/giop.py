"""GIOP 1.0 framing: the 12-octet message header, the request header read from
a stream (requests arrive with size 0xFFFFFFFF and end where their schema
says), and replies written with their exact size."""

from dataclasses import dataclass

from . import limits
from .cdr import CdrReader, CdrWriter, WireError

MAGIC = b"GIOP"
VERSION = (1, 0)
HEADER_SIZE = 12
STREAMED_SIZE = 0xFFFFFFFF

# Message types.
REQUEST = 0
REPLY = 1
CANCEL_REQUEST = 2
LOCATE_REQUEST = 3
LOCATE_REPLY = 4
CLOSE_CONNECTION = 5
MESSAGE_ERROR = 6
GET_OBJECT_REFERENCE = 7

# Reply status.
NO_EXCEPTION = 0
USER_EXCEPTION = 1
SYSTEM_EXCEPTION = 2
LOCATION_FORWARD = 3


@dataclass(frozen=True)
class MessageHeader:
    byte_order: int
    message_type: int
    size: int  # STREAMED_SIZE when the sender did not know it

    @property
    def streamed(self):
        return self.size == STREAMED_SIZE


def encode_header(byte_order, message_type, size):
    w = CdrWriter(byte_order)
    w.octets(MAGIC)
    w.char(VERSION[0])
    w.char(VERSION[1])
    w.boolean(byte_order)
    w.octet(message_type)
    w.ulong(size)
    return w.getvalue()


def decode_header(octets):
    """The header of 12 octets; WireError for a version other than 1.0. The
    magic is not compared, as the driver's own reader does not compare it."""
    if octets[4:6] != bytes(VERSION):
        raise WireError(f"GIOP version {octets[4]}.{octets[5]}")
    byte_order = 1 if octets[6] else 0
    order = "little" if byte_order else "big"
    return MessageHeader(byte_order, octets[7], int.from_bytes(octets[8:12], order))


def message_reader(source, header):
    """A reader for the message body that follows `header` on `source`, counting
    positions from the message start and bounded by the size when known."""
    limit = None if header.streamed else header.size
    return CdrReader(source, header.byte_order, offset=HEADER_SIZE, limit=limit)


@dataclass(frozen=True)
class RequestHeader:
    request_id: int
    response_expected: bool
    object_key: bytes
    operation: str
    principal: bytes


def _skip_service_contexts(r):
    count = r.long()
    if not 0 <= count <= limits.MAX_SERVICE_CONTEXTS:
        raise WireError("service context count", count, limits.MAX_SERVICE_CONTEXTS)
    for _ in range(count):
        r.ulong()
        r.octet_seq()


def read_request_header(r):
    _skip_service_contexts(r)
    request_id = r.ulong()
    response_expected = r.boolean()
    object_key = r.octet_seq()
    operation = r.string()
    return RequestHeader(request_id, response_expected, object_key, operation, r.octet_seq())


def read_locate_request(r):
    """The request id and object key of a LocateRequest."""
    return r.ulong(), r.octet_seq()


def reply(byte_order, request_id, status, write_body):
    """A whole Reply message: header with the exact size, reply header (no
    service contexts), status, then what `write_body(writer)` adds."""
    w = CdrWriter(byte_order, offset=HEADER_SIZE)
    w.long(0)
    w.ulong(request_id)
    w.ulong(status)
    write_body(w)
    body = w.getvalue()
    return encode_header(byte_order, REPLY, len(body)) + body


def root_request(byte_order):
    """The get-object-reference request: a bare header of type 7 and size 0."""
    return encode_header(byte_order, GET_OBJECT_REFERENCE, 0)
