"""The image-data stream of a page: per packet a 4-octet order mark, the
byte-order octet, alignment to 4 and a ScanPacket in CDR, alignment counted
from the first octet of the page. Written by the device and read back here
the way the driver reads it, so that tests can check what went out."""

from .cdr import CdrReader, CdrWriter
from .scan_records import SCAN_PACKET

# Its value carries no meaning; the reader takes it without looking.
ORDER_MARK = b"\x5a\xa5\x0f\xf0"

# A buffer count far beyond any page, for the fault that announces one.
FALSE_COUNT = 0x7FFFFF00

# Where the buffer's count stands: after the mark, the flag and the alignment.
COUNT_OFFSET = 8


def encode(byte_order, buffer, orientation, end_of_page=False, cancelled=False,
           end_of_job=False, total_lines=0, count=None):
    """One packet; `count`, when given, is written in place of the buffer's length."""
    w = CdrWriter(byte_order)
    w.octets(ORDER_MARK)
    w.boolean(byte_order)
    w.align(4)
    SCAN_PACKET.write(w, {
        "buffer": buffer, "imageOrientation": orientation,
        "stitchOrientation": orientation,  # the driver does not read it
        "endOfPage": end_of_page, "jobCancelled": cancelled, "endOfJob": end_of_job,
        "totalLines": total_lines,
    })
    octets = w.getvalue()
    if count is None:
        return octets
    order = "little" if byte_order else "big"
    return octets[:COUNT_OFFSET] + count.to_bytes(4, order) + octets[COUNT_OFFSET + 4:]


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
