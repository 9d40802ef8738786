"""The interfaces of the Device IDL file: `Device`, which hands out the scan
interfaces by repository id, the second-generation `Scan2`, and `Scan2Ex`
with the extended capabilities and the realignment exchange."""

from .device_records import SCAN_CAPABILITIES2, SCAN_CAPABILITIES2X
from .idl_types import LONG, OBJECT, STRING, ULONG
from .ior import NIL
from .operation import In, InOut, Out, operation
from .scan_operations import DeviceServant, scan_operations
from .scan_records import REALIGNMENT_DATA, REALIGNMENT_INFO, SCAN_SETTINGS2
from .servant import Servant

DEVICE_ID = "IDL:Device:1.0"
SCAN2_ID = "IDL:Scan2:1.0"
SCAN2EX_ID = "IDL:Scan2Ex:1.0"


class Device(Servant):
    repository_id = DEVICE_ID

    def __init__(self, answers, trace):
        self.answers = answers  # repository id: object id of the servant that implements it
        self.trace = trace

    @operation("QueryInterface", In("rep_id", STRING), Out("objref", OBJECT))
    def query_interface(self, call, rep_id):
        object_id = self.answers.get(rep_id)
        self.trace.event("query-interface", call.transport, rep_id, object_id or "nil")
        return NIL if object_id is None else call.reference(object_id)


class Scan2(scan_operations(SCAN2_ID, 2, SCAN_SETTINGS2, SCAN_CAPABILITIES2)):
    @operation("QueryTMAOrientation", In("reservationId", ULONG), Out("tmaOrientation", LONG),
               result=ULONG)
    def query_tma_orientation(self, call, reservation_id):
        return self._answer(call, *self.device.tma_orientation(call, reservation_id))


class Scan2Ex(DeviceServant):
    repository_id = SCAN2EX_ID

    @operation("GetCapabilitiesEx", Out("scanCapabilities2x", SCAN_CAPABILITIES2X), result=ULONG)
    def get_capabilities_ex(self, call):
        return self._answer(call, 0, self.device.caps.records2x)

    @operation("GetRealignmentInfo", Out("realignmentInfo", REALIGNMENT_INFO), result=ULONG)
    def get_realignment_info(self, call):
        return self._answer(call, *self.device.realignment_info(call))

    @operation("GetRealignmentData", InOut("realignmentData", REALIGNMENT_DATA), result=ULONG)
    def get_realignment_data(self, call, data):
        return self._answer(call, *self.device.realignment_data(call, data))
