"""The built-in capability shapes, in the form a `--caps` JSON file takes:
"capabilities" is a ScanCapabilities2 and "capabilitiesEx" a
ScanCapabilities2x, member by member; the other keys say how the device
behaves beyond its records (see capabilities.py)."""

from . import codes

# Windows in 1/600 inch (coordinates code 2): a letter-size platen, and the
# adapter's film strip and slide frames.
_COORDINATES = 2
_PLATEN_WINDOW = (0, 5099, 0, 7019)
_FILM_WINDOW = (0, 1799, 0, 5399)
_SLIDE_WINDOW = (0, 1199, 0, 1199)


def _mode(kind, depth, resolution=(75, 1200, 75, 2400), compression=(codes.NO_COMPRESSION,),
          grey_channels=(), bw_dither=False, q_factor=(1, 100)):
    return {
        "colorModeType": kind, "previewSupported": True, "rgbPixelOrder": True,
        "greyChannels": list(grey_channels), "bwDither": bw_dither, "bitDepth": depth,
        "minimumXResolution": resolution[0], "maximumXResolution": resolution[1],
        "minimumYResolution": resolution[2], "maximumYResolution": resolution[3],
        "compressionTypes": list(compression),
        "minCompressionQFactor": q_factor[0], "maxCompressionQFactor": q_factor[1],
    }


_BOTH = (codes.NO_COMPRESSION, codes.JPEG)
_GREY_CHANNELS = (5, 1, 2, 3)
_PLATEN_MODES = [
    _mode(codes.SYCC, 24, compression=_BOTH),
    _mode(codes.GREY, 8, compression=_BOTH, grey_channels=_GREY_CHANNELS),
]


def _source(kind, window, modes, duplex_orientations=(), detect_end_of_page=False):
    return {
        "xStart": window[0], "xExtent": window[1], "yStart": window[2], "yExtent": window[3],
        "online": True, "inputSourceType": kind, "colorModes": modes,
        "adfReverseOrder": False, "detectEndOfPage": detect_end_of_page, "scrollFed": False,
        "duplexOutputOrientations": list(duplex_orientations),
    }


def _quantization(kind, depth, low, high, ccds, multiplier):
    return {"colorModeType": kind, "bitDepth": depth, "minQuantRes": low, "maxQuantRes": high,
            "NumCCD": ccds, "Multiplier": multiplier}


def _extended(kind, entries, needs_quantization=False):
    return {"needsQuantization": needs_quantization, "inputSourceType": kind,
            "quantization": entries, "xMagCorrect": 0}


_PLATEN_ENTRIES = [_quantization(codes.SRGB, 24, 75, 1200, 3, 1),
                   _quantization(codes.GREY, 8, 75, 1200, 1, 1)]


def _shape(model, sources, extended, may_need_realignment=0, **behaviour):
    return {
        "capabilities": {"modelId": model, "inputSources": sources, "coordinates": _COORDINATES,
                         "maxFrontPanelEntries": 8, "scanVendor": 3},
        "capabilitiesEx": {"modelId": model, "mayNeedRealignment": may_need_realignment,
                           "inputSources": extended},
        **behaviour,
    }


_SPF = "".join(f"[entry {i}]\nvalue={i * 37 % 101}\n" for i in range(24))

FLATBED = _shape(
    "Emulated FB-24", [_source(codes.PLATEN, _PLATEN_WINDOW, _PLATEN_MODES)],
    [_extended(codes.PLATEN, _PLATEN_ENTRIES)],
    spfFile=_SPF, spfEncryption=1)

FEEDER = _shape(
    "Emulated ADF-3",
    [_source(codes.PLATEN, _PLATEN_WINDOW, _PLATEN_MODES),
     _source(codes.ADF_SIMPLEX, _PLATEN_WINDOW, _PLATEN_MODES, detect_end_of_page=True),
     _source(codes.ADF_DUPLEX, _PLATEN_WINDOW, _PLATEN_MODES,
             duplex_orientations=(codes.ROWS_REVERSED, codes.AS_DELIVERED),
             detect_end_of_page=True)],
    [_extended(codes.PLATEN, _PLATEN_ENTRIES), _extended(codes.ADF_SIMPLEX, _PLATEN_ENTRIES)],
    spfFile=_SPF, spfEncryption=2, feederSheets=3)

# The adapter's colour modes announce infrared through bwDither; its
# resolutions come in steps of two from 150 dpi, which needsQuantization binds.
_ADAPTER_MODES = [
    _mode(codes.SYCC, 24, (150, 4800, 150, 4800), _BOTH, bw_dither=True),
    _mode(codes.GREY, 8, (150, 4800, 150, 4800), _BOTH, grey_channels=_GREY_CHANNELS),
]
_ADAPTER_ENTRIES = [_quantization(codes.SRGB, 24, 150, 4800, 3, 2),
                    _quantization(codes.GREY, 8, 150, 4800, 3, 2)]

ADAPTER = _shape(
    "Emulated TMA-48",
    [_source(codes.PLATEN, _PLATEN_WINDOW, _PLATEN_MODES),
     _source(codes.TMA_FILM, _FILM_WINDOW, _ADAPTER_MODES),
     _source(codes.TMA_SLIDE, _SLIDE_WINDOW, _ADAPTER_MODES)],
    [_extended(codes.PLATEN, _PLATEN_ENTRIES),
     _extended(codes.TMA_FILM, _ADAPTER_ENTRIES, needs_quantization=True),
     _extended(codes.TMA_SLIDE, _ADAPTER_ENTRIES, needs_quantization=True)],
    may_need_realignment=1, tmaOrientation=1,
    realignment={"bandColumns": 7, "maxRows": 2, "channelOffsets": [0, 16, 32]})

SHAPES = {"flatbed": FLATBED, "feeder": FEEDER, "adapter": ADAPTER}
