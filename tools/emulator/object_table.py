"""The objects the emulator serves, by object id, and the keys that name them:
the broker key form behind each transport's protocol mark."""

import threading

from .profiles import BrokerKey

# The broker instance id that every key of this emulator carries.
INSTANCE_ID = "emulator"

# The second id under which each object is also served: a LOCATION_FORWARD
# points there, and requests to it are never forwarded again.
FORWARD_SUFFIX = ".forwarded"


class ObjectTable:
    def __init__(self):
        self._lock = threading.Lock()
        self._objects = {}

    def add(self, object_id, servant):
        with self._lock:
            self._objects[object_id] = servant
            self._objects[object_id + FORWARD_SUFFIX] = servant

    def find(self, object_id):
        with self._lock:
            return self._objects.get(object_id)

    @staticmethod
    def key(object_id):
        return BrokerKey(INSTANCE_ID, object_id)

    @staticmethod
    def is_forward_alias(object_id):
        return object_id.endswith(FORWARD_SUFFIX)

    @staticmethod
    def forward_alias(object_id):
        return object_id + FORWARD_SUFFIX
