"""The records of the Device IDL file: the second generation's capabilities,
with the first generation's nested parts spelled out member by member, and
the extended capabilities of Scan2Ex."""

from .idl_types import BOOLEAN, LONG, STRING, ULONG, Sequence, Struct
from .scan_records import ADF_MEMBERS, COLOR_MODE_HEAD, WINDOW_MEMBERS

COLOR_MODE2 = Struct("ColorMode2", COLOR_MODE_HEAD + (
    ("minimumXResolution", LONG),
    ("maximumXResolution", LONG),
    ("minimumYResolution", LONG),
    ("maximumYResolution", LONG),
    ("compressionTypes", Sequence(ULONG)),
    ("minCompressionQFactor", LONG),
    ("maxCompressionQFactor", LONG),
))

INPUT_SOURCE2 = Struct("InputSource2", WINDOW_MEMBERS + (
    ("online", BOOLEAN),
    ("inputSourceType", ULONG),
    ("colorModes", Sequence(COLOR_MODE2)),
) + ADF_MEMBERS)

SCAN_CAPABILITIES2 = Struct("ScanCapabilities2", (
    ("modelId", STRING),
    ("inputSources", Sequence(INPUT_SOURCE2)),
    ("coordinates", ULONG),
    ("maxFrontPanelEntries", ULONG),
    ("scanVendor", ULONG),
))

QUANTIZATION = Struct("Quantization", (
    ("colorModeType", ULONG),
    ("bitDepth", ULONG),
    ("minQuantRes", LONG),
    ("maxQuantRes", LONG),
    ("NumCCD", LONG),
    ("Multiplier", LONG),
))

INPUT_SOURCE2X = Struct("InputSource2x", (
    ("needsQuantization", BOOLEAN),
    ("inputSourceType", ULONG),
    ("quantization", Sequence(QUANTIZATION)),
    ("xMagCorrect", LONG),
))

SCAN_CAPABILITIES2X = Struct("ScanCapabilities2x", (
    ("modelId", STRING),
    ("mayNeedRealignment", ULONG),
    ("inputSources", Sequence(INPUT_SOURCE2X)),
))
