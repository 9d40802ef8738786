"""The first-generation scan interface of the Scan IDL file."""

from .scan_operations import scan_operations
from .scan_records import SCAN_CAPABILITIES, SCAN_SETTINGS

SCAN_ID = "IDL:Scan:1.0"


class Scan(scan_operations(SCAN_ID, 1, SCAN_SETTINGS, SCAN_CAPABILITIES)):
    pass
