"""CDR encapsulations: a byte-order octet, then values aligned relative to that
octet. Profile bodies, object keys and stringified references are built so."""

from .cdr import BufferSource, CdrReader, CdrWriter, EndOfInput, WireError


def encapsulate(byte_order, write):
    """The octets of an encapsulation whose content `write(writer)` produces."""
    w = CdrWriter(byte_order)
    w.boolean(byte_order)
    write(w)
    return w.getvalue()


def open_encapsulation(data):
    """A reader positioned after the byte-order octet of `data`, swapping as the
    octet says; its limit is the encapsulation's end."""
    if not data:
        raise WireError("empty encapsulation")
    r = CdrReader(BufferSource(data), limit=len(data))
    r.set_byte_order(1 if r.octet() else 0)
    return r


def read_whole(data, read):
    """`read(reader)` over the encapsulation `data`, which must end exactly after it."""
    r = open_encapsulation(data)
    try:
        value = read(r)
    except EndOfInput as e:
        raise WireError(f"encapsulation ends early: {e}") from None
    if r.octets_left():
        raise WireError("octets after encapsulated value", r.octets_left(), 0)
    return value
