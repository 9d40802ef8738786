"""Every bound and time-out of the emulator, each with the reason for its value."""

# The driver's own port for the root-reference exchange; fixed on its side.
ROOT_PORT = 9500

# A peer's announced lengths are only trusted up to what has really arrived:
# octets are read in steps of this size, so a false length costs one step.
READ_STEP = 64 * 1024

# No request of the protocol carries more than a few hundred kilobytes (an
# SPF file, a gamma table); a longer sequence or string is treated as garbage.
MAX_SEQUENCE = 16 * 1024 * 1024

# Service contexts are never sent by the driver; a few are tolerated.
MAX_SERVICE_CONTEXTS = 64

# Elements of a sequence of non-octet type; bounded like the octet form.
MAX_ELEMENTS = 1024 * 1024

# Profiles in a reference the emulator is asked to read (LOCATION_FORWARD
# tests parse their own references); real references carry one or two.
MAX_PROFILES = 64

# The still-image channel's bulk transfer size: a reply longer than this
# leaves the device as several transfers, as the driver's own writes do.
USB_TRANSFER_SIZE = 0x8000

# Largest frame payload accepted from the channel stand-in; the driver never
# writes more than one device buffer (0x8000 octets) in a transfer.
MAX_FRAME_PAYLOAD = 1024 * 1024

# Lifetime when none is given: longer than any one test, short enough that a
# forgotten emulator frees its address soon.
DEFAULT_LIFETIME_SECONDS = 120.0

# How often the accept loops look at the stop flag.
ACCEPT_POLL_SECONDS = 0.2

# How often the emulator looks whether its lifeline file (--lifeline) is still
# there: a parent that removed it waits about this long for the ports.
LIFELINE_POLL_SECONDS = 0.05

# Gap between the pieces of a split answer, so that they leave as separate
# TCP segments instead of being coalesced by the sender.
PIECE_GAP_SECONDS = 0.05

# How long stop() waits for each serving thread to notice the shutdown.
JOIN_SECONDS = 2.0

# A capability file is a few records; anything far longer is a mistake.
MAX_CAPS_FILE = 1024 * 1024

# An SPF file is a small configuration text.
MAX_SPF_OCTETS = 256 * 1024

# Sheets a feeder can hold.
MAX_FEEDER_SHEETS = 500

# Rows a column can lag behind on a multi-line sensor; the driver's ring holds
# a few rows, and the emulator's displacement keeps to such devices.
MAX_REALIGNMENT_ROWS = 15

# Per-column offsets in one GetRealignmentData reply; a page's offsets come in
# several runs, as they do from a device with a small reply buffer.
REALIGNMENT_RUN = 2048

# How long a page that needs realignment waits for the driver to fetch the
# offsets before it is sent anyway (the driver pauses a second after StartPage).
REALIGNMENT_WAIT_SECONDS = 10.0

# The largest page the emulator makes, in octets of raw rows: a letter page in
# colour at 600 dpi fits; a ticket beyond it is answered "no resources".
MAX_PAGE_OCTETS = 128 * 1024 * 1024

# Page octets per packet unless --packet-octets says otherwise.
DEFAULT_PACKET_OCTETS = 16 * 1024

# A page's packets leave in bursts of about this many octets, as a device's
# buffer empties, so that the emulator keeps ahead of the driver and the
# driver is woken once per burst, not once per packet.
PACKET_BURST_OCTETS = 256 * 1024

# A reservation's time-out is held to this, whatever the driver asks.
MAX_RESERVATION_SECONDS = 3600

# How long cjpeg may take for one page.
CJPEG_SECONDS = 60.0

# JPEG quality of the pages the emulator compresses.
JPEG_QUALITY = 90

# A packet's page octets: a few device buffers at most.
MAX_PACKET_OCTETS = 1024 * 1024

# How often a connection held unread looks whether its peer or the emulator
# has ended it.
HOLD_POLL_MILLISECONDS = 200
