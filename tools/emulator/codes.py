"""The device protocol's plain unsigned codes, as the records carry them."""

# Results of the device's operations.
SUCCESS = 0
INVALID_PARAMETER = 1
NO_RESOURCES = 2
INVALID_STATE = 3  # the device is busy: reserved by another client, or a job is active
NOT_SUPPORTED = 4

# inputSource of a ticket and inputSourceType of a capability record.
ADF_SIMPLEX = 1
ADF_DUPLEX = 2
PLATEN = 3
TMA_FILM = 4
TMA_SLIDE = 5
FEEDER_SOURCES = (ADF_SIMPLEX, ADF_DUPLEX)
ADAPTER_SOURCES = (TMA_FILM, TMA_SLIDE)

# colorMode of a ticket and colorModeType of a colour mode.
SRGB = 1
RGB = 2
SYCC = 4
GREY = 6
COLOUR_MODES = (SRGB, RGB, SYCC)

# compression of a ticket and the elements of compressionTypes.
NO_COMPRESSION = 1
JPEG = 2

# coordinates: units per inch of a window, by code.
UNITS_PER_INCH = {1: 300, 2: 600, 3: 1200, 4: 2400}

# transportType of a ticket.
TRANSPORT_USB = 1
TRANSPORT_TCP = 2

# Orientation of a page as the device delivers it.
AS_DELIVERED = 1
TURNED = 2  # rotated by 180 degrees
ROWS_REVERSED = 3  # reflected so that the last row comes first
ROW_REVERSED = 4  # reflected so that each row runs from its end
ORIENTATIONS = (AS_DELIVERED, TURNED, ROWS_REVERSED, ROW_REVERSED)

# adfState of a ScanStatus.
ADF_EMPTY = 1
ADF_LOADED = 2

# The userReadyToScan attribute.
URS_DEFAULT = 1

# Answers of QueryTMAOrientation.
TMA_UNPLUGGED = -3
