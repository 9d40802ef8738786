#!/usr/bin/env python3
"""Writes the image stream target's seeds: the target's two control bytes,
then pages as a device sends them, packet by packet (order mark, byte-order
flag, alignment, ScanPacket), raw and JPEG, in both byte orders, with the
orientations, a cancel and an end of job without end of page."""
import os
import struct
import sys

here = os.path.dirname(__file__)
out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "image_stream")
os.makedirs(out_dir, exist_ok=True)

WIDTH, HEIGHT = 32, 16
RAW_GREY, RAW_COLOUR, JPEG_GREY, JPEG_SYCC = range(4)
REALIGNED = 8


def packet(payload, orientation=1, eop=False, cancelled=False, eoj=False, lines=0, little=True):
    o = "<" if little else ">"
    body = struct.pack(o + "I", len(payload)) + payload + b"\0" * (-len(payload) % 4)
    body += struct.pack(o + "II", orientation, 1) + bytes([eop, cancelled, eoj, 0]) + struct.pack(o + "I", lines)
    return b"QVPK" + bytes([1 if little else 0, 0, 0, 0]) + body


def page(data, step, orientation=1, eoj=True, eop=True, big_at=None):
    out = b""
    chunks = [data[i:i + step] for i in range(0, len(data), step)] or [b""]
    for k, chunk in enumerate(chunks):
        last = k == len(chunks) - 1
        out += packet(chunk, orientation, eop=last and eop, eoj=last and eoj,
                      lines=HEIGHT if last else 0, little=k != big_at)
    return out


def rows(comps):
    return bytes((i * 7 + 3) & 0xFF for i in range(WIDTH * HEIGHT * comps))


def jpeg(name):
    with open(os.path.join(here, "corpus", "jpeg_pipeline", name), "rb") as f:
        return f.read()[2:]


seeds = {
    "raw_grey": (RAW_GREY, 64, page(rows(1), 100)),
    "raw_colour_turned": (RAW_COLOUR, 200, page(rows(3), 500, orientation=2)),
    "raw_grey_big_endian_packet": (RAW_GREY, 3, page(rows(1), 64, big_at=1)),
    "raw_grey_flipped_realigned": (RAW_GREY | REALIGNED, 9, page(rows(1), 77, orientation=3)),
    "raw_grey_cancelled": (RAW_GREY, 64, page(rows(1)[:200], 100, eop=False, eoj=False)
                           + packet(b"", cancelled=True, eoj=True)),
    "raw_grey_eoj_without_eop": (RAW_GREY, 64, page(rows(1), 150, eop=False)),
    "jpeg_grey": (JPEG_GREY, 40, page(jpeg("grey_0"), 300)),
    "jpeg_sycc_mirrored": (JPEG_SYCC, 128, page(jpeg("444_0"), 256, orientation=4)),
}
for name, (shape, buffer, stream) in seeds.items():
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(bytes([shape, buffer]) + stream)
