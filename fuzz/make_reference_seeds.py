#!/usr/bin/env python3
"""Writes the stringified-reference target's seeds: a nil reference and
references with a TCP, a USB and an unknown profile, in both byte orders,
laid out from the wire tables by hand."""
import os
import struct
import sys

out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "stringified_reference")
os.makedirs(out_dir, exist_ok=True)

TAG_TCP, TAG_USB, TAG_UNKNOWN = 0, 0xFFFFFFFF, 7


def pad(buf, n):
    buf += b"\0" * (-len(buf) % n)


def ior(little, type_id, profiles):
    o = "<" if little else ">"
    out = bytearray([1 if little else 0])
    pad(out, 4)
    out += struct.pack(o + "I", len(type_id)) + type_id
    pad(out, 4)
    out += struct.pack(o + "I", len(profiles))
    for tag, body in profiles:
        pad(out, 4)
        out += struct.pack(o + "II", tag, len(body)) + body
    return "IOR:" + out.hex().upper()


def tcp_body(little):
    o = "<" if little else ">"
    body = bytearray([1 if little else 0, 1, 0])  # byte order, GIOP 1.0
    pad(body, 4)
    host = b"127.0.0.5"
    body += struct.pack(o + "I", len(host)) + host
    pad(body, 2)
    body += struct.pack(o + "H", 9600)
    pad(body, 4)
    key = b"IIOP1.0\0probe"
    body += struct.pack(o + "I", len(key)) + key
    return bytes(body)


for little in (True, False):
    order = "le" if little else "be"
    seeds = {
        "nil": ior(little, b"", []),
        "tcp": ior(little, b"IDL:Device:1.0", [(TAG_TCP, tcp_body(little))]),
        "usb": ior(little, b"IDL:Scan2:1.0", [(TAG_USB, tcp_body(little))]),
        "unknown": ior(little, b"IDL:Scan:1.0", [(TAG_UNKNOWN, b"\x01\x02\x03\x04"), (TAG_TCP, tcp_body(little))]),
    }
    for name, text in seeds.items():
        with open(os.path.join(out_dir, "%s_%s" % (name, order)), "w") as f:
            f.write(text)
