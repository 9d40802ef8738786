"""The device side of the root-reference exchange: a bare GIOP header of type
7 and size 0 arrives; the answer is the text's length as 4 big-endian octets,
then the "IOR:" text without length or terminator."""

import time

from . import faults
from .cdr import EndOfInput
from .giop import GET_OBJECT_REFERENCE, HEADER_SIZE, MAGIC, VERSION


def is_root_request(octets):
    """Whether 12 octets are the request: magic, version 1.0, type 7, size 0
    (in either byte order, so that a zero size reads the same)."""
    return (octets[0:4] == MAGIC and octets[4:6] == bytes(VERSION)
            and octets[7] == GET_OBJECT_REFERENCE and octets[8:12] == bytes(4))


def answer(conn, text, plan):
    """Answer one root request on `conn` with `text`, or as a root fault says."""
    data = text.encode("ascii")
    fault = plan.take(faults.ROOT)
    name = fault.name if fault else None
    if name == "root-silent":
        conn.wait_for_close()
        return
    if name == "root-length":
        conn.send_transfer(fault.argument.to_bytes(4, "big"))
        conn.wait_for_close()
        return
    if name == "root-pad":
        data = data + bytes(max(0, fault.argument - len(data)))
    length = len(data).to_bytes(4, "big")
    if name == "root-close-after-length":
        conn.send_transfer(length)
        conn.close()
        return
    if name == "root-trickle":
        trickle(conn, length + data, fault.argument)
        return
    if name == "root-pieces":
        third = max(1, len(data) // 3)
        pieces = [b"", length[:2], length[2:], data[:third], data[third:2 * third], data[2 * third:]]
        for piece in pieces:
            conn.send_transfer(piece)
            conn.pause()
        return
    conn.send_transfer(length)
    conn.send_transfer(data)


def trickle(conn, octets, milliseconds):
    """Send `octets` one at a time, `milliseconds` apart; stops quietly when
    the peer has gone."""
    try:
        for i in range(len(octets)):
            if i:
                time.sleep(milliseconds / 1000)
            conn.send_transfer(octets[i:i + 1])
    except OSError:
        pass


def serve_request(ctx, conn, request):
    """Trace the 12 request octets and answer them when they are the request."""
    ctx.trace.event("root-request", conn.transport, request.hex())
    if is_root_request(request):
        answer(conn, ctx.root_text(conn.transport), ctx.faults)
        return True
    return False


def serve_port(ctx, conn):
    """The root port: one exchange, then the peer closes the connection."""
    try:
        request = conn.source.read(HEADER_SIZE)
    except EndOfInput:
        return
    if serve_request(ctx, conn, request):
        conn.wait_for_close()
