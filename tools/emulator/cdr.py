"""CDR encoding: primitives in either byte order, each aligned to its own size
counted from the first octet of the message (or encapsulation).

Strings travel as this protocol writes them: a ulong length that does not
count a terminating NUL, then exactly that many characters.
"""

import struct

from . import limits

# The byte-order boolean of message headers and encapsulations.
BIG_ENDIAN = 0
LITTLE_ENDIAN = 1

_PREFIX = {BIG_ENDIAN: ">", LITTLE_ENDIAN: "<"}


class WireError(Exception):
    """Input that breaks the wire format: the field, the value and the bound."""

    def __init__(self, field, value=None, bound=None):
        text = field if value is None else f"{field} {value} exceeds {bound}"
        super().__init__(text)


class EndOfInput(Exception):
    """The peer ended the stream (or the buffer ran out) before a value was whole."""


class ByteSource:
    """Where a reader's octets come from: `read(n)` returns exactly n octets or
    raises EndOfInput. Streams from a peer implement it over their socket."""

    def read(self, n):
        raise NotImplementedError


class BufferSource(ByteSource):
    """A source over octets already in memory."""

    def __init__(self, data):
        self._data = bytes(data)
        self._pos = 0

    def read(self, n):
        if n > len(self._data) - self._pos:
            raise EndOfInput(f"wanted {n} octets, {len(self._data) - self._pos} left")
        chunk = self._data[self._pos:self._pos + n]
        self._pos += n
        return chunk

    def remaining(self):
        return len(self._data) - self._pos


def _check_order(byte_order):
    if byte_order not in _PREFIX:
        raise ValueError(f"byte order must be 0 or 1, not {byte_order}")
    return byte_order


class CdrWriter:
    """Builds CDR octets. `offset` is the stream position of the first octet
    written here, so that a body built apart aligns as it will in its message
    (a reply body starts at 12, after the message header)."""

    def __init__(self, byte_order=LITTLE_ENDIAN, offset=0):
        self.byte_order = _check_order(byte_order)
        self._prefix = _PREFIX[byte_order]
        self._offset = offset
        self._out = bytearray()

    def position(self):
        return self._offset + len(self._out)

    def getvalue(self):
        return bytes(self._out)

    def align(self, n):
        pad = -self.position() % n
        self._out += bytes(pad)  # padding is written as zero

    def _put(self, fmt, size, value):
        self.align(size)
        self._out += struct.pack(self._prefix + fmt, value)

    def octet(self, v):
        self._out.append(v & 0xFF)

    char = octet

    def boolean(self, v):
        self._out.append(1 if v else 0)

    def short(self, v):
        self._put("h", 2, v)

    def ushort(self, v):
        self._put("H", 2, v)

    def long(self, v):
        self._put("i", 4, v)

    def ulong(self, v):
        self._put("I", 4, v)

    def float(self, v):
        self._put("f", 4, v)

    def double(self, v):
        self._put("d", 8, v)

    def octets(self, data):
        self._out += data

    def string(self, text):
        data = text.encode("latin-1") if isinstance(text, str) else bytes(text)
        self.ulong(len(data))
        self.octets(data)

    def octet_seq(self, data):
        self.ulong(len(data))
        self.octets(data)


class CdrReader:
    """Reads CDR from a source. `offset` is the stream position of the first
    octet read here; `limit`, when known, is how many octets the message has
    left, and no length beyond it is accepted. Without a limit (a streamed
    message) lengths are still capped and octets gathered step by step as
    they arrive, so a false length costs only what the peer really sent."""

    def __init__(self, source, byte_order=LITTLE_ENDIAN, offset=0, limit=None):
        self._source = source
        self.set_byte_order(byte_order)
        self._pos = offset
        self._end = None if limit is None else offset + limit

    def set_byte_order(self, byte_order):
        self.byte_order = _check_order(byte_order)
        self._prefix = _PREFIX[byte_order]

    def position(self):
        return self._pos

    def octets_left(self):
        """Octets left in the message, or None while its end is unknown."""
        return None if self._end is None else self._end - self._pos

    def set_limit(self, size):
        """The message ends `size` octets from here."""
        self._end = self._pos + size

    def _take(self, n):
        left = self.octets_left()
        if left is not None and n > left:
            raise WireError("read", n, left)
        data = self._source.read(n)
        self._pos += n
        return data

    def align(self, n):
        pad = -self._pos % n
        if pad:
            self._take(pad)

    def _get(self, fmt, size):
        self.align(size)
        return struct.unpack(self._prefix + fmt, self._take(size))[0]

    def octet(self):
        return self._take(1)[0]

    char = octet

    def boolean(self):
        return self._take(1)[0] != 0

    def short(self):
        return self._get("h", 2)

    def ushort(self):
        return self._get("H", 2)

    def long(self):
        return self._get("i", 4)

    def ulong(self):
        return self._get("I", 4)

    def float(self):
        return self._get("f", 4)

    def double(self):
        return self._get("d", 8)

    def octets(self, n, field="octets"):
        left = self.octets_left()
        bound = limits.MAX_SEQUENCE if left is None else min(left, limits.MAX_SEQUENCE)
        if n > bound:
            raise WireError(f"{field} length", n, bound)
        parts = []
        while n:
            step = min(n, limits.READ_STEP)
            parts.append(self._take(step))
            n -= step
        return b"".join(parts)

    def string(self):
        n = self.ulong()
        return self.octets(n, "string").decode("latin-1")

    def octet_seq(self):
        n = self.ulong()
        return self.octets(n, "octet sequence")

    def skip_rest(self):
        """Consume what is left of a message of known size."""
        left = self.octets_left()
        while left:
            step = min(left, limits.READ_STEP)
            self._take(step)
            left -= step
