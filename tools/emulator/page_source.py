"""The pages the emulated device scans: a synthetic original that shows every
column and row apart, and the forms it takes on its way out: columns displaced
as a multi-line sensor delivers them, turned or reflected as the feeder path
delivers them, in sYCC, or compressed to one JFIF stream by cjpeg."""

import subprocess
from dataclasses import dataclass

from . import codes, limits

WHITE = 0xFF


@dataclass(frozen=True)
class Layout:
    width: int
    height: int
    depth: int  # bits per pixel: 1, 8 or 24

    @property
    def row_octets(self):
        return (self.width * self.depth + 7) // 8

    @property
    def pixel_octets(self):
        return max(1, self.depth // 8)


def _cycle(length, start):
    """Octets start, start + 1, ... (mod 256), `length` of them."""
    base = bytes(range(256)) * (length // 256 + 2)
    start %= 256
    return base[start:start + length]


def original(layout, number):
    """Page `number` (from 1): grey and colour samples run with the column so
    that a reflected row shows, and with the row and the page number so that
    rows and pages differ; line art is a checkerboard of 4-pixel cells."""
    w, h = layout.width, layout.height
    rows = []
    for y in range(h):
        if layout.depth == 1:
            cell = b"\xf0" if (y // 4 + number) % 2 else b"\x0f"
            rows.append(cell * layout.row_octets)
        elif layout.depth == 8:
            rows.append(_cycle(w, 2 * y + 37 * number))
        else:
            row = bytearray(3 * w)
            row[0::3] = _cycle(w, 37 * number)
            row[1::3] = bytes([(3 * y + 11 * number) & 0xFF]) * w
            row[2::3] = _cycle(w, y)
            rows.append(bytes(row))
    return rows


def _runs(width, column_rows):
    """(first column, end column, rows) of each band of equal displacement."""
    runs, start = [], 0
    for column in range(1, width + 1):
        if column == width or column_rows(column) != column_rows(start):
            runs.append((start, column, column_rows(start)))
            start = column
    return runs


def _shifted(rows, layout, column_rows, sign):
    """Row r of column i taken from row r + sign × lag(i); white beyond the page."""
    size = layout.pixel_octets
    runs = _runs(layout.width, column_rows)
    out = []
    for r in range(len(rows)):
        row = bytearray([WHITE]) * layout.row_octets
        for first, end, lag in runs:
            source = r + sign * lag
            if 0 <= source < len(rows):
                row[first * size:end * size] = rows[source][first * size:end * size]
        out.append(bytes(row))
    return out


def displaced(rows, layout, column_rows):
    """The rows as a sensor whose column i lags `column_rows(i)` rows sends
    them: sent row r holds row r - lag of that column, white above the page."""
    return _shifted(rows, layout, column_rows, -1)


def realigned(rows, layout, column_rows):
    """What row realignment makes of the displaced rows when no more rows than
    the page's follow: row m of column i from sent row m + lag, white where
    the lag reaches past the last row."""
    return _shifted(rows, layout, column_rows, 1)


def _reverse_row(row, layout):
    if layout.depth == 1:
        return bytes(_BIT_REVERSED[b] for b in reversed(row))
    if layout.depth == 8:
        return row[::-1]
    back = row[::-1]
    out = bytearray(len(row))
    out[0::3], out[1::3], out[2::3] = back[2::3], back[1::3], back[0::3]
    return bytes(out)


_BIT_REVERSED = bytes(int(f"{b:08b}"[::-1], 2) for b in range(256))


def oriented(rows, layout, orientation):
    """The rows as a device that delivers pages in `orientation` sends them."""
    if orientation in (codes.TURNED, codes.ROW_REVERSED):
        rows = [_reverse_row(r, layout) for r in rows]
    if orientation in (codes.TURNED, codes.ROWS_REVERSED):
        rows = rows[::-1]
    return rows


def _clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


# The full-range YCbCr of sYCC, by table per sample.
_Y = [[round(w * v * 1024) for v in range(256)] for w in (0.299, 0.587, 0.114)]
_CB = [[round(w * v * 1024) for v in range(256)] for w in (-0.168736, -0.331264, 0.5)]
_CR = [[round(w * v * 1024) for v in range(256)] for w in (0.5, -0.418688, -0.081312)]


def to_sycc(rows):
    """24-bit RGB rows as sYCC samples (Y, Cb, Cr per pixel)."""
    out = []
    for row in rows:
        ycc = bytearray(len(row))
        for i in range(0, len(row), 3):
            r, g, b = row[i], row[i + 1], row[i + 2]
            ycc[i] = _clamp((_Y[0][r] + _Y[1][g] + _Y[2][b] + 512) >> 10)
            ycc[i + 1] = _clamp(((_CB[0][r] + _CB[1][g] + _CB[2][b] + 512) >> 10) + 128)
            ycc[i + 2] = _clamp(((_CR[0][r] + _CR[1][g] + _CR[2][b] + 512) >> 10) + 128)
        out.append(bytes(ycc))
    return out


def pnm(rows, layout):
    """The rows as a PBM, PGM or PPM file (1, 8 or 24 bits per pixel)."""
    magic = {1: b"P4", 8: b"P5", 24: b"P6"}[layout.depth]
    tail = b"" if layout.depth == 1 else b" 255"
    return (magic + b" %d %d" % (layout.width, len(rows)) + tail + b"\n") + b"".join(rows)


def jfif(rows, layout, keep_rgb):
    """One JFIF stream of the rows: YCbCr, which is sYCC, unless `keep_rgb`
    asks for the RGB samples themselves; RuntimeError when cjpeg fails."""
    command = ["cjpeg", "-quality", str(limits.JPEG_QUALITY), "-baseline"]
    if keep_rgb:
        command.append("-rgb")
    try:
        done = subprocess.run(command, input=pnm(rows, layout), capture_output=True,
                              timeout=limits.CJPEG_SECONDS, check=False)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise RuntimeError(f"cjpeg: {e}") from None
    if done.returncode != 0 or not done.stdout:
        raise RuntimeError(f"cjpeg: {done.stderr.decode(errors='replace').strip()}")
    return done.stdout


@dataclass(frozen=True)
class Rendered:
    data: bytes  # the page's octets as they travel: raw rows or one JFIF stream
    lines: int  # rows of the page as sent
    form: str  # raw, sycc, jpeg (YCbCr) or jpeg-rgb
    files: dict  # file suffix: content, for the page folder


def render(ticket, number, orientation, realignment, measured_rows=None):
    """Page `number` of a job as the ticket asks for it, delivered in
    `orientation`, its columns displaced when `realignment` says how; a sheet
    measured at `measured_rows` rows keeps only those of the ticket's height.
    RuntimeError when the JFIF stream cannot be made."""
    width, height, _ = ticket.geometry()
    layout = Layout(width, height, ticket.bitDepth)
    rows = original(layout, number)[:measured_rows]
    expected = rows
    if realignment is not None and layout.depth in (8, 24):
        rows = displaced(rows, layout, realignment.column_rows)
        expected = realigned(rows, layout, realignment.column_rows)
    rows = oriented(rows, layout, orientation)
    files = {"pnm": pnm(expected, layout)}
    sycc = ticket.colorMode == codes.SYCC and layout.depth == 24
    if ticket.jpeg:
        data = jfif(rows, layout, keep_rgb=layout.depth == 24 and not sycc)
        form = "jpeg" if sycc or layout.depth != 24 else "jpeg-rgb"
        files["jpg"] = data
    else:
        if sycc:
            rows = to_sycc(rows)
        data = b"".join(rows)
        form = "sycc" if sycc else "raw"
        files["sent.pnm"] = pnm(rows, layout)
    return Rendered(data, len(rows), form, files)
