"""A job ticket of either generation, as the device checks it against its
capabilities and turns it into the geometry of a page."""

from dataclasses import dataclass

from . import codes, limits


@dataclass(frozen=True)
class Ticket:
    record: dict  # as it arrived; the device hands it back unchanged
    generation: int  # 1: ScanSettings, 2: ScanSettings2
    # the window is in the device's own unit, whatever code the ticket carries
    # (the driver converts it and always sends 1)
    units_per_inch: int

    def __getattr__(self, member):
        # the members both generations share are read straight from the record
        try:
            return self.__dict__["record"][member]
        except KeyError:
            raise AttributeError(member) from None

    @property
    def gamma_length(self):
        return len(self.record["gammaTable"])

    @property
    def tcp_binding(self):
        """(host, port) of the connection the ticket names."""
        if self.generation == 1:
            return self.record["ipBinding"]["hostname"], self.record["ipBinding"]["port"]
        return self.record["hostName"], self.record["port"]

    @property
    def usb_binding(self):
        if self.generation == 1:
            b = self.record["usbBinding"]
            return b["usb_class"], b["usb_subclass"], b["usb_protocol"]
        return self.record["usbClass"], self.record["usbSubclass"], self.record["usbProtocol"]

    @property
    def duplex_preferences(self):
        if self.generation == 1:
            return self.record["duplexFirstPreference"], self.record["duplexSecondPreference"]
        return ()

    @property
    def infrared(self):
        return bool(self.bwDither) and self.inputSource in codes.ADAPTER_SOURCES

    @property
    def jpeg(self):
        return self.compression == codes.JPEG

    def geometry(self):
        """(pixel width, pixel height, bytes per line) of the page the ticket asks for."""
        width = self.xExtent * self.xResolution // self.units_per_inch
        height = self.yExtent * self.yResolution // self.units_per_inch
        return width, height, (width * self.bitDepth + 7) // 8

    def describe(self):
        """The ticket for the trace: member=value, the gamma table by its length."""
        fields = []
        for member, value in self.record.items():
            if member == "gammaTable":
                value = len(value)
            elif isinstance(value, dict):
                value = ",".join(str(v) for v in value.values())
            elif isinstance(value, bool):
                value = int(value)
            fields.append(f"{member}={value}".replace(" ", "_"))
        return " ".join(fields)


def _same_family(a, b):
    return a == b or (a in codes.COLOUR_MODES and b in codes.COLOUR_MODES)


def _mode_for(ticket, source):
    """The colour mode of `source` that serves the ticket's mode and depth, or None.
    Plain colour tickets (sRGB, RGB) are served by any colour mode of their depth."""
    modes = [m for m in source["colorModes"] if m["bitDepth"] == ticket.bitDepth]
    exact = [m for m in modes if m["colorModeType"] == ticket.colorMode]
    family = [m for m in modes if _same_family(m["colorModeType"], ticket.colorMode)]
    return (exact or family or [None])[0]


def _on_ladder(value, entry):
    """Whether a resolution is one of a quantised entry's steps."""
    step = entry["minQuantRes"]
    while 0 < step <= entry["maxQuantRes"]:
        if step == value:
            return True
        step *= entry["Multiplier"]
    return False


def refusal(ticket, caps):
    """Why the device refuses the ticket, or None when it accepts it."""
    t = ticket
    if t.coordinates not in codes.UNITS_PER_INCH:
        return "coordinates"
    source = caps.source(t.inputSource)
    if source is None:
        return "inputSource"
    mode = _mode_for(t, source)
    if mode is None:
        return "colorMode"
    if t.compression not in mode["compressionTypes"]:
        return "compression"
    if t.compression == codes.JPEG and not (
            mode["minCompressionQFactor"] <= t.compressionQFactor <= mode["maxCompressionQFactor"]):
        return "compressionQFactor"
    if t.bitDepth not in (1, 8, 24):
        return "bitDepth"
    if t.colorMode == codes.GREY and t.greyChannel not in mode["greyChannels"]:
        return "greyChannel"
    if t.preview and not mode["previewSupported"]:
        return "preview"
    if t.infrared and not mode["bwDither"]:
        return "bwDither"
    if not (mode["minimumXResolution"] <= t.xResolution <= mode["maximumXResolution"]):
        return "xResolution"
    if not (mode["minimumYResolution"] <= t.yResolution <= mode["maximumYResolution"]):
        return "yResolution"
    extended = caps.extended_source(source["inputSourceType"])
    if extended is not None and extended["needsQuantization"]:
        for entry in extended["quantization"]:
            if (_same_family(entry["colorModeType"], t.colorMode) and entry["bitDepth"] == t.bitDepth
                    and entry["Multiplier"] > 1
                    and not (_on_ladder(t.xResolution, entry) and _on_ladder(t.yResolution, entry))):
                return "quantization"
    window = _window_refusal(t, source)
    if window:
        return window
    if t.gamma_length not in (0, 256):
        return "gammaTable"
    width, height, bytes_per_line = t.geometry()
    if width == 0 or height == 0:
        return "window"
    if bytes_per_line * height > limits.MAX_PAGE_OCTETS:
        return "size"
    return None


def _window_refusal(t, source):
    """The window against the source's, both in the device's unit; the source
    gives its last coordinate, so its extent is one more."""
    for start, extent, limit in (("xStart", "xExtent", "xExtent"), ("yStart", "yExtent", "yExtent")):
        begin, size = getattr(t, start), getattr(t, extent)
        if begin < 0 or size <= 0:
            return "window"
        if begin + size > source[limit] + 1:
            return "window"
    return None
