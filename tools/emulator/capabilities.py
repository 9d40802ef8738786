"""A device's capability shape: its records (the second generation's, from
which the first generation's are derived, and the extended ones) and how the
device behaves beyond them. Built in (capability_shapes.py) or read from a
JSON file that a test writes:

    capabilities     a ScanCapabilities2, member by member
    capabilitiesEx   a ScanCapabilities2x
    spfFile          the SPF file's text, or null: GetSpfFile answers "not supported"
    spfEncryption    the code that comes with it (default 1, not encrypted)
    tmaOrientation   what QueryTMAOrientation answers (default -3, unplugged)
    feederSheets     sheets in the feeder at start (default 0)
    orientations     {"inputSourceType": orientation} of the pages each source
                     delivers (default 1); a duplex job's back sides come in
                     the duplex source's first duplexOutputOrientations code
    realignment      for a device that may need realignment: columns are
                     displaced by whole rows, 0 to maxRows, in bands of
                     bandColumns; channelOffsets are reported as they stand
"""

import copy
import json
import struct
from dataclasses import dataclass

from . import codes, limits
from .capability_shapes import SHAPES
from .cdr import CdrWriter
from .device_records import SCAN_CAPABILITIES2, SCAN_CAPABILITIES2X
from .scan_records import ADF_MEMBERS, COLOR_MODE_HEAD, WINDOW_MEMBERS

_DEFAULT_REALIGNMENT = {"bandColumns": 7, "maxRows": 2, "channelOffsets": [0, 16, 32]}


@dataclass(frozen=True)
class Realignment:
    band_columns: int
    max_rows: int
    channel_offsets: tuple

    def column_rows(self, column):
        """Whole rows by which `column` is displaced."""
        return (column // self.band_columns) % (self.max_rows + 1)


class Capabilities:
    def __init__(self, shape):
        self.records2 = shape["capabilities"]
        self.records2x = shape["capabilitiesEx"]
        self.spf_file = shape.get("spfFile")
        self.spf_encryption = shape.get("spfEncryption", 1)
        self.tma_orientation = shape.get("tmaOrientation", codes.TMA_UNPLUGGED)
        self.feeder_sheets = shape.get("feederSheets", 0)
        self._orientations = {int(k): v for k, v in shape.get("orientations", {}).items()}
        r = shape.get("realignment", _DEFAULT_REALIGNMENT)
        self.realignment = (Realignment(r["bandColumns"], r["maxRows"], tuple(r["channelOffsets"]))
                            if self.records2x["mayNeedRealignment"] else None)

    @property
    def units_per_inch(self):
        """The unit of every window the device reports and reads."""
        return codes.UNITS_PER_INCH[self.records2["coordinates"]]

    def source(self, kind):
        """The online input source of that kind, or None."""
        for source in self.records2["inputSources"]:
            if source["inputSourceType"] == kind and source["online"]:
                return source
        return None

    def extended_source(self, kind):
        for source in self.records2x["inputSources"]:
            if source["inputSourceType"] == kind:
                return source
        return None

    def orientation(self, kind, default=codes.AS_DELIVERED):
        """How the pages of that source leave the device, unless the shape says otherwise."""
        return self._orientations.get(kind, default)

    def records1(self):
        """The first generation's ScanCapabilities: the same values, nested."""
        caps = self.records2
        return {
            "modelId": caps["modelId"],
            "inputSources": [_source1(s) for s in caps["inputSources"]],
            "coordinates": caps["coordinates"],
            "maxFrontPanelEntries": caps["maxFrontPanelEntries"],
            "scanVendor": caps["scanVendor"],
        }


def _range(low, high):
    return {"minimum": low, "maximum": high}


def _mode1(m):
    return {
        **{k: m[k] for k, _ in COLOR_MODE_HEAD},
        "xResolution": _range(m["minimumXResolution"], m["maximumXResolution"]),
        "yResolution": _range(m["minimumYResolution"], m["maximumYResolution"]),
        "compressionTypes": m["compressionTypes"],
        "compressionQFactor": _range(m["minCompressionQFactor"], m["maxCompressionQFactor"]),
    }


def _source1(s):
    return {
        "cleanWindow": {k: s[k] for k, _ in WINDOW_MEMBERS},
        "online": s["online"],
        "inputSourceType": s["inputSourceType"],
        "colorModes": [_mode1(m) for m in s["colorModes"]],
        "adfProperties": {k: s[k] for k, _ in ADF_MEMBERS},
    }


def _check(shape):
    """ValueError naming what is wrong with a shape read from a file."""
    if not isinstance(shape, dict):
        raise ValueError("the shape must be a JSON object")
    for key, kind in (("capabilities", SCAN_CAPABILITIES2), ("capabilitiesEx", SCAN_CAPABILITIES2X)):
        if key not in shape:
            raise ValueError(f"no {key!r}")
        try:  # a value that cannot be written is no record of that type
            kind.write(CdrWriter(), shape[key])
        except (KeyError, TypeError, ValueError, AttributeError, struct.error) as e:
            raise ValueError(f"{key} is no {kind.name}: {type(e).__name__} {e}") from None
    if shape["capabilities"]["coordinates"] not in codes.UNITS_PER_INCH:
        raise ValueError("coordinates must be a code 1 to 4")
    for source in shape["capabilities"]["inputSources"]:
        if min(source[k] for k, _ in WINDOW_MEMBERS) < 0:
            raise ValueError("a window coordinate is negative")
    # A code beyond 1 to 4 is one no driver knows; a device may still send it
    # (its rows then travel as they are).
    for value in shape.get("orientations", {}).values():
        if not isinstance(value, int) or not 1 <= value <= 0xFFFFFFFF:
            raise ValueError(f"orientation {value!r} is no code 1 to 4294967295")
    r = shape.get("realignment", _DEFAULT_REALIGNMENT)
    if not (isinstance(r.get("bandColumns"), int) and r["bandColumns"] > 0
            and isinstance(r.get("maxRows"), int) and 0 <= r["maxRows"] <= limits.MAX_REALIGNMENT_ROWS
            and all(isinstance(v, int) and 0 <= v <= 0xFFFF for v in r.get("channelOffsets", [None]))):
        raise ValueError("realignment needs bandColumns > 0, maxRows 0 to "
                         f"{limits.MAX_REALIGNMENT_ROWS} and channelOffsets of 16-bit values")
    spf = shape.get("spfFile")
    if spf is not None and (not isinstance(spf, str) or len(spf) > limits.MAX_SPF_OCTETS
                            or any(ord(c) > 0xFF for c in spf)):
        raise ValueError(f"spfFile must be a Latin-1 text of at most {limits.MAX_SPF_OCTETS} "
                         "characters")
    for key in ("spfEncryption", "tmaOrientation", "feederSheets"):
        if not isinstance(shape.get(key, 0), int):
            raise ValueError(f"{key} must be a whole number")
    if not 0 <= shape.get("feederSheets", 0) <= limits.MAX_FEEDER_SHEETS:
        raise ValueError(f"feederSheets must be 0 to {limits.MAX_FEEDER_SHEETS}")


def load(name_or_path):
    """The shape of that built-in name or JSON file; ValueError or OSError otherwise."""
    if name_or_path in SHAPES:
        return Capabilities(copy.deepcopy(SHAPES[name_or_path]))
    with open(name_or_path, encoding="utf-8") as f:
        text = f.read(limits.MAX_CAPS_FILE + 1)
    if len(text) > limits.MAX_CAPS_FILE:
        raise ValueError(f"{name_or_path} is longer than {limits.MAX_CAPS_FILE} characters")
    try:
        shape = json.loads(text)
    except json.JSONDecodeError as e:
        raise ValueError(f"{name_or_path}: {e}") from None
    _check(shape)
    return Capabilities(shape)
