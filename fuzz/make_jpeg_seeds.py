#!/usr/bin/env python3
"""Writes the JPEG target's seeds: small pages made by the reference encoder
in every sampling the decoder takes, with restarts, and their short-header
form. Each seed starts with the target's two control bytes."""
import os
import subprocess
import sys
import tempfile

out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "jpeg_pipeline")
os.makedirs(out_dir, exist_ok=True)


def picture(width, height, comps):
    pix = bytearray()
    for y in range(height):
        for x in range(width):
            for c in range(comps):
                pix.append((x * 7 + y * 13 + c * 40 + ((x ^ y) & 8) * 9) & 0xFF)
    magic = b"P6" if comps == 3 else b"P5"
    return magic + b"\n%d %d\n255\n" % (width, height) + bytes(pix)


def encode(width, height, comps, args):
    with tempfile.NamedTemporaryFile(suffix=".pnm") as f:
        f.write(picture(width, height, comps))
        f.flush()
        return subprocess.run(["cjpeg", *args, f.name], check=True, capture_output=True).stdout


def scan_data(jpeg):
    p = 2
    while jpeg[p] == 0xFF:
        length = jpeg[p + 2] << 8 | jpeg[p + 3]
        if jpeg[p + 1] == 0xDA:
            return jpeg[p + 2 + length:]
        p += 2 + length
    raise ValueError("no scan")


def short_form(jpeg, quality, width, height):
    header = bytes([0xFF, 0xD8, 0xFF, 0xE1, 0x00, 18, height >> 8, height & 0xFF, width >> 8, width & 0xFF,
                    0x01, 0x2C, 0x01, 0x2C, 100 - quality, 3, 0x21, 0x10, 0x21, 0x10, 0, 0])
    return header + scan_data(jpeg)


seeds = {
    "grey": encode(17, 9, 1, ["-grayscale", "-quality", "80"]),
    "444": encode(19, 11, 3, ["-sample", "1x1", "-quality", "90"]),
    "422": encode(23, 9, 3, ["-sample", "2x1"]),
    "440": encode(9, 21, 3, ["-sample", "1x2"]),
    "420_restart": encode(33, 17, 3, ["-sample", "2x2", "-restart", "1"]),
    "411": encode(35, 8, 3, ["-sample", "4x1"]),
    "mixed": encode(24, 24, 3, ["-sample", "2x2,1x2,1x1"]),
}
seeds["short_header"] = short_form(encode(32, 16, 3, ["-sample", "2x1", "-quality", "75"]), 75, 32, 16)

for i, (name, jpeg) in enumerate(seeds.items()):
    for flags in (0, 3):
        with open(os.path.join(out_dir, "%s_%d" % (name, flags)), "wb") as f:
            f.write(bytes([flags, 17 + i]) + jpeg)
