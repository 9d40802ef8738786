"""What a device serves by its `--device` shape: the object its root
reference names and what `Device.QueryInterface` answers for each
repository id (anything not listed is answered with nil)."""

from dataclasses import dataclass

from .device_interfaces import SCAN2_ID, SCAN2EX_ID
from .scan_interface import SCAN_ID

# Object ids of the served objects.
PROBE = "probe"
DEVICE = "device"
SCAN = "scan"
SCAN2 = "scan2"
SCAN2EX = "scan2ex"


@dataclass(frozen=True)
class DeviceShape:
    root: str
    answers: dict  # repository id: object id

    @property
    def scanner(self):
        """Whether the shape is a scanner at all (the test root alone is not)."""
        return self.root != PROBE

    def objects(self):
        """The scan objects this shape serves, beside the test object."""
        served = set(self.answers.values())
        if self.root in (DEVICE, SCAN):
            served.add(self.root)
        return served


SHAPES = {
    "probe": DeviceShape(PROBE, {}),
    "scan2ex": DeviceShape(DEVICE, {SCAN2_ID: SCAN2, SCAN2EX_ID: SCAN2EX}),
    "scan2": DeviceShape(DEVICE, {SCAN2_ID: SCAN2}),
    "device-scan1": DeviceShape(DEVICE, {SCAN_ID: SCAN}),
    "neither": DeviceShape(DEVICE, {}),
    "scan1": DeviceShape(SCAN, {}),
}
