"""The records of the Scan IDL file, each as its members in wire order. Both
interface generations share the status, packet and realignment records."""

from .idl_types import (BOOLEAN, LONG, OCTET, OCTET_SEQ, STRING, ULONG, USHORT, Array,
                        Sequence, Struct)

RANGE_VALUE = Struct("RangeValue", (
    ("minimum", LONG),
    ("maximum", LONG),
))

# Members that the second generation's records carry in the same order, with
# the nested parts around them spelled out (device_records.py).
WINDOW_MEMBERS = (
    ("xStart", LONG),
    ("xExtent", LONG),
    ("yStart", LONG),
    ("yExtent", LONG),
)
COLOR_MODE_HEAD = (
    ("colorModeType", ULONG),
    ("previewSupported", BOOLEAN),
    ("rgbPixelOrder", BOOLEAN),
    ("greyChannels", Sequence(ULONG)),
    ("bwDither", BOOLEAN),
    ("bitDepth", ULONG),
)
ADF_MEMBERS = (
    ("adfReverseOrder", BOOLEAN),
    ("detectEndOfPage", BOOLEAN),
    ("scrollFed", BOOLEAN),
    ("duplexOutputOrientations", Sequence(ULONG)),
)

SCAN_WINDOW = Struct("ScanWindow", WINDOW_MEMBERS)

COLOR_MODE = Struct("ColorMode", COLOR_MODE_HEAD + (
    ("xResolution", RANGE_VALUE),
    ("yResolution", RANGE_VALUE),
    ("compressionTypes", Sequence(ULONG)),
    ("compressionQFactor", RANGE_VALUE),
))

ADF_PROPERTIES = Struct("AdfProperties", ADF_MEMBERS)

INPUT_SOURCE = Struct("InputSource", (
    ("cleanWindow", SCAN_WINDOW),
    ("online", BOOLEAN),
    ("inputSourceType", ULONG),
    ("colorModes", Sequence(COLOR_MODE)),
    ("adfProperties", ADF_PROPERTIES),
))

SCAN_CAPABILITIES = Struct("ScanCapabilities", (
    ("modelId", STRING),
    ("inputSources", Sequence(INPUT_SOURCE)),
    ("coordinates", ULONG),
    ("maxFrontPanelEntries", ULONG),
    ("scanVendor", ULONG),
))

IP_BINDING = Struct("IPBinding", (
    ("port", USHORT),
    ("hostname", STRING),
))

USB_BINDING = Struct("UsbBinding", (
    ("usb_class", OCTET),
    ("usb_subclass", OCTET),
    ("usb_protocol", OCTET),
))

# Members 0 to 14, which both tickets carry alike.
_TICKET_HEAD = (
    ("xResolution", LONG),
    ("yResolution", LONG),
    ("xStart", LONG),
    ("xExtent", LONG),
    ("yStart", LONG),
    ("yExtent", LONG),
    ("compression", ULONG),
    ("compressionQFactor", LONG),
    ("colorMode", ULONG),
    ("inputSource", ULONG),
    ("greyChannel", ULONG),
    ("bitDepth", ULONG),
    ("bwDither", BOOLEAN),
    ("preview", BOOLEAN),
    ("coordinates", ULONG),
)

GAMMA_ENTRIES = 256

SCAN_SETTINGS = Struct("ScanSettings", _TICKET_HEAD + (
    ("duplexFirstPreference", ULONG),
    ("duplexSecondPreference", ULONG),
    ("gammaTable", Array(OCTET, GAMMA_ENTRIES)),
    ("transportType", ULONG),
    ("ipBinding", IP_BINDING),
    ("usbBinding", USB_BINDING),
    ("reservationId", ULONG),
))

SCAN_SETTINGS2 = Struct("ScanSettings2", _TICKET_HEAD + (
    ("gammaTable", OCTET_SEQ),
    ("transportType", ULONG),
    ("reservationId", ULONG),
    ("port", USHORT),
    ("hostName", STRING),
    ("usbClass", OCTET),
    ("usbSubclass", OCTET),
    ("usbProtocol", OCTET),
))

SCAN_STATUS = Struct("ScanStatus", (
    ("adfState", ULONG),
    ("currentJobId", ULONG),
))

SCAN_PACKET = Struct("ScanPacket", (
    ("buffer", OCTET_SEQ),
    ("imageOrientation", ULONG),
    ("stitchOrientation", ULONG),
    ("endOfPage", BOOLEAN),
    ("jobCancelled", BOOLEAN),
    ("endOfJob", BOOLEAN),
    ("totalLines", ULONG),
))

REALIGNMENT_INFO = Struct("RealignmentInfo", (
    ("cancel", BOOLEAN),
    ("needsRealignment", BOOLEAN),
    ("lColumns", ULONG),
    ("lMaxOffset", ULONG),
    ("lChannels", ULONG),
))

REALIGNMENT_DATA = Struct("RealignmentData", (
    ("cancel", BOOLEAN),
    ("channel_offsets", Sequence(USHORT)),
    ("offsets", Sequence(USHORT)),
    ("offsets_size", ULONG),
    ("offset_read", ULONG),
))
