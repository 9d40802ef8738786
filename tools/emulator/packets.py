"""The image-data stream of a page: per packet a 4-octet order mark, the
byte-order octet, alignment to 4 and a ScanPacket in CDR, alignment counted
from the first octet of the page. Written by the device and read back here
the way the driver reads it, so that tests can check what went out."""

import functools

from .cdr import CdrReader, CdrWriter
from .scan_records import SCAN_PACKET

# Its value carries no meaning; the reader takes it without looking.
ORDER_MARK = b"\x5a\xa5\x0f\xf0"

# A buffer count far beyond any page, for the fault that announces one.
FALSE_COUNT = 0x7FFFFF00

# Where the buffer's count stands: after the mark, the flag and the alignment.
COUNT_OFFSET = 8


# Where the buffer's octets begin: after its count.
BUFFER_OFFSET = COUNT_OFFSET + 4


def encode(byte_order, buffer, orientation, end_of_page=False, cancelled=False,
           end_of_job=False, total_lines=0, count=None):
    """One packet; `count`, when given, is written in place of the buffer's length."""
    head, tail = _framing(byte_order, len(buffer), orientation, end_of_page, cancelled,
                          end_of_job, total_lines, count)
    return b"".join((head, buffer, tail))


@functools.lru_cache(maxsize=64)
def _framing(byte_order, length, orientation, end_of_page, cancelled, end_of_job, total_lines,
             count):
    """The octets before and after a packet's buffer of `length` octets. They are
    the same for every packet of a page but its last, so each is built once: a
    device sends its packets faster than a driver takes them."""
    w = CdrWriter(byte_order)
    w.octets(ORDER_MARK)
    w.boolean(byte_order)
    w.align(4)
    SCAN_PACKET.write(w, {
        "buffer": bytes(length), "imageOrientation": orientation,
        "stitchOrientation": orientation,  # the driver does not read it
        "endOfPage": end_of_page, "jobCancelled": cancelled, "endOfJob": end_of_job,
        "totalLines": total_lines,
    })
    octets = w.getvalue()
    head, tail = octets[:BUFFER_OFFSET], octets[BUFFER_OFFSET + length:]
    if count is not None:
        head = head[:COUNT_OFFSET] + count.to_bytes(4, "little" if byte_order else "big")
    return head, tail


def read_page(source):
    """The packets of one page from `source` up to the one with end of page,
    cancel or end of job: a list of (byte order, ScanPacket value)."""
    r = CdrReader(source)
    packets = []
    while True:
        r.octets(len(ORDER_MARK))
        order = r.octet()
        r.set_byte_order(1 if order else 0)
        packet = SCAN_PACKET.read(r)
        packets.append((r.byte_order, packet))
        if packet["endOfPage"] or packet["jobCancelled"] or packet["endOfJob"]:
            return packets
